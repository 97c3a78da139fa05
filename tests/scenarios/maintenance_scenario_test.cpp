// A patient's records and sleep recordings are backed up, deleted and
// restored through the maintenance windows of the review window: the trend,
// its event counts and the stored sleep recordings are as before.
#include "core/database/testsupport.h"
#include "storage/records/recordpaths.h"
#include "review/maintenance/maintenancetestdata.h"
#include "review/reviewwindow/reviewtestdata.h"
#include "review/ui/form_backup.h"
#include "review/ui/form_batall.h"
#include "review/ui/form_restore.h"
#include "review/ui/form_review.h"
#include "review/ui/review_maintenance.h"

#include "modalrun.h"

#include <tl/platform/fakedesktop.h>

#include <QSqlQuery>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace tl;
using tl::testing::whileModal;
namespace td = tl::review::testdata;
namespace md = tl::review::maintenance::testdata;

namespace {

// What the review shows and stores at one moment. One is taken before the backup and one after the
// restore, and they are compared field by field.
struct Picture {
    int trendPoints = 0;
    int spo2Events = 0;
    int pulseEvents = 0;
    int records = 0;
    QStringList sleepRows; // StartTi, EndTi, Snuffle, sNum
    std::vector<QByteArray> sleepFiles;
};

// Gives one line per sleep recording of patient 1 and appends its file's bytes to `files` in the
// same order, by start time. The file name serves to find the file but stays out of the line, so a
// restore under another name still compares equal.
QStringList sleepRows(db::Database &db, std::vector<QByteArray> *files, const QString &dataDir)
{
    QStringList rows;
    QSqlQuery q = db.run(QStringLiteral("select StartTi, EndTi, Snuffle, sNum, TFileName from Snuffle_Table "
                                        "where IndexNo=1 order by StartTi"));
    while (q.next()) {
        rows << QStringLiteral("%1 %2 %3 %4")
                    .arg(q.value(0).toDouble(), 0, 'f', 8)
                    .arg(q.value(1).toDouble(), 0, 'f', 8)
                    .arg(q.value(2).toInt())
                    .arg(q.value(3).toInt());
        QByteArray file = md::readBytes(records::recordFilePath(dataDir, 1, q.value(4).toString()));
        // Byte 43 exists only from a size of 44, so shorter contents stay as they are. Clearing
        // both bytes in both pictures keeps the mark out of the comparison.
        if (file.size() > 43)
            file[42] = file[43] = 0; // the backup mark a restored file keeps
        files->push_back(file);
    }
    return rows;
}

} // namespace

