// The backup, restore and batch windows offscreen over a temporary program
// folder with a real database, generated record files and fake dialogs.
#include "core/database/testsupport.h"
#include "recordpaths.h"
#include "review/backup/spo2backup.h"
#include "review/maintenance/maintenance.h"
#include "review/maintenance/maintenancetestdata.h"
#include "review/maintenance/restore.h"
#include "review/reviewwindow/reviewtestdata.h"
#include "review/ui/form_backup.h"
#include "review/ui/form_batall.h"
#include "review/ui/form_restore.h"
#include "review/ui/form_review.h"
#include "review/ui/review_maintenance.h"

#include "modalrun.h"

#include <QCheckBox>
#include <QFile>
#include <QPushButton>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

using namespace tl;
using namespace tl::review;
namespace td = tl::review::testdata;
namespace md = tl::review::maintenance::testdata;
using maintenance::ReviewPage;
using tl::testing::whileModal;

namespace {

// Runs the windows against a real database while messages and file dialogs are answered from
// queues. Patient 1 starts with three records and patient 2 with none, which makes patient 2 the
// target for restores. A test registers its steps with whileModal before the call that opens the
// window, because that call returns only after the window has closed.
class MaintenanceWindows : public ::testing::Test
{
protected:
    core::testing::DmFixture f;
    platform::FakeFileDialogs dialogs;
    // Declared last so that it is destroyed first, before the data module and the dialogs it was
    // built with.
    std::unique_ptr<ReviewMaintenance> mt;
    db::Database &db() { return f.dm->absDB_main; }
    QString dataDir() const { return f.g.paths.dataDir; }
    int scalar(const QString &sql) { return db().scalar(sql).toInt(); }

