#pragma once

// The download window's save without widgets: the save button's checks in
// order, the snapshot of what the user chose when pressing it (the patient,
// the ticked records and entries, the selected devices), the way the save
// goes (the records read from a linked device first, the sleep screener's
// nights after their rates, or at once) and the save of the snapshot. The
// save uses only the snapshot: the window keeps its patient grid and lists
// off until the save has ended.

#include "device/downloadlists/downloadselection.h"
#include "device/save/savedownloads.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace tl::core {
struct AppGlobals;
class TDM;
} // namespace tl::core

namespace tl::download {
class RecordSlots;
}

namespace tl::downloadmodes {

class FileModeController;
class Kv71ImportRun;

// What the window shows when the save button is pressed.
struct SavePress {
    bool fileMode = false;
    QString datName;     // the data file of a file run
    bool linked = false; // a device answered over a serial port or the HID bridge
    int listedRecords = 0;
    int patientCount = 0;
    bool spotTabsShown = false;
    save::SavePatient patient; // the patient grid's current row (IndexNo 0: none)
    QList<int> records;        // the ticked record numbers, in list order
    QStringList idOrder;       // the device list's identifiers, in its order
    QList<bool> recordTicks;   // the record list's ticks
};

enum class SaveRoute {
    ReadFirst, // the ticked records are read from the device, then saved
    Kv71,      // the sleep screener's nights, once they have their rates
    Now,       // the records in the slots, at once
};

struct SaveStart {
    downloadlists::SaveGate refused = downloadlists::SaveGate::Go;
    SaveRoute route = SaveRoute::Now;
};

class SaveRun
{
public:
    SaveRun(core::TDM &dm, const core::AppGlobals &g) : m_dm(dm), m_g(g) { }

    // The checks in order; each refusal changes nothing. Passed, the
    // snapshot is taken, the devices' ticks stored in Download_tmp for a
    // multi-device file, and the save runs until end().
    SaveStart begin(const SavePress &press, downloadlists::DownloadSelection &selection, const FileModeController &file,
                    const Kv71ImportRun &kv71);
    bool running() const { return m_running; }
    void end() { m_running = false; }
    const save::SaveChoice &snapshot() const { return m_snapshot; }

    // The snapshot saved from the records in the slots.
    save::SaveOutcome saveNow(const download::RecordSlots &recordSlots, const save::SaveTexts &texts,
                              const QString &nameTitle);

private:
    core::TDM &m_dm;
    const core::AppGlobals &m_g;
    bool m_running = false;
    save::SaveChoice m_snapshot;
};

} // namespace tl::downloadmodes
