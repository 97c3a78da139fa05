/*
 * Shows the rows of one review page in a checkable list and runs batch actions on them. The page
 * handed to fill decides what is possible: sleep records can be backed up, restored and marked as
 * charted, while the other pages export their checked rows as CSV; deleting works for both. The
 * page also carries the callbacks that tell the review about changes. A change to the charted
 * sleep records is held in m_chartedChanged until sleepSelectionReload passes it on, at the latest
 * when the window closes.
 */
#include "review/ui/form_batall.h"

#include "core/database/tdm.h"
#include "core/routines/files.h"
#include "core/routines/textnumbers.h"
#include "core/settings/globals.h"
#include "recordfile.h"
#include "review/backup/snorebackup.h"
#include "review/maintenance/restore.h"
#include "review/ui/form_restore.h"
#include "tl/platform/desktop.h"
#include "tl/platform/messages.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>

#include <stdexcept>

namespace tl::review {

using maintenance::RecordKind;
using maintenance::ReviewPage;

// The restore window is held by reference and used again for each restore, so it has to outlive
// this window.
TForm_BatAll::TForm_BatAll(core::AppGlobals &g, core::TDM &dm, platform::IMessages &messages,
                           platform::IFileDialogs &dialogs, TForm_Restore &restore, QWidget *parent)
    : MaintenanceDialog(g, dm, messages, dialogs, "Form_BatAll", "stBar_info", parent), m_restore(restore)
{
    SBtn_chart = addButton("SBtn_chart");
    SBtn_unchart = addButton("SBtn_unchart");
    SBtn_Backup = addButton("SBtn_Backup");
    SBtn_Restore = addButton("SBtn_Restore");
    SBtn_Delete = addButton("SBtn_Delete");
    SBtn_Quit = addButton("SBtn_Quit");
    m_menu->addSeparator();
    N_Del = m_menu->addAction(QString());
    N_Del->setObjectName(QStringLiteral("N_Del"));
    sep3 = m_menu->addSeparator();
    N_Chart = m_menu->addAction(QString());
    N_Chart->setObjectName(QStringLiteral("N_Chart"));
    N_Unchart = m_menu->addAction(QString());
    N_Unchart->setObjectName(QStringLiteral("N_Unchart"));
    auto &m = m_messages;
    const QString &c = m_g.MainTitle;
    connect(SBtn_chart, &QPushButton::clicked, this, platform::guarded(m, c, [this] { SBtn_chartClick(); }));
    connect(SBtn_unchart, &QPushButton::clicked, this, platform::guarded(m, c, [this] { SBtn_unchartClick(); }));
    connect(SBtn_Backup, &QPushButton::clicked, this, platform::guarded(m, c, [this] { SBtn_BackupClick(); }));
    connect(SBtn_Restore, &QPushButton::clicked, this, platform::guarded(m, c, [this] { SBtn_RestoreClick(); }));
    connect(SBtn_Delete, &QPushButton::clicked, this, platform::guarded(m, c, [this] { SBtn_DeleteClick(); }));
    connect(N_Del, &QAction::triggered, this, platform::guarded(m, c, [this] { N_DelClick(); }));
    connect(N_Chart, &QAction::triggered, this, platform::guarded(m, c, [this] { N_ChartClick(); }));
    connect(N_Unchart, &QAction::triggered, this, platform::guarded(m, c, [this] { N_UnchartClick(); }));
    connect(SBtn_Quit, &QPushButton::clicked, this, [this] { close(); });
}

void TForm_BatAll::fill(BatchPage page)
{
    // Stored first, because the texts loaded next depend on the page kind and its caption. The
    // callbacks inside the page stay in use until the next fill.
    m_page = std::move(page);
    maintenance::LoadBatAllTexts(m_g, m_page.page, m_page.caption, m_texts);
    QStringList captions;
    std::vector<int> widths;
    // Columns differ from page to page, so captions and widths come from the page; column 0 is
    // separate and takes its title from the texts.
    for (const backup::ListColumn &c : m_page.columns) {
        captions << c.caption;
        widths.push_back(c.width);
    }
    ListV_Rec->setColumns(m_texts.column0, captions, widths);
    ListV_Rec->setRows(m_page.rows);
    m_status->setPanel(1, m_page.countText);
}

void TForm_BatAll::FormShow()
{
    maintenance::LoadBatAllTexts(m_g, m_page.page, m_page.caption, m_texts);
    setCommonTexts(m_texts.caption, m_texts.chkSelectAll, m_texts.nSelect, m_texts.nUnselect, m_texts.listvHint);
    // Only column 0 needs its title again; the other titles came with the page in fill.
    ListV_Rec->headerItem()->setText(0, m_texts.column0);
    const bool s = sleep();
    // Charting and restoring exist for sleep records only, so the other pages hide these buttons.
    for (QWidget *w : {static_cast<QWidget *>(SBtn_chart), static_cast<QWidget *>(SBtn_unchart),
                       static_cast<QWidget *>(SBtn_Restore)})
        w->setVisible(s);
    // The separator is hidden along with the two chart entries, or it would be left at the end of
    // the menu.
    for (QAction *a : {sep3, N_Chart, N_Unchart})
        a->setVisible(s);
    setButtonTexts({{SBtn_chart, m_texts.chart},
                    {SBtn_unchart, m_texts.unchart},
                    {SBtn_Backup, m_texts.backup},
                    {SBtn_Restore, m_texts.restore},
                    {SBtn_Delete, m_texts.del},
                    {SBtn_Quit, m_texts.quit}});
    N_Chart->setText(m_texts.chart);
    N_Unchart->setText(m_texts.unchart);
    N_Del->setText(m_texts.del);
    // Starts each showing with nothing to report, so FormClose reacts only to changes made since
    // then.
    m_chartedChanged = false;
}

void TForm_BatAll::FormClose()
{
    // Catches a charted change that has not been passed on yet; the sleep actions normally do so
    // themselves and clear the flag.
    if (m_chartedChanged)
        sleepSelectionReload();
    MaintenanceDialog::FormClose();
}

void TForm_BatAll::sleepSelectionReload()
{
    if (m_page.sleepSelectionChanged)
        m_page.sleepSelectionChanged();
    // Cleared after the callback, and also when none is set, so that one change is not reported
    // twice.
    m_chartedChanged = false;
}

void TForm_BatAll::SBtn_BackupClick()
{
    if (sleep())
        BackupSnoreRecords();
    else
        ExportListCsv();
}

void TForm_BatAll::ExportListCsv()
{
    const auto &t = m_g.texts;
    const std::vector<int> checked = ListV_Rec->checkedRows();
    if (!haveRows(checked, t.selData, t.sysInfo))
        return;
    const QString chosen =
        m_dialogs.saveFile({windowTitle(), {}, {}, platform::fileFilterFromClassic(QStringLiteral("*.csv|*.CSV"))});
    if (chosen.isEmpty())
        return;
    // "list" and "list.csv" both end as "list.csv", and the overwrite question below is about that
    // final name.
    const QString target = core::StripTrailing(QStringLiteral(".csv"), chosen) + QStringLiteral(".csv");
    if (QFileInfo::exists(target) && !m_messages.askYesNo(target + QLatin1Char(' ') + t.fExistRep, t.sysWarn))
        return;
    QStringList captions;
    // Captions and sub-items both leave out column 0, so titles and values line up in the file.
    for (const backup::ListColumn &c : m_page.columns)
        captions << c.caption;
    std::vector<QStringList> rows;
    for (int r : checked)
        rows.push_back(ListV_Rec->subItems(r));
    // Only a failure is reported; a successful export ends without a message.
    if (!records::saveWholeFile(target, maintenance::listCsv(m_page.patient, captions, rows)))
        m_messages.warning(t.writeFail, t.sysWarn);
}

void TForm_BatAll::BackupSnoreRecords()
{
    const auto &t = m_g.texts;
    const std::vector<int> checked = ListV_Rec->checkedRows();
    if (!haveRows(checked, t.selRecWarn, t.sysInfo))
        return;
    // Comes before the dialog because it supplies the proposed name; its count of skipped records
    // goes into the closing message.
    const maintenance::SnoreBackupPlan plan = maintenance::planSnoreBackup(
        m_dm.absDB_main, m_g.paths.dataDir, m_page.indexNo, m_page.patient.caseId, cureNos(checked));
    const QString chosen =
        m_dialogs.saveFile({windowTitle(),
                            {},
                            plan.defaultName,
                            platform::fileFilterFromClassic(QStringLiteral("*.snu|*.SNU;*.ppg|*.PPG"))});
    if (chosen.isEmpty())
        return;
    // One base name serves both files, so either extension is removed: "night.snu" and "night.ppg"
    // both give "night".
    const QString name =
        core::StripTrailing(QStringLiteral(".ppg"), core::StripTrailing(QStringLiteral(".snu"), chosen));
    // A single question covers the pair, and one existing file of the two is enough to ask it.
    if ((QFileInfo::exists(name + QStringLiteral(".snu")) || QFileInfo::exists(name + QStringLiteral(".ppg")))
        && !m_messages.askYesNo(name + QStringLiteral(".snu/.ppg ") + t.fExistRep, t.sysWarn))
        return;
    backup::SnoreBackupResult result;
    bool ok = false;
    {
        BusyScope busy(ListV_Rec, {SBtn_Backup, SBtn_Delete, SBtn_Quit, chkSelectAll});
        ok = backup::writeSnoreBackup(name, plan.sources, result);
    }
    if (!ok) {
        m_messages.warning(t.writeFail, t.sysWarn);
        return;
    }
    // Plan skips plus sources that reached neither file: 1 skipped, 5 sources, 3 snore and 1 PPG
    // recordings written give 1 + 5 - 3 - 1 = 2.
    const int skipped = plan.skipped + int(plan.sources.size()) - result.snoreRecordings - result.ppgRecordings;
    // With no file written and nothing skipped there is nothing to tell, so no message appears.
    if (result.targets.isEmpty() && skipped == 0)
        return;
    QString text = SBtn_Backup->text() + QStringLiteral(" : \r\n");
    for (const QString &target : result.targets)
        text += target + QStringLiteral("\r\n");
    if (skipped > 0)
        text += m_texts.recSkipped + QStringLiteral(" ( %1 ) ").arg(skipped);
    m_messages.information(text, t.sysInfo);
}

void TForm_BatAll::DeleteRecords(const std::vector<int> &rows)
{
    const auto &t = m_g.texts;
    const QString &caption = sleep() ? t.sysWarn : t.sysInfo;
    if (!haveRows(rows, t.selData, caption))
        return;
    if (sleep())
        ListV_Rec->setFocus();
    if (!m_messages.askToDelete(t.delRecWarnS + QStringLiteral("  (") + QString::number(rows.size()) + QLatin1Char(')'),
                                t.sysWarn))
        return;
    // A page that is neither spot checks nor temperatures is handled as sleep, so a new page kind
    // would need its own case here.
    const RecordKind kind = m_page.page == ReviewPage::SpotChecks     ? RecordKind::SpotCheck
                            : m_page.page == ReviewPage::Temperatures ? RecordKind::Temperature
                                                                      : RecordKind::Sleep;
    // Read while the row numbers still match the list; the delete and the row removal both work
    // from these keys.
    const QList<int> keys = cureNos(rows);
    BusyScope busy(ListV_Rec, {chkSelectAll, SBtn_Backup, SBtn_Delete});
    const maintenance::DeleteOutcome o =
        maintenance::deleteRecords(m_dm.absDB_main, m_g.paths.dataDir, kind, m_page.indexNo, keys);
    // Only ever set here, so an earlier change that is still waiting is not lost.
    if (o.chartedDeleted)
        m_chartedChanged = true;
    // The review reloads before the rows leave this list, and the list stays busy until the
    // function returns.
    if (m_page.recordsDeleted)
        m_page.recordsDeleted();
    removeDeletedRows(keys, o.count);
    // A deleted charted record also changes the sleep selection, so that is reloaded last, after
    // the records themselves.
    if (sleep() && m_chartedChanged)
        sleepSelectionReload();
}

void TForm_BatAll::SBtn_DeleteClick() { DeleteRecords(ListV_Rec->checkedRows()); }

void TForm_BatAll::N_DelClick()
{
    // The menu works on the selected rows, not the checked ones, and reads them while the check
    // column is hidden.
    ListV_Rec->withCheckColumnHidden([this] { DeleteRecords(ListV_Rec->selectedRows()); });
}

void TForm_BatAll::SetSnoreCharted(const std::vector<int> &rows, bool charted)
{
    const auto &t = m_g.texts;
    if (!haveRows(rows, t.selData, t.sysWarn))
        return;
    // Clearing the mark writes an empty text, so the cell looks like that of a record never
    // charted.
    const QString text = charted ? t.stYes : QString();
    {
        BusyScope busy(ListV_Rec,
                       {chkSelectAll, SBtn_chart, SBtn_unchart, SBtn_Backup, SBtn_Restore, SBtn_Delete, SBtn_Quit});
        // The flag follows the result of the database call, while the cells below are set in
        // either case.
        if (maintenance::setSnoreCharted(m_dm.absDB_main, m_page.indexNo, cureNos(rows), charted, t.stYes))
            m_chartedChanged = true;
        // The charted mark is sub-item 3 while the grid shows that column.
        if (m_page.columns.size() > 3)
            for (int r : rows)
                ListV_Rec->setSubItem(r, 3, text);
    }
    // The sleep grid is refreshed even when nothing changed; the selection is reloaded afterwards,
    // and only on a change.
    if (m_page.sleepGridRefresh)
        m_page.sleepGridRefresh();
    if (m_chartedChanged)
        sleepSelectionReload();
}

void TForm_BatAll::SBtn_chartClick() { SetSnoreCharted(ListV_Rec->checkedRows(), true); }

void TForm_BatAll::SBtn_unchartClick() { SetSnoreCharted(ListV_Rec->checkedRows(), false); }

void TForm_BatAll::N_ChartClick()
{
    ListV_Rec->withCheckColumnHidden([this] { SetSnoreCharted(ListV_Rec->selectedRows(), true); });
}

void TForm_BatAll::N_UnchartClick()
{
    ListV_Rec->withCheckColumnHidden([this] { SetSnoreCharted(ListV_Rec->selectedRows(), false); });
}

void TForm_BatAll::SBtn_RestoreClick()
{
    // Restored recordings need a patient to belong to; without a valid number the click does
    // nothing.
    if (m_page.indexNo <= 0)
        return;
    const auto &t = m_g.texts;
    QString error;
    // The folder has to exist before a backup is read. A failure is thrown, so no file is asked
    // for.
    if (!ensureTempFolder(m_g.paths, {}, &error))
        throw std::runtime_error(error.toStdString());
    const QString chosen = m_dialogs.openFile(
        {windowTitle(), {}, {}, platform::fileFilterFromClassic(QStringLiteral("*.snu|*.SNU;*.ppg|*.PPG"))});
    if (chosen.isEmpty())
        return;
    maintenance::SnoreReadResult r;
    {
        BusyScope busy(ListV_Rec, {chkSelectAll, SBtn_Backup, SBtn_Restore, SBtn_Delete, SBtn_Quit});
        r = maintenance::readSnoreBackup(m_dm.absDB_main, m_g.paths.appDir, chosen, m_page.caption.trimmed());
    }
    using Status = maintenance::SnoreReadResult::Status;
    // Only Listed goes on to the restore window; the other results show their message and leave
    // this window open.
    switch (r.status) {
    case Status::BadName:
        m_messages.information(t.fileErr, t.sysInfo);
        return;
    case Status::CreateFail:
        m_messages.warning(t.tempCreateFail.arg(QDir::toNativeSeparators(r.failedPath)), t.sysWarn);
        return;
    case Status::FileErr:
        m_messages.information(t.fileErr, t.sysWarn);
        return;
    case Status::Listed:
        break;
    }
    // A backup can be read without error and still hold no recordings, which gets a message of its
    // own.
    if (r.recordings.empty()) {
        m_messages.information(t.noData, t.sysInfo);
        return;
    }
    backup::ListTexts lt;
    lt.strSec = t.str_sec;
    lt.formatDate = m_g.para.FormatDate;
    m_restore.fillSleep(m_page.indexNo, m_page.caption, backup::buildSnoreRestoreList(r.recordings, lt));
    // Set before exec, because the restore runs inside that modal call. The window is reused, so
    // this also replaces the callback of an earlier page.
    m_restore.sleepRestored = m_page.sleepRestored;
    m_restore.exec();
    // The rows listed here no longer match the patient's records once some were added, so the
    // window closes; otherwise it stays open.
    if (m_restore.recordsAdded())
        close();
}

} // namespace tl::review

#include "moc_form_batall.cpp"
