/*
 * Checks SleepRepository against a test database and real recording files, and checks the
 * statements that SleepListModel builds. The fixture stores two patients' recordings in
 * Snuffle_Table; each test then calls rebuildSleepList, because listing, selecting and time lookup
 * work on the copy in Snuffle_tmp. Deleting reaches further, to both tables and the files on disk,
 * so those tests look at all three.
 */
#include "core/database/testsupport.h"
#include "review/reviewwindow/reviewtestdata.h"
#include "review/sleepview/sleepfiles_test.h"
#include "review/sleepview/sleeprepository.h"

#include <QFile>
#include <gtest/gtest.h>

namespace tl::sleepview {
namespace {

using namespace testing;

class SleepLists : public core::testing::DatabaseTest
{
protected:
    // Patient 1's file 1 starts one day after file 2, so the order by start (2, 1) differs from
    // the order by CureNo (1, 2) and a test can tell them apart. Patient 2 is there to show that
    // work on patient 1 leaves others alone. SnoreList starts at 9, a value no test expects back.
    void SetUp() override
    {
        DatabaseTest::SetUp();
        review::testdata::addPatient(db(), 1, QStringLiteral("A1"), QStringLiteral("Ann"));
        review::testdata::addPatient(db(), 2, QStringLiteral("B2"), QStringLiteral("Bob"));
        addSleepRecording(db(), dataDir(), 1, 1, kNight + 1.0, snoreNight(10));
        addSleepRecording(db(), dataDir(), 1, 2, kNight, pulseNight(20));
        addSleepRecording(db(), dataDir(), 2, 1, kNight, snoreNight(5));
        db().exec(QStringLiteral("insert into InfoAll_Table(IndexNo,SnoreList) values(1,9)"));
    }
    QString dataDir() const { return f.g.paths.dataDir; }
    // Keeps the order in which the statement returns its rows, so comparing the list checks the
    // sorting as well as the content.
    QList<int> cureNos(const QString &statement)
    {
        QList<int> out;
        for (const SleepRow &r : repo.rows(statement))
            out << r.CureNo;
        return out;
    }
    // Initialised while the fixture is constructed, before SetUp runs, so the base class must
    // already have made f.dm by then.
    SleepRepository repo{f.dm->absDB_main};
};

TEST_F(SleepLists, RebuildCopiesThePatientsFilesUnselectedAndMarksSnoreRecordings)
{
    repo.rebuildSleepList(1, QStringLiteral("Y"));
    ASSERT_TRUE(repo.setSelected(1, 1, true, QStringLiteral("Y")));
    repo.rebuildSleepList(1, QStringLiteral("Y")); // forgets the selection
    // Patient 2's recording is in Snuffle_Table too; a count of 2 shows that only patient 1's rows
    // were copied.
    EXPECT_EQ(repo.sleepFileCount(), 2);
    const QList<SleepRow> rows = repo.rows(SleepRepository::listStatement());
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].CureNo, 2); // by start
    EXPECT_EQ(rows[0].SnuDesc, QString());
    EXPECT_EQ(rows[1].SnuDesc, QStringLiteral("Y"));
    EXPECT_EQ(rows[1].TFileName, QStringLiteral("snu1"));
    EXPECT_FALSE(rows[1].SelectSnu);
    EXPECT_EQ(repo.selection().SleepSelCount, 0);
}

