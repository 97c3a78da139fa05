// Deletes, charted marks, backup plans and the list CSV over a real
// database and patient folder.
#include "review/maintenance/maintenance.h"
#include "review/maintenance/maintenancetestdata.h"

#include "core/database/testsupport.h"
#include "recordpaths.h"
#include "review/reviewwindow/reviewtestdata.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace tl;
using namespace tl::review::maintenance;
namespace td = tl::review::testdata;
namespace md = tl::review::maintenance::testdata;

namespace {

// Gives each test a fresh patient 1 with a row in InfoAll_Table, where the count columns start at
// 0.
class MaintenanceTest : public core::testing::DatabaseTest
{
protected:
    QString dataDir() const { return f.g.paths.dataDir; }
    int scalar(const QString &sql) { return db().scalar(sql).toInt(); }
    void SetUp() override
    {
        DatabaseTest::SetUp();
        td::addPatient(db(), 1, QStringLiteral("A-1"), QStringLiteral("Anna"));
        db().exec(QStringLiteral("insert into InfoAll_Table(IndexNo,Spo2List,SnoreList) values(1,0,0)"));
    }
    QString file(const QString &name) const { return records::recordFilePath(dataDir(), 1, name); }
    void copyToWorking(const QString &kept, const QString &working)
    {
        // Copies the key columns and nothing else, so SelectSnu and SelectDesc are not filled from
        // the kept table.
        db().exec(QStringLiteral("insert into %1 (CureNo,IndexNo) select CureNo,IndexNo from %2").arg(working, kept));
    }
};

// Entry 2 has two rows with different files, entry 3 a name that leads out of the patient folder,
// and entry 9 no row at all.
TEST_F(MaintenanceTest, DeleteRemovesEveryRowOfTheKeyTheFilesAndUpdatesTheCount)
{
    td::addRecord(db(), dataDir(), 1, 1, td::makeRecord(td::at(2024, 3, 5, 22), 60));
    td::addRecord(db(), dataDir(), 1, 2, td::makeRecord(td::at(2024, 3, 6, 22), 60));
    td::addRecord(db(), dataDir(), 1, 2, td::makeRecord(td::at(2024, 3, 7, 22), 60), QStringLiteral("twin"));
    td::addRecord(db(), dataDir(), 1, 3, td::makeRecord(td::at(2024, 3, 8, 22), 60), QStringLiteral("../outside"));
    copyToWorking(QStringLiteral("CureInfo_Table"), QStringLiteral("CureInfo_tmp"));

    const DeleteOutcome o = deleteRecords(db(), dataDir(), RecordKind::Spo2, 1, {2, 3, 9});
    // Entries are counted, not rows: 2 and 3 make two although three rows go. Entry 9 is the
    // skipped one.
    EXPECT_EQ(o.deleted, 2);
    EXPECT_EQ(o.skipped, 1);
    EXPECT_EQ(o.count, 1);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from CureInfo_Table where CureNo in (2,3)")), 0);
    // The working table had four rows; the one of entry 1 is left.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from CureInfo_tmp")), 1);
    EXPECT_EQ(scalar(QStringLiteral("select Spo2List from InfoAll_Table where IndexNo=1")), 1);
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("R1_2"))));
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("twin"))));
    EXPECT_TRUE(QFile::exists(file(QStringLiteral("R1_1"))));
    EXPECT_TRUE(
        QFile::exists(dataDir() + QStringLiteral("/outside.dat"))); // a name that is no plain name deletes no file
}

// Follows one mark through charting, repeating and clearing, then checks that deleting reports a
// charted recording and stays silent about an uncharted one.
TEST_F(MaintenanceTest, ChartedStateComesFromTheWorkingTable)
{
    // Recordings 1 and 3 are snore files named snu1 and snu3; recording 2 is named ppg2.
    for (int k = 1; k <= 3; ++k)
        md::addSleepRecording(db(), dataDir(), 1, k, k != 2, k, 5);
    copyToWorking(QStringLiteral("Snuffle_Table"), QStringLiteral("Snuffle_tmp"));

    EXPECT_TRUE(setSnoreCharted(db(), 1, {1}, true, QStringLiteral("Y")));
    EXPECT_FALSE(setSnoreCharted(db(), 1, {1}, true, QStringLiteral("Y"))); // already charted: no reload
    EXPECT_EQ(db().scalar(QStringLiteral("select SelectDesc from Snuffle_tmp where CureNo=1")).toString(),
              QStringLiteral("Y"));
    // Recording 1 is what makes this true. Recording 2 was never marked, and its mark already
    // reads as 0.
    EXPECT_TRUE(setSnoreCharted(db(), 1, {1, 2}, false, QStringLiteral("Y")));
    EXPECT_EQ(db().scalar(QStringLiteral("select SelectDesc from Snuffle_tmp where CureNo=1")).toString(), QString());

    setSnoreCharted(db(), 1, {3}, true, QStringLiteral("Y"));
    DeleteOutcome o = deleteRecords(db(), dataDir(), RecordKind::Sleep, 1, {2});
    EXPECT_FALSE(o.chartedDeleted);
    o = deleteRecords(db(), dataDir(), RecordKind::Sleep, 1, {3});
    EXPECT_TRUE(o.chartedDeleted);
    // Recordings 2 and 3 are deleted by now, which leaves recording 1.
    EXPECT_EQ(o.count, 1);
    EXPECT_EQ(scalar(QStringLiteral("select SnoreList from InfoAll_Table where IndexNo=1")), 1);
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("snu3"))));
}