TEST(MaintenanceScenario, BackupDeleteRestoreLeavesTheReviewAsBefore)
{
    core::testing::DmFixture f;
    ASSERT_EQ(f.dm->DataModuleCreate(), core::TDM::Result::Ready);
    db::Database &db = f.dm->absDB_main;
    f.g.texts.str_all = QStringLiteral("All");
    f.g.texts.str_min = QStringLiteral("min");
    f.g.texts.str_hour = QStringLiteral("h");
    td::addPatient(db, 1, QStringLiteral("P-1"), QStringLiteral("Ann"));
    td::addRecord(db, f.g.paths.dataDir, 1, 1, td::makeRecord(td::at(2024, 3, 5, 22), 9600));
    td::addRecord(db, f.g.paths.dataDir, 1, 2, td::makeRecord(td::at(2024, 3, 6, 1), 7200, 2));
    md::addSleepRecording(db, f.g.paths.dataDir, 1, 1, true, 5, 120);
    md::addSleepRecording(db, f.g.paths.dataDir, 1, 2, false, 6, 90);
    // The totals are set by hand to match the two records and two sleep recordings added above.
    // They must fall to 0 with the delete and return to 2 with the restore.
    db.exec(QStringLiteral("insert into InfoAll_Table(IndexNo,Spo2List,SnoreList) values(1,2,2)"));

    platform::FakeFileDialogs dialogs;
    review::TForm_Review reviewWindow(f.g, *f.dm, f.messages);
    reviewWindow.setDesktop(&dialogs, nullptr);
    reviewWindow.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&reviewWindow));
    auto *pages = reviewWindow.findChild<QTabWidget *>(QStringLiteral("Page_record"));
    pages->setCurrentIndex(1);
    // Draws the trend anew before counting; otherwise the second picture could count series left
    // from an earlier draw.
    const auto picture = [&] {
        Picture p;
        reviewWindow.SBtn_Spo2ADrawClick();
        const auto &trend = reviewWindow.series().ss_spo2;
        for (int i = 0; i < trend.count(); ++i)
            p.trendPoints += !trend.isNull(i);
        p.spo2Events = reviewWindow.series().ss_se.count();
        p.pulseEvents = reviewWindow.series().ss_pe.count();
        p.records = reviewWindow.recordListCount();
        p.sleepRows = sleepRows(db, &p.sleepFiles, f.g.paths.dataDir);
        return p;
    };
    const Picture before = picture();
    // Without these three checks an empty picture before and an empty one after would pass as
    // equal.
    ASSERT_EQ(before.records, 2);
    ASSERT_GT(before.trendPoints, 0);
    ASSERT_EQ(before.sleepRows.size(), 2);

    review::ReviewMaintenance &mt = reviewWindow.maintenance();
    const QString spo2Backup = f.dir.path() + QStringLiteral("/spo2.dat");
    const QString sleepBackup = f.dir.path() + QStringLiteral("/sleep");
    // Reads the table at each call, so the page opened for the restore has no rows, the recordings
    // being deleted by then.
    const auto sleepPage = [&] {
        review::BatchPage page;
        page.page = review::maintenance::ReviewPage::Sleep;
        page.caption = QStringLiteral(" Sleep ");
        page.columns = {{QStringLiteral("No."), 40}};
        QSqlQuery q = db.run(QStringLiteral("select CureNo from Snuffle_Table where IndexNo=1"));
        while (q.next())
            page.rows.push_back({q.value(0).toString()});
        return page;
    };

    // Back up and delete everything.
    dialogs.answers.enqueue(spo2Backup);
    // The steps are handed over before the click that opens the window, since a modal window keeps
    // the caller until it closes.
    whileModal(mt.backupWindow(), [&] {
        mt.backupWindow().list()->setAllChecked(true);
        mt.backupWindow().SBtn_BackupClick();
        // The answer is queued before the delete click, because the question comes up during that
        // click.
        f.messages.answers.enqueue(platform::IMessages::Answer::Yes); // the question before deleting
        mt.backupWindow().SBtn_DeleteClick();
    });
    reviewWindow.SBtn_Spo2DMClick();
    dialogs.answers.enqueue(sleepBackup);
    whileModal(mt.batAllWindow(), [&] {
        mt.batAllWindow().list()->setAllChecked(true);
        mt.batAllWindow().SBtn_BackupClick();
        f.messages.answers.enqueue(platform::IMessages::Answer::Yes);
        mt.batAllWindow().SBtn_DeleteClick();
    });
    reviewWindow.openBatAll(sleepPage());
    EXPECT_EQ(reviewWindow.recordListCount(), 0);
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from Snuffle_Table")).toInt(), 0);
    // The sum covers both totals at once: counts are not negative, so 0 means that each is 0.
    EXPECT_EQ(db.scalar(QStringLiteral("select Spo2List + SnoreList from InfoAll_Table")).toInt(), 0);

    // Restore both backups.
    dialogs.answers.enqueue(spo2Backup);
    whileModal(mt.restoreWindow(), [&] {
        mt.restoreWindow().list()->setAllChecked(true);
        mt.restoreWindow().SBtn_RestoreClick();
    });
    reviewWindow.SBtn_RestoreSpo2Click();
    // The backup was named without an ending and is opened with .snu, so the window must have
    // added it when saving.
    dialogs.answers.enqueue(sleepBackup + QStringLiteral(".snu"));
    // The restore window opens from within the batch window, so its steps are set up inside the
    // outer ones, before the click that opens it.
    whileModal(mt.batAllWindow(), [&] {
        whileModal(mt.restoreWindow(), [&] {
            mt.restoreWindow().list()->setAllChecked(true);
            mt.restoreWindow().SBtn_RestoreClick();
        });
        mt.batAllWindow().SBtn_RestoreClick();
    });
    reviewWindow.openBatAll(sleepPage());

    const Picture after = picture();
    EXPECT_EQ(after.records, before.records);
    EXPECT_EQ(after.trendPoints, before.trendPoints);
    EXPECT_EQ(after.spo2Events, before.spo2Events);
    EXPECT_EQ(after.pulseEvents, before.pulseEvents);
    EXPECT_EQ(after.sleepRows, before.sleepRows);
    // Compares whole files, apart from the two cleared mark bytes, so a change to any sample would
    // be found.
    EXPECT_EQ(after.sleepFiles, before.sleepFiles);
    EXPECT_EQ(db.scalar(QStringLiteral("select Spo2List from InfoAll_Table")).toInt(), 2);
    EXPECT_EQ(db.scalar(QStringLiteral("select SnoreList from InfoAll_Table")).toInt(), 2);
}