    void SetUp() override
    {
        ASSERT_EQ(f.dm->DataModuleCreate(), core::TDM::Result::Ready);
        // Short markers replace the real texts, so a test can tell exactly which message appeared
        // without depending on a language.
        auto &t = f.g.texts;
        t.sysInfo = QStringLiteral("Info");
        t.sysWarn = QStringLiteral("Warn");
        t.noData = QStringLiteral("noData");
        t.selData = QStringLiteral("selData");
        t.selRecWarn = QStringLiteral("selRecWarn");
        t.fileErr = QStringLiteral("fileErr");
        t.delRecWarnS = QStringLiteral("delete?");
        t.dataAdded = QStringLiteral("added");
        t.dataExist0 = QStringLiteral("present");
        t.stYes = QStringLiteral("Y");
        t.str_sec = QStringLiteral("sec");
        td::addPatient(db(), 1, QStringLiteral("A-1"), QStringLiteral("Anna"));
        td::addPatient(db(), 2, QStringLiteral("B-2"), QStringLiteral("Bert"));
        // The stored count of 3 matches the records added next. They start at 22:00 on 5, 6 and 7
        // March 2024, since the day is 4 + k.
        db().exec(QStringLiteral("insert into InfoAll_Table(IndexNo,Spo2List,SnoreList,Spo2Dot) values(1,3,0,0)"));
        for (int k = 1; k <= 3; ++k)
            td::addRecord(db(), dataDir(), 1, k, td::makeRecord(td::at(2024, 3, 4 + k, 22), 300 + k));
        mt = std::make_unique<ReviewMaintenance>(f.g, *f.dm, f.messages, dialogs, nullptr);
        // The patient is supplied through a callback, so a test can switch to another patient
        // between a backup and a restore by assigning a new one.
        mt->patient = [] { return MaintenancePatient{1, "A-1", "Anna", "ID", "Name"}; };
        // Queries the table at every call, so the list follows deletions and restores. Ordering by
        // start makes row 0 the earliest record, and the tests rely on that when they choose rows
        // by index.
        mt->spo2Rows = [this] {
            std::vector<backup::Spo2RecordRow> rows;
            QSqlQuery q = db().run(QStringLiteral(
                "select CureNo, Start, Finish, TFileName, IDs from CureInfo_Table where IndexNo=1 order by Start"));
            while (q.next())
                rows.push_back({q.value(0).toInt(), q.value(1).toDouble(), q.value(2).toDouble(), q.value(3).toString(),
                                q.value(4).toString()});
            return rows;
        };
    }
};

// Two rows share record number 3 but have different files. Deleting one of them by number must
// take both rows away, so four rows become two.
TEST_F(MaintenanceWindows, PopupDeleteActsOnHighlightedRowsAndDeletesTwinRows)
{
    // The later start, 1 April, places the twin last, at row 3, while the first record 3 stays at
    // row 2.
    td::addRecord(db(), dataDir(), 1, 3, td::makeRecord(td::at(2024, 4, 1, 22), 60), QStringLiteral("twin"));
    int reloads = 0;
    mt->spo2RecordsDeleted = [&] { ++reloads; };
    TForm_backup &w = mt->backupWindow();
    whileModal(w, [&] {
        RecordListView *list = w.list();
        ASSERT_EQ(list->rowCount(), 4);
        // Row 0 is checked and row 2 is highlighted, so the two kinds of choice point to different
        // records. Row 0 surviving with its check mark shows that the pop-up command went by the
        // highlight.
        list->setRowsChecked({0}, true);
        list->clearSelection();
        list->topLevelItem(2)->setSelected(true); // CureNo 3
        // Remembered to verify that taking rows out leaves the column widths as they were.
        const int width = list->columnWidth(0);
        w.SBtn_DeleteClick(); // the question's default is No: nothing goes
        EXPECT_EQ(list->rowCount(), 4);
        // Queued only now, so the earlier click found no answer and fell back to the default.
        f.messages.answers.enqueue(platform::IMessages::Answer::Yes);
        w.N_DelClick();
        EXPECT_EQ(list->columnWidth(0), width);
        EXPECT_EQ(list->rowCount(), 2); // both rows with CureNo 3 left the list
        EXPECT_TRUE(list->isChecked(0));
    });
    mt->SBtn_Spo2DMClick();
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from CureInfo_Table where CureNo=3")), 0);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from CureInfo_Table where CureNo=1")), 1);
    // Four rows minus the two with number 3 leaves 2, and the stored count must agree with the
    // table.
    EXPECT_EQ(scalar(QStringLiteral("select Spo2List from InfoAll_Table where IndexNo=1")), 2);
    EXPECT_FALSE(QFile::exists(records::recordFilePath(dataDir(), 1, QStringLiteral("twin"))));
    // The declined question must not trigger a reload, so two delete attempts give one call.
    EXPECT_EQ(reloads, 1);
    // The question counts the chosen rows, here 1, although two rows go.
    EXPECT_EQ(f.messages.last().text, QStringLiteral("delete?  (1)"));
    EXPECT_EQ(f.messages.last().buttons, platform::IMessages::Buttons::YesNoDefaultNo);
}

TEST_F(MaintenanceWindows, MissingRecordFileIsListedEmptyWithOneFileErr)
{
    // Only the file disappears; the table row stays, so the record must still be listed under its
    // number.
    QFile::remove(records::recordFilePath(dataDir(), 1, QStringLiteral("R1_2")));
    TForm_backup &w = mt->backupWindow();
    QStringList second;
    // The row is copied while the window is open, because closing empties the list.
    whileModal(w, [&] { second = w.list()->subItems(1); });
    mt->SBtn_Spo2DMClick();
    // An assertion that stops the test, since the index accesses below need all six cells.
    ASSERT_EQ(second.size(), 6);
    EXPECT_EQ(second[0], QStringLiteral("2"));
    EXPECT_TRUE(second[3].isEmpty());
    EXPECT_TRUE(second[4].isEmpty());
    ASSERT_EQ(f.messages.count(), 1);
    EXPECT_EQ(f.messages.last().text, QStringLiteral("fileErr"));
}