// The list is out of time order on purpose: the name must use the earliest and latest start, while
// the sources keep the order of the list.
TEST_F(MaintenanceTest, BackupPlanNamesTheSpanAndCountsEntriesWithoutRowOrFile)
{
    td::addRecord(db(), dataDir(), 1, 1, td::makeRecord(td::at(2021, 3, 15, 22, 5, 12), 60));
    td::addRecord(db(), dataDir(), 1, 2, td::makeRecord(td::at(2021, 3, 17, 21, 0, 1), 60));
    td::addRecord(db(), dataDir(), 1, 3, td::makeRecord(td::at(2021, 3, 16, 23, 0, 0), 60));
    // The row of entry 3 stays, so this entry is skipped for its missing file and entry 8 for its
    // missing row.
    QFile::remove(file(QStringLiteral("R1_3")));
    const Spo2BackupPlan plan = planSpo2Backup(db(), dataDir(), 1, QStringLiteral("A-1"), {2, 1, 3, 8});
    // The span runs from entry 1 on the 15th to entry 2 on the 17th. The 4 counts all checked
    // entries, including the two skipped.
    EXPECT_EQ(plan.defaultName, QStringLiteral("A-1_20210315_220512to20210317_210001_4SpO2"));
    EXPECT_EQ(plan.skipped, 2);
    EXPECT_EQ(plan.sources, QStringList({file(QStringLiteral("R1_2")), file(QStringLiteral("R1_1"))}));
}

// A record file that is a link, or a name that leads out of the patient's
// folder, never pulls an outside file into a backup.
TEST_F(MaintenanceTest, BackupPlanTakesOnlyPlainFilesOfThePatientsFolder)
{
    td::addRecord(db(), dataDir(), 1, 1, td::makeRecord(td::at(2021, 3, 15, 22, 5, 12), 60));
    td::addRecord(db(), dataDir(), 1, 2, td::makeRecord(td::at(2021, 3, 16, 22, 5, 12), 60));
    td::addRecord(db(), dataDir(), 1, 3, td::makeRecord(td::at(2021, 3, 17, 22, 5, 12), 60));
    const QString outside = f.dir.filePath(QStringLiteral("secret.dat"));
    md::writeBytes(outside, QByteArray(400, 's'));
    QFile::remove(file(QStringLiteral("R1_2")));
    // The link has the right name and place and leads to an existing plain file, so only the test
    // for links can turn it down.
    ASSERT_TRUE(QFile::link(outside, file(QStringLiteral("R1_2"))));
    // The record's real file stays in the folder; entry 3 is skipped because of the changed name
    // in its row.
    db().exec(QStringLiteral("update CureInfo_Table set TFileName='../../secret' where CureNo=3"));
    const Spo2BackupPlan plan = planSpo2Backup(db(), dataDir(), 1, QStringLiteral("A-1"), {1, 2, 3});
    EXPECT_EQ(plan.sources, QStringList{file(QStringLiteral("R1_1"))});
    EXPECT_EQ(plan.skipped, 2);
}

// The second row has one cell more than there are captions, to show that the extra cell is
// dropped.
TEST(ListCsv, EveryLineAfterTheFirstEndsWithAComma)
{
    const QByteArray csv =
        listCsv({QStringLiteral("ID"), QStringLiteral("A-1"), QStringLiteral("Name"), QStringLiteral("Zoë")},
                {QStringLiteral("No."), QStringLiteral("Time")},
                {{QStringLiteral("1"), QStringLiteral("t1")},
                 {QStringLiteral("2"), QStringLiteral("t2"), QStringLiteral("no column")},
                 {QStringLiteral("3"), QStringLiteral("t3")}});
    // Splitting at LF leaves the CR at the end of each line, which is why the expected texts below
    // end in \r. The final line end produces the sixth, empty piece.
    const QList<QByteArray> lines = csv.split('\n');
    ASSERT_EQ(lines.size(), 6); // five lines, each ended by CR LF
    EXPECT_TRUE(lines.last().isEmpty());
    // The two bytes are the UTF-8 form of ë.
    EXPECT_EQ(lines[0], QByteArray("# ID: A-1, Name: Zo\xc3\xab\r"));
    EXPECT_EQ(lines[1], QByteArray(" No., Time,\r"));
    EXPECT_EQ(lines[3], QByteArray(" 2, t2,\r"));
    for (int i = 1; i < 5; ++i)
        EXPECT_TRUE(lines[i].endsWith(",\r")) << i;
}

} // namespace
