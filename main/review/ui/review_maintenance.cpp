/*
 * Fills the backup, restore and batch windows and shows them modally, and passes their results on
 * through hooks. The three entry methods first ask the patient hook for the current patient and
 * return quietly when its number is not above zero. They then build the list, hand it to the
 * window and run it. The backup window can itself ask for a restore, so the restore window may run
 * nested inside it.
 */
#include "review/ui/review_maintenance.h"

#include "review/ui/reviewwidgets.h"
#include "core/database/tdm.h"
#include "core/routines/recordcounts.h"
#include "core/settings/globals.h"
#include "review/backup/spo2backup.h"
#include "review/recordio/recordio.h"
#include "review/ui/form_backup.h"
#include "review/ui/form_restore.h"
#include "spo2record.h"
#include "tl/platform/desktop.h"
#include "tl/platform/messages.h"

#include <QApplication>
#include <QFileInfo>

namespace tl::review {

// The batch window takes a reference to the restore window, so m_restore is declared before
// m_batAll in the class: it is built first and destroyed last.
ReviewMaintenance::ReviewMaintenance(core::AppGlobals &g, core::TDM &dm, platform::IMessages &messages,
                                     platform::IFileDialogs &dialogs, QWidget *parent)
    : m_g(g), m_dm(dm), m_messages(messages), m_dialogs(dialogs),
      m_restore(std::make_unique<TForm_Restore>(g, dm, messages, dialogs, parent)),
      m_backup(std::make_unique<TForm_backup>(g, dm, messages, dialogs, parent)),
      m_batAll(std::make_unique<TForm_BatAll>(g, dm, messages, dialogs, *m_restore, parent))
{
    // The lambdas look up the public hooks when they fire, not now, so those hooks can be set
    // after construction. An import without a hook reports false, as if no record had been added.
    m_backup->restoreRequested = [this] { SBtn_RestoreSpo2Click(); };
    m_backup->importRequested = [this] { return importRecord && importRecord(); };
    m_backup->recordsDeleted = [this] {
        if (spo2RecordsDeleted)
            spo2RecordsDeleted();
    };
    m_restore->spo2Restored = [this](int cureNo) {
        if (spo2RecordsAdded)
            spo2RecordsAdded(cureNo);
    };
}

ReviewMaintenance::~ReviewMaintenance() = default;

backup::ListTexts ReviewMaintenance::listTexts() const
{
    backup::ListTexts t;
    t.modeNames = m_g.texts.ModeNames;
    t.strSec = m_g.texts.str_sec;
    t.formatDate = m_g.para.FormatDate;
    return t;
}

void ReviewMaintenance::SBtn_Spo2DMClick()
{
    // Without a patient hook the default number 0 applies, the rows stay empty and the method ends
    // below without a window.
    const MaintenancePatient p = patient ? patient() : MaintenancePatient{};
    std::vector<backup::Spo2RecordRow> rows;
    if (p.indexNo > 0 && spo2Rows)
        rows = spo2Rows();
    if (rows.empty())
        return;
    backup::RecordList list;
    {
        // The inner block ends the wait cursor before the warning or the modal window appears;
        // otherwise it would stay on while the user works there.
        WaitCursor wait;
        list = backup::buildSpo2DmList(rows, m_g.paths.dataDir, p.indexNo, listTexts());
    }
    m_backup->fill({p.indexNo, p.caseId}, list.rows);
    // A missing or short record file no longer keeps the window shut: its
    // row is listed with empty fields so that it can be deleted.
    if (list.fileErr)
        m_messages.warning(m_g.texts.fileErr, m_g.texts.sysWarn);
    m_backup->exec();
}

void ReviewMaintenance::SBtn_RestoreSpo2Click()
{
    const MaintenancePatient p = patient ? patient() : MaintenancePatient{};
    if (p.indexNo <= 0)
        return;
    const QString chosen =
        m_dialogs.openFile({m_g.MainTitle, {}, {}, platform::fileFilterFromClassic(QStringLiteral("*.dat|*.DAT"))});
    // An empty name means the dialog was cancelled. A name that is not an existing file is dropped
    // in the same quiet way.
    if (chosen.isEmpty() || !QFileInfo(chosen).isFile())
        return;
    backup::Spo2BackupList list;
    {
        WaitCursor wait;
        if (!backup::readSpo2BackupList(chosen, list)) {
            m_messages.warning(m_g.texts.fileErr, m_g.texts.sysWarn);
            return;
        }
    }
    if (list.entries.empty()) {
        m_messages.information(m_g.texts.noData, m_g.MainTitle);
        return;
    }
    m_restore->fillSpo2(chosen, {p.indexNo, p.name}, spo2PageCaption ? spo2PageCaption() : QString(),
                        backup::buildSpo2RestoreList(list, listTexts()));
    m_restore->exec();
    // When the backup window started this restore, its list was filled before the new records
    // existed. It is closed so that the outdated rows are not used further.
    if (m_restore->recordsAdded() && m_backup->isVisible())
        m_backup->close();
}

void ReviewMaintenance::openBatAll(BatchPage page)
{
    const MaintenancePatient p = patient ? patient() : MaintenancePatient{};
    if (p.indexNo <= 0)
        return;
    // The caller's page supplies the list, while the patient's number and titles are overwritten
    // here, so the batch matches the patient of this moment.
    page.indexNo = p.indexNo;
    page.patient = {p.caseIdTitle, p.caseId, p.nameTitle, p.name};
    m_batAll->fill(std::move(page));
    m_batAll->exec();
}

} // namespace tl::review