TEST_F(MaintenanceWindows, BackupThenRestoreIntoAnotherPatientClosesTheBackupWindow)
{
    // The upper-case extension is deliberate: the backup is later opened as two.dat, so the window
    // must have normalised the name when saving.
    const QString target = f.dir.path() + QStringLiteral("/two.DAT");
    dialogs.answers.enqueue(target);
    TForm_backup &w = mt->backupWindow();
    TForm_Restore &r = mt->restoreWindow();
    // The callback reports the number given to the restored record, which need not be its number
    // in the backup.
    int lastAdded = 0;
    mt->spo2RecordsAdded = [&](int cureNo) { lastAdded = cureNo; };
    whileModal(w, [&] {
        // Rows 2 and 0 are checked in reverse, yet the file must hold them by start time, as the
        // checks on its name and second entry show.
        w.list()->setRowsChecked({2, 0}, true);
        w.SBtn_BackupClick();
        // Now restore the second record of the backup (record 3) into patient B.
        mt->patient = [] { return MaintenancePatient{2, "B-2", "Bert", "ID", "Name"}; };
        // This answer is for the open dialog of the restore; the first one was used up by the save
        // dialog.
        dialogs.answers.enqueue(f.dir.path() + QStringLiteral("/two.dat"));
        whileModal(r, [&] {
            ASSERT_EQ(r.list()->rowCount(), 2);
            // The backup holds records 1 and 3, so row 1 is record 3.
            r.list()->setRowsChecked({1}, true);
            r.SBtn_RestoreClick();
        });
        w.SBtn_RestoreClick();
        EXPECT_FALSE(w.isVisible()); // the restore added a record: back to the review
    });
    mt->SBtn_Spo2DMClick();
    // The suggested name joins the patient's ID, the starts of the earliest and latest chosen
    // records, and their number: 5 March to 7 March, 2 records.
    EXPECT_EQ(dialogs.asked[0].request.fileName, QStringLiteral("A-1_20240305_220000to20240307_220000_2SpO2"));
    backup::Spo2BackupList list;
    ASSERT_TRUE(backup::readSpo2BackupList(f.dir.path() + QStringLiteral("/two.dat"), list));
    ASSERT_EQ(list.entries.size(), 2u);
    EXPECT_DOUBLE_EQ(list.entries[1].start, td::at(2024, 3, 7, 22));
    // The start time comes over unchanged, but the record gets number 1 because patient B had none
    // before.
    EXPECT_DOUBLE_EQ(db().scalar(QStringLiteral("select Start from CureInfo_Table where IndexNo=2")).toDouble(),
                     td::at(2024, 3, 7, 22));
    EXPECT_EQ(lastAdded, 1);
    EXPECT_TRUE(r.recordsAdded());
    EXPECT_EQ(f.messages.last().text, QStringLiteral("\r\nadded ( 1 ) "));
}

// The file vanishes between filling the list and restoring from it, so the failure can only appear
// at the restore click.
TEST_F(MaintenanceWindows, RestoreOfAVanishedBackupShowsAnEmptyBoxAndKeepsTheParentOpen)
{
    const QString path = f.dir.path() + QStringLiteral("/b.dat");
    ASSERT_TRUE(backup::writeSpo2Backup(path, {records::recordFilePath(dataDir(), 1, QStringLiteral("R1_1"))}));
    TForm_Restore &r = mt->restoreWindow();
    r.fillSpo2(path, {2, QStringLiteral("Bert")}, QStringLiteral(" SpO2 "), {{"1", "a", "b", "c", "d"}});
    // show() returns at once even for a modal dialog, so the steps can follow directly without
    // whileModal.
    r.show();
    r.list()->setAllChecked(true);
    QFile::remove(path);
    r.SBtn_RestoreClick();
    EXPECT_TRUE(f.messages.last().text.isEmpty());
    EXPECT_FALSE(r.recordsAdded());
    // The row is still listed but no longer checked, so the expected warning is the one about a
    // missing choice and not noData.
    r.list()->setAllChecked(false);
    r.SBtn_RestoreClick();
    EXPECT_EQ(f.messages.last().text, QStringLiteral("selRecWarn"));
    r.close();
}

