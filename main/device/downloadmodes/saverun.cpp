/*
 * Decides whether a press of the save button may go ahead, freezes what it will store and names
 * the route it takes. begin fills the snapshot and saveNow later stores from it, so the window can
 * read records in between. The run counts as running from a passed begin until the caller calls
 * end, as saveNow does not clear the flag.
 */
#include "device/downloadmodes/saverun.h"

#include "core/database/records.h"
#include "core/database/tdm.h"
#include "core/settings/globals.h"
#include "device/datafiles/datafiles.h"
#include "device/downloadmodes/filemode.h"
#include "device/downloadmodes/kv71importrun.h"

namespace tl::downloadmodes {

SaveStart SaveRun::begin(const SavePress &press, downloadlists::DownloadSelection &selection,
                         const FileModeController &file, const Kv71ImportRun &kv71)
{
    using downloadlists::SaveGate;
    // Without an engine kv71.available() is false and the file is handled as a single-device one,
    // so saveEntries below is not reached with a null engine.
    const bool sleepScreener = press.fileMode && press.datName == datafiles::kKv71DatName && kv71.available();
    const bool rm44 = press.fileMode && press.datName == datafiles::kRm44DatName;
    const bool multi = rm44 || sleepScreener;
    downloadlists::SaveRequest request;
    request.listedRecords = press.listedRecords;
    request.temperatureCount = int(file.contents().temperatures.size());
    request.spotCheckCount = int(file.contents().spotChecks.size());
    request.patientChosen = press.patientCount > 0;
    request.multiDevice = multi;
    request.selectedIdCount = multi ? selection.syncIdSelection() : 0;
    request.tickedEntries = selection.tickedEntries(press.spotTabsShown);
    const SaveGate gate = downloadlists::checkSaveGates(request);
    if (gate != SaveGate::Go)
        return {gate};
    // patientCount above 0 only says the grid has rows; this catches a grid without a current row.
    if (press.patient.indexNo == 0)
        return {SaveGate::SelUser};

    // Everything the save uses is taken now: a patient clicked or a tick
    // changed while the records are read changes nothing.
    save::SaveChoice snapshot;
    snapshot.patient = press.patient;
    snapshot.records = press.records;
    if (multi) {
        selection.syncIdSelection();
        db::DownloadListRepository(m_dm.absDB_main).setSelected(press.idOrder, selection.selFlags());
    }
    if (rm44) {
        snapshot.rm44 = true;
        snapshot.rm44Entries = file.rm44Selection(selection);
    }
    if (sleepScreener)
        snapshot.kv71Entries = kv71.saveEntries(press.recordTicks);
    // Replaced as a whole from a fresh SaveChoice, so no entries of an earlier save linger.
    m_snapshot = snapshot;
    m_running = true;
    // Both multi-device cases require fileMode, so ReadFirst never takes the place of the Kv71
    // route.
    if (!press.fileMode && press.linked)
        return {SaveGate::Go, SaveRoute::ReadFirst};
    return {SaveGate::Go, sleepScreener ? SaveRoute::Kv71 : SaveRoute::Now};
}

save::SaveOutcome SaveRun::saveNow(const download::RecordSlots &recordSlots, const save::SaveTexts &texts,
                                   const QString &nameTitle)
{
    return save::saveChoice(m_dm, m_g.paths.dataDir, m_snapshot, recordSlots, texts, nameTitle);
}

} // namespace tl::downloadmodes
