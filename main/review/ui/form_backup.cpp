/*
 * Lists one patient's SpO2 records and acts on the rows the user picks: they go into one .dat file
 * or are deleted. fill has to come before those actions, because it stores the patient whose
 * number and case ID they hand on. The buttons take the checked rows and the menu entry the
 * selected ones; both delete paths end in DeleteSpo2Records. Restore and import run through
 * callbacks of the owner, which is also told after a delete.
 */
#include "review/ui/form_backup.h"

#include "core/database/tdm.h"
#include "core/routines/textnumbers.h"
#include "core/settings/globals.h"
#include "review/backup/recordlists.h"
#include "review/backup/spo2backup.h"
#include "review/maintenance/maintenance.h"
#include "tl/platform/desktop.h"
#include "tl/platform/messages.h"

#include <QAction>
#include <QCheckBox>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>

namespace tl::review {

TForm_backup::TForm_backup(core::AppGlobals &g, core::TDM &dm, platform::IMessages &messages,
                           platform::IFileDialogs &dialogs, QWidget *parent)
    : MaintenanceDialog(g, dm, messages, dialogs, "Form_backup", "StatusBar1", parent)
{
    SBtn_Backup = addButton("SBtn_Backup");
    SBtn_Restore = addButton("SBtn_Restore");
    SBtn_Import = addButton("SBtn_Import");
    SBtn_Delete = addButton("SBtn_Delete");
    SBtn_Quit = addButton("SBtn_Quit");
    m_menu->addSeparator();
    // Starts without a caption; FormShow sets it from the loaded texts.
    N_Del = m_menu->addAction(QString());
    N_Del->setObjectName(QStringLiteral("N_Del"));
    auto &m = m_messages;
    const QString &c = m_g.MainTitle;
    connect(SBtn_Backup, &QPushButton::clicked, this, platform::guarded(m, c, [this] { SBtn_BackupClick(); }));
    connect(SBtn_Restore, &QPushButton::clicked, this, platform::guarded(m, c, [this] { SBtn_RestoreClick(); }));
    connect(SBtn_Import, &QPushButton::clicked, this, platform::guarded(m, c, [this] { SBtn_ImportClick(); }));
    connect(SBtn_Delete, &QPushButton::clicked, this, platform::guarded(m, c, [this] { SBtn_DeleteClick(); }));
    connect(N_Del, &QAction::triggered, this, platform::guarded(m, c, [this] { N_DelClick(); }));
    connect(SBtn_Quit, &QPushButton::clicked, this, [this] { close(); });
}

void TForm_backup::fill(const Patient &patient, const std::vector<QStringList> &rows)
{
    m_patient = patient;
    maintenance::LoadBackupTexts(m_g, m_texts);
    QStringList captions;
    // Title 0 goes to setColumns on its own, so the captions start at 1. The six widths pair with
    // titles 1 to 6.
    for (size_t i = 1; i < m_texts.columns.size(); ++i)
        captions << m_texts.columns[i];
    ListV_Rec->setColumns(m_texts.columns[0], captions, {60, 170, 170, 110, 90, 110});
    ListV_Rec->setRows(rows);
    m_status->setPanel(1, backup::totalText(m_g.texts.lblTotal, int(rows.size())));
}

void TForm_backup::FormShow()
{
    maintenance::LoadBackupTexts(m_g, m_texts);
    setCommonTexts(m_texts.caption, m_texts.chkSelectAll, m_texts.nSelect, m_texts.nUnselect, m_texts.listvHint);
    for (int i = 0; i < 7; ++i)
        ListV_Rec->headerItem()->setText(i, m_texts.columns[size_t(i)]);
    N_Del->setText(m_texts.del);
    setButtonTexts({{SBtn_Backup, m_texts.backup},
                    {SBtn_Restore, m_texts.restore},
                    {SBtn_Import, m_texts.import},
                    {SBtn_Delete, m_texts.del},
                    {SBtn_Quit, m_texts.quit}});
}

void TForm_backup::SBtn_BackupClick()
{
    const auto &t = m_g.texts;
    const std::vector<int> checked = ListV_Rec->checkedRows();
    if (!haveRows(checked, t.selRecWarn, t.sysInfo))
        return;
    // Planned before the dialog opens, because the plan supplies the proposed file name. It also
    // counts the records it leaves out, for the closing message.
    const maintenance::Spo2BackupPlan plan = maintenance::planSpo2Backup(
        m_dm.absDB_main, m_g.paths.dataDir, m_patient.indexNo, m_patient.caseId, cureNos(checked));
    const QString chosen = m_dialogs.saveFile(
        {windowTitle(), {}, plan.defaultName, platform::fileFilterFromClassic(QStringLiteral("*.dat|*.DAT"))});
    if (chosen.isEmpty())
        return;
    // Taking the extension off and adding it again gives one form: "night" and "night.dat" both
    // become "night.dat".
    const QString name = core::StripTrailing(QStringLiteral(".dat"), chosen);
    const QString target = name + QStringLiteral(".dat");
    // Asks about the final name, since the dialog may have returned one without the extension.
    if (QFileInfo::exists(target) && !m_messages.askYesNo(target + QLatin1Char(' ') + t.fExistRep, t.sysWarn))
        return;
    int written = 0;
    bool ok = false;
    {
        // The block ends the busy state before a message box opens.
        BusyScope busy(ListV_Rec, {SBtn_Backup, SBtn_Delete, SBtn_Quit, chkSelectAll});
        ok = backup::writeSpo2Backup(target, plan.sources, &written);
    }
    if (!ok) {
        m_messages.warning(t.writeFail, t.sysWarn);
        return;
    }
    QString text = SBtn_Backup->text() + QStringLiteral(" : ") + QStringLiteral("\r\n") + target;
    // Records the plan left out plus sources that were not written: 1 left out and 3 of 4 sources
    // written give 1 + 4 - 3 = 2.
    const int skipped = plan.skipped + int(plan.sources.size()) - written;
    if (skipped > 0)
        text += QStringLiteral("\r\n") + m_texts.recSkipped + QStringLiteral(" ( %1 ) ").arg(skipped);
    m_messages.information(text, t.sysInfo);
}

void TForm_backup::DeleteSpo2Records(const std::vector<int> &rows)
{
    const auto &t = m_g.texts;
    if (!haveRows(rows, t.selRecWarn, t.sysInfo))
        return;
    if (!m_messages.askToDelete(t.delRecWarnS + QStringLiteral("  (") + QString::number(rows.size()) + QLatin1Char(')'),
                                t.sysWarn))
        return;
    // Taken while the row numbers still match the list; the same keys serve the database delete
    // and the removal of the rows.
    const QList<int> keys = cureNos(rows);
    BusyScope busy(ListV_Rec, {SBtn_Backup, SBtn_Delete, SBtn_Quit, chkSelectAll});
    const maintenance::DeleteOutcome o = maintenance::deleteRecords(
        m_dm.absDB_main, m_g.paths.dataDir, maintenance::RecordKind::Spo2, m_patient.indexNo, keys);
    // Runs while this list is still busy and still holds the deleted rows; they go in the next
    // step.
    if (recordsDeleted)
        recordsDeleted();
    removeDeletedRows(keys, o.count);
}

void TForm_backup::SBtn_DeleteClick() { DeleteSpo2Records(ListV_Rec->checkedRows()); }

void TForm_backup::N_DelClick()
{
    // The selection is read inside the callback, so it is the one in force while the check column
    // is hidden.
    ListV_Rec->withCheckColumnHidden([this] { DeleteSpo2Records(ListV_Rec->selectedRows()); });
}

void TForm_backup::SBtn_RestoreClick()
{
    if (restoreRequested)
        restoreRequested();
}

void TForm_backup::SBtn_ImportClick()
{
    // Closes only when a record was added; a false result or an unset callback leaves the window
    // open.
    if (importRequested && importRequested())
        close();
}

} // namespace tl::review

#include "moc_form_backup.cpp"