// Adds three sleep recordings for patient 1 and counts the callbacks of the batch window, so that
// a test can see which views it asked to refresh.
class BatchWindow : public MaintenanceWindows
{
protected:
    int selectionReloads = 0, gridRefreshes = 0, deletes = 0;
    // Builds the page from the current content of Snuffle_tmp. The chart cell starts empty, so a
    // mark found there later was put in by the window. The callbacks capture the fixture and must
    // not outlive it.
    BatchPage sleepPage()
    {
        BatchPage p;
        p.page = ReviewPage::Sleep;
        p.caption = QStringLiteral(" Sleep ");
        p.columns = {{"No.", 40}, {"Start", 130}, {"End", 130}, {"Chart", 40}};
        QSqlQuery q = db().run(QStringLiteral("select CureNo from Snuffle_tmp order by CureNo"));
        while (q.next())
            p.rows.push_back({q.value(0).toString(), "s", "e", QString()});
        // Separate counters distinguish a costly reload of the selection from a mere refresh of
        // the grid.
        p.sleepSelectionChanged = [this] { ++selectionReloads; };
        p.sleepGridRefresh = [this] { ++gridRefreshes; };
        p.recordsDeleted = [this] { ++deletes; };
        return p;
    }
    void SetUp() override
    {
        MaintenanceWindows::SetUp();
        for (int k = 1; k <= 3; ++k)
            md::addSleepRecording(db(), dataDir(), 1, k, k != 3, k, 10);
        // sleepPage reads this table, so the copy has to exist before a test calls it.
        db().exec(QStringLiteral("insert into Snuffle_tmp(CureNo,IndexNo,StartTi,TFileName,Snuffle) "
                                 "select CureNo,IndexNo,StartTi,TFileName,Snuffle from Snuffle_Table"));
    }
};

// Charting a recording that is already charted must refresh the grid without reloading the
// selection. Deleting must reload only when a charted recording goes.
TEST_F(BatchWindow, ChartingReloadsOnlyOnAChangeAndDeletingACharted)
{
    TForm_BatAll &w = mt->batAllWindow();
    whileModal(w, [&] {
        EXPECT_TRUE(w.findChild<QPushButton *>(QStringLiteral("SBtn_chart"))->isVisible());
        w.list()->setRowsChecked({0}, true);
        w.SBtn_chartClick();
        EXPECT_EQ(selectionReloads, 1);
        EXPECT_EQ(w.list()->subItem(0, 3), QStringLiteral("Y"));
        w.SBtn_chartClick(); // already charted
        EXPECT_EQ(selectionReloads, 1);
        // Both clicks refreshed the grid, but only the first changed the selection: 2 refreshes
        // against 1 reload.
        EXPECT_EQ(gridRefreshes, 2);
        w.list()->setAllChecked(false);
        // Row 1 was never charted, so its deletion must leave the reload count at 1.
        w.list()->setRowsChecked({1}, true);
        f.messages.answers.enqueue(platform::IMessages::Answer::Yes);
        w.SBtn_DeleteClick(); // not charted
        EXPECT_EQ(selectionReloads, 1);
        // Removing row 1 did not move row 0, which is still the charted recording.
        w.list()->setRowsChecked({0}, true);
        f.messages.answers.enqueue(platform::IMessages::Answer::Yes);
        w.SBtn_DeleteClick(); // charted
        EXPECT_EQ(selectionReloads, 2);
        EXPECT_EQ(deletes, 2);
        EXPECT_EQ(w.list()->rowCount(), 1);
    });
    mt->openBatAll(sleepPage());
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from Snuffle_Table")), 1);
    EXPECT_EQ(scalar(QStringLiteral("select SnoreList from InfoAll_Table where IndexNo=1")), 1);
}