TEST_F(SleepLists, SelectionGivesCountAndSpanAndSortsByTitle)
{
    repo.rebuildSleepList(1, QStringLiteral("Y"));
    EXPECT_TRUE(repo.setSelected(1, 1, true, QStringLiteral("Y")));
    EXPECT_TRUE(repo.setSelected(1, 2, true, QStringLiteral("Y")));
    // Patient 1 has no file 7; the count of 2 below shows the failed call marked nothing.
    EXPECT_FALSE(repo.setSelected(1, 7, true, QStringLiteral("Y")));
    SleepSelection s = repo.selection();
    EXPECT_EQ(s.SleepSelCount, 2);
    EXPECT_DOUBLE_EQ(s.SleepSelStart, kNight);
    // Times count in days, so the ten seconds of file 1 are 10 / 86400. The span takes its start
    // from file 2 and its end from file 1, across the gap between them.
    EXPECT_DOUBLE_EQ(s.SleepSelEnd, kNight + 1.0 + 10 / 86400.0);
    EXPECT_EQ(cureNos(SleepRepository::selectionStatement()), (QList<int>{2, 1}));
    repo.setSelected(1, 2, false, QStringLiteral("Y"));
    EXPECT_EQ(cureNos(SleepRepository::selectionStatement()), (QList<int>{1}));
    // Row 0 by start is file 2, the one just unmarked: its description must go together with its
    // flag.
    EXPECT_EQ(repo.rows(SleepRepository::listStatement())[0].SelectDesc, QString());

    // The model gets no rows here. A title click only rewrites its statement, which the test then
    // runs itself.
    SleepListModel model(SleepRepository::listStatement());
    model.sortByColumn(SleepListModel::ColCureNo);
    EXPECT_EQ(cureNos(model.statement()), (QList<int>{1, 2}));
    model.sortByColumn(SleepListModel::ColCureNo);
    EXPECT_EQ(cureNos(model.statement()), (QList<int>{2, 1}));
    EXPECT_TRUE(model.statement().endsWith(QStringLiteral(" Order By CURENO Desc")));
}

TEST_F(SleepLists, DeletingRemovesTheFileAndBothRowsAndTheLastLeavesACountOfZero)
{
    repo.rebuildSleepList(1, QStringLiteral("Y"));
    const QString file = dataDir() + QStringLiteral("/1/snu1.dat");
    ASSERT_TRUE(QFile::exists(file));
    review::DeleteResult r = repo.deleteSleepFile(dataDir(), 1, 1);
    // One row from Snuffle_tmp and one from Snuffle_Table, which is why the list has to be rebuilt
    // before deleting.
    EXPECT_EQ(r.rowsDeleted, 2);
    EXPECT_FALSE(QFile::exists(file));
    QFile::remove(dataDir() + QStringLiteral("/1/snp2.dat")); // a missing file is skipped
    r = repo.deleteSleepFile(dataDir(), 1, 2);
    EXPECT_EQ(r.rowsDeleted, 2);
    EXPECT_EQ(repo.sleepFileCount(), 0);
    // The deletion leaves SnoreList alone in this sequence; the caller passes the new count on,
    // and 0 replaces the 9 from SetUp.
    repo.setSnoreList(1, repo.sleepFileCount());
    EXPECT_EQ(db().scalar(QStringLiteral("select SnoreList from InfoAll_Table where IndexNo=1")).toInt(), 0);
    // The other patient's recording stays.
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from Snuffle_Table")).toInt(), 1);
    EXPECT_TRUE(QFile::exists(dataDir() + QStringLiteral("/2/snu1.dat")));
}

TEST_F(SleepLists, AStoredNameOutsideThePatientFolderDeletesNoFile)
{
    // Changed before the rebuild so that the copy in Snuffle_tmp carries the same name. Seen from
    // patient 1's folder it leads to patient 2's snu1.dat.
    db().exec(QStringLiteral("update Snuffle_Table set TFileName='../2/snu1' where IndexNo=1 and CureNo=1"));
    repo.rebuildSleepList(1, QStringLiteral("Y"));
    const review::DeleteResult r = repo.deleteSleepFile(dataDir(), 1, 1);
    // The refused name is reported as stored, without the .dat ending.
    EXPECT_EQ(r.filesRefused, QStringList{QStringLiteral("../2/snu1")});
    EXPECT_TRUE(QFile::exists(dataDir() + QStringLiteral("/2/snu1.dat")));
}

TEST_F(SleepLists, TheFileOfATimeIsTheLastStartingBeforeIt)
{
    repo.rebuildSleepList(1, QStringLiteral("Y"));
    // Half a day into the gap, file 2 is the last one started. At exactly 1.0 file 1 takes over,
    // since a start equal to the time counts. Before both starts the answer is the earliest file,
    // 2, not the lowest CureNo.
    EXPECT_EQ(repo.cureNoAt(1, kNight + 0.5), 2);
    EXPECT_EQ(repo.cureNoAt(1, kNight + 1.0), 1);
    EXPECT_EQ(repo.cureNoAt(1, kNight - 1.0), 2);
    // Patient 2 has a recording starting at this very time, but the list was rebuilt for patient
    // 1, so the lookup finds nothing.
    EXPECT_EQ(repo.cureNoAt(2, kNight), 0);
}

} // namespace
} // namespace tl::sleepview