// Spot checks have no restorable backup here: the window offers no restore button and writes the
// chosen rows as text.
TEST_F(BatchWindow, SpotCheckBackupWritesTheListCsvAndNeverASleepBackup)
{
    BatchPage p;
    p.page = ReviewPage::SpotChecks;
    p.caption = QStringLiteral(" Spot ");
    p.columns = {{"No.", 40}, {"Time", 130}};
    p.rows = {{"1", "t1"}, {"2", "t2"}, {"3", "t3"}, {"4", "t4"}};
    // Given without an extension to show that the window appends .csv itself.
    const QString target = f.dir.path() + QStringLiteral("/list");
    dialogs.answers.enqueue(target);
    TForm_BatAll &w = mt->batAllWindow();
    whileModal(w, [&] {
        EXPECT_FALSE(w.findChild<QPushButton *>(QStringLiteral("SBtn_Restore"))->isVisible());
        // Skipping row 2 proves that only checked rows are exported: the file has lines for 1, 2
        // and 4 but none for 3.
        w.list()->setRowsChecked({0, 1, 3}, true);
        w.SBtn_BackupClick();
    });
    mt->openBatAll(p);
    const QByteArray csv = md::readBytes(target + QStringLiteral(".csv"));
    // The whole file is compared byte by byte, including the leading space of the table lines, the
    // comma after each cell and the CR LF line ends.
    EXPECT_EQ(csv, QByteArray("# ID: A-1, Name: Anna\r\n No., Time,\r\n 1, t1,\r\n 2, t2,\r\n 4, t4,\r\n"));
    EXPECT_FALSE(QFile::exists(target + QStringLiteral(".snu")));
    EXPECT_EQ(f.messages.count(), 0);
}

// A refused file must leave the window usable: the list is visible again and its controls are
// enabled, so the user can go on.
TEST_F(BatchWindow, ReadErrorOfASleepBackupBringsTheListBackWithFileErr)
{
    // A header that claims a year-long recording: the reader refuses the file.
    QByteArray bad = md::sleepFile(true, 1, 2, 0);
    bad[26] = char(0xFF), bad[28] = char(0xFF), bad[30] = char(0xFF), bad[32] = 0;
    // The value is stored low byte first: 12000 is 46 * 256 + 224, so byte 42 becomes 224 and byte
    // 43 becomes 46.
    bad[42] = char(12000 & 0xFF), bad[43] = char(12000 >> 8);
    const QString path = f.dir.path() + QStringLiteral("/bad.snu");
    md::writeBytes(path, bad);
    dialogs.answers.enqueue(path);
    TForm_BatAll &w = mt->batAllWindow();
    whileModal(w, [&] {
        w.SBtn_RestoreClick();
        EXPECT_TRUE(w.list()->isVisible());
        EXPECT_TRUE(w.findChild<QPushButton *>(QStringLiteral("SBtn_Delete"))->isEnabled());
        EXPECT_TRUE(w.findChild<QCheckBox *>(QStringLiteral("chkSelectAll"))->isEnabled());
    });
    mt->openBatAll(sleepPage());
    EXPECT_EQ(f.messages.last().text, QStringLiteral("fileErr"));
    // Nothing of the refused file may remain in the temporary restore table.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from Restore_tmp")), 0);
}

// Takes three recordings through a backup by patient A and a restore by patient B, with one batch
// window serving both runs.
TEST_F(BatchWindow, SleepBackupReadAndRestoreIntoAnotherPatient)
{
    const QString base = f.dir.path() + QStringLiteral("/night");
    dialogs.answers.enqueue(base + QStringLiteral(".snu"));
    // The second answer picks the companion file, in upper case, instead of the .snu file. The
    // restore must still find the pair by its base name.
    dialogs.answers.enqueue(base + QStringLiteral(".PPG"));
    int restoredCureNo = 0;
    BatchPage page = sleepPage();
    page.sleepRestored = [&](int cureNo) { restoredCureNo = cureNo; };
    TForm_BatAll &w = mt->batAllWindow();
    TForm_Restore &r = mt->restoreWindow();
    whileModal(w, [&] {
        w.list()->setAllChecked(true);
        w.SBtn_BackupClick();
    });
    // Returns when the first run is closed, so both backup files are complete before the patient
    // changes.
    mt->openBatAll(page);
    // Patient B's batch window reads the backup and restores all of it.
    mt->patient = [] { return MaintenancePatient{2, "B-2", "Bert", "ID", "Name"}; };
    whileModal(w, [&] {
        whileModal(r, [&] {
            ASSERT_EQ(r.list()->rowCount(), 3);
            EXPECT_EQ(r.list()->subItem(2, 5), QStringLiteral("ppg3"));
            r.list()->setAllChecked(true);
            r.SBtn_RestoreClick();
        });
        w.SBtn_RestoreClick();
        EXPECT_FALSE(w.isVisible());
    });
    // Patient B has no recordings yet, so the window opens with an empty list. Restoring must work
    // from there, unlike actions that need chosen rows.
    page.rows.clear();
    mt->openBatAll(page);
    EXPECT_TRUE(QFile::exists(base + QStringLiteral(".snu")));
    EXPECT_TRUE(QFile::exists(base + QStringLiteral(".ppg")));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from Snuffle_Table where IndexNo=2")), 3);
    EXPECT_EQ(scalar(QStringLiteral("select SnoreList from InfoAll_Table where IndexNo=2")), 3);
    // Patient B's recordings are numbered from 1, so the last of the three restored ones is 3.
    EXPECT_EQ(restoredCureNo, 3);
}

// The review window opens the backup window from its record page and shows
// the restored record afterwards.
TEST_F(MaintenanceWindows, ReviewOpensTheBackupWindowAndShowsARestoredRecord)
{
    // The review window brings its own maintenance object, so this test reaches the windows
    // through it and not through the fixture's mt.
    TForm_Review review(f.g, *f.dm, f.messages);
    review.setDesktop(&dialogs, nullptr);
    review.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&review));
    review.findChild<QTabWidget *>(QStringLiteral("Page_record"))->setCurrentIndex(1);
    const QString path = f.dir.path() + QStringLiteral("/b.dat");
    ASSERT_TRUE(backup::writeSpo2Backup(path, {records::recordFilePath(dataDir(), 1, QStringLiteral("R1_2"))}));
    // The backup was made from record 2's file, so its table row can now go, leaving records 1 and
    // 3.
    db().exec(QStringLiteral("delete from CureInfo_Table where CureNo=2"));
    // The row was deleted behind the window's back, so the list has to be loaded again before it
    // is counted.
    review.LoadRecordList(true);
    ASSERT_EQ(review.recordListCount(), 2);
    TForm_backup &w = review.maintenance().backupWindow();
    TForm_Restore &r = review.maintenance().restoreWindow();
    dialogs.answers.enqueue(path);
    whileModal(w, [&] {
        EXPECT_EQ(w.list()->rowCount(), 2);
        whileModal(r, [&] {
            r.list()->setAllChecked(true);
            r.SBtn_RestoreClick();
        });
        // A real mouse click also tests that the button is connected to its handler, which a
        // direct call would not.
        QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("SBtn_Restore")), Qt::LeftButton);
    });
    QTest::mouseClick(review.findChild<QPushButton *>(QStringLiteral("SBtn_Spo2DM")), Qt::LeftButton);
    EXPECT_EQ(review.recordListCount(), 3);
    // The restored record gets 4, one above the highest number, and does not fill the gap at 2.
    // The review must then have it loaded.
    EXPECT_EQ(review.loadedCureNo(), 4);
}

} // namespace
