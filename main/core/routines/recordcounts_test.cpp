#include "core/database/records.h"
#include "core/database/testsupport.h"
#include "core/routines/files.h"
#include "core/routines/recordcounts.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace tl::core;
using namespace tl::db;
using tl::core::testing::DmFixture;

namespace {

class RecordCountsTest : public tl::core::testing::DatabaseTest
{
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        if (HasFatalFailure())
            return;
        // Patients 1 and 11, so a prefix or key-scan error shows.
        addPatient(1, {3, 0, 2, 1});
        addPatient(11, {1, 4, 0, 2});
    }

    void addPatient(int indexNo, std::array<int, 4> counts)
    {
        db().exec("INSERT INTO Patient_Table (Indexno, Name) VALUES (:n, 'p')", {{"n", indexNo}});
        RecordRepository records(db());
        const RecordTable tables[] = {RecordTable::CureInfo, RecordTable::Spo2Dot, RecordTable::TempDot,
                                      RecordTable::Snuffle};
        for (size_t i = 0; i < 4; ++i)
            records.appendRecords(tables[i], indexNo, QList<RowValues>(counts[i], RowValues{}));
        const QString folder = f.g.paths.dataDir + "/" + QString::number(indexNo);
        QDir().mkpath(folder);
        QFile file(folder + "/1.dat");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    QString countRow(int indexNo)
    {
        return db()
            .scalar("SELECT Spo2List || ',' || Spo2Dot || ',' || TempDot || ',' || SnoreList || ',' || "
                    "ifnull(FlowList, '-') FROM InfoAll_Table WHERE IndexNo=:n",
                    {{"n", indexNo}})
            .toString();
    }

    int rowsOf(int indexNo)
    {
        int total = 0;
        for (const char *t :
             {"CureInfo_Table", "Spo2Dot_Table", "TempDot_Table", "Snuffle_Table", "InfoAll_Table", "Patient_Table"})
            total += db().scalar(QString("SELECT count(*) FROM %1 WHERE IndexNo=:n").arg(t), {{"n", indexNo}}).toInt();
        return total;
    }
};

} // namespace

TEST_F(RecordCountsTest, RebuildAndRefreshGiveTheSameCounts)
{
    db().exec("INSERT INTO InfoAll_Table (IndexNo, Spo2List) VALUES (99, 5)"); // patient no longer there
    RebuildRecordCounts(*f.dm);
    EXPECT_EQ(countRow(1), "3,0,2,1,-");
    EXPECT_EQ(countRow(11), "1,4,0,2,-");
    EXPECT_EQ(db().scalar("SELECT count(*) FROM InfoAll_Table").toInt(), 2);

    db().exec("UPDATE InfoAll_Table SET Spo2List=0, TempDot=9 WHERE IndexNo=1");
    RefreshPatientRecordCounts(*f.dm, 1);
    EXPECT_EQ(countRow(1), "3,0,2,1,-");
    EXPECT_EQ(db().scalar("SELECT count(*) FROM InfoAll_Table WHERE IndexNo=1").toInt(), 1);

    db().exec("DELETE FROM Patient_Table");
    RebuildRecordCounts(*f.dm);
    EXPECT_EQ(db().scalar("SELECT count(*) FROM InfoAll_Table").toInt(), 0);
}

TEST_F(RecordCountsTest, UpdateOneColumn)
{
    UpdatePatientRecordCount(*f.dm, 11, "spo2dot");
    EXPECT_EQ(
        db().scalar("SELECT ifnull(Spo2List,'-') || ',' || Spo2Dot FROM InfoAll_Table WHERE IndexNo=11").toString(),
        "-,4");
    UpdatePatientRecordCount(*f.dm, 1, "SPO2LIST");
    EXPECT_EQ(db().scalar("SELECT Spo2List FROM InfoAll_Table WHERE IndexNo=1").toInt(), 3);
    UpdatePatientRecordCount(*f.dm, 1, "Spo2List; drop table Patient_Table");
    UpdatePatientRecordCount(*f.dm, 7, "FlowList");
    EXPECT_EQ(db().scalar("SELECT count(*) FROM InfoAll_Table WHERE IndexNo=7 AND FlowList IS NULL AND "
                          "Spo2List IS NULL")
                  .toInt(),
              1);
    EXPECT_TRUE(db().tableExists("Patient_Table"));
}

TEST_F(RecordCountsTest, DeletingPatientOneLeavesPatientEleven)
{
    RebuildRecordCounts(*f.dm);
    const int before11 = rowsOf(11);
    DeletePatientAndRecords(*f.dm, 1);
    EXPECT_EQ(rowsOf(1), 0);
    EXPECT_EQ(rowsOf(11), before11);
    EXPECT_FALSE(QFileInfo::exists(f.g.paths.dataDir + "/1"));
    EXPECT_TRUE(QFileInfo::exists(f.g.paths.dataDir + "/11/1.dat"));
    EXPECT_EQ(QDir(f.g.paths.dataDir).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot), QStringList({"11"}));

    DeletePatientAndRecords(*f.dm, 5); // no folder, no rows: nothing to do
    EXPECT_EQ(rowsOf(11), before11);
}

TEST_F(RecordCountsTest, FailureHalfWayLeavesRowsAndFolder)
{
    RebuildRecordCounts(*f.dm);
    db().exec("CREATE TEMP TRIGGER fail BEFORE DELETE ON Snuffle_Table BEGIN SELECT RAISE(ABORT, 'injected'); END");
    const int before = rowsOf(1);
    EXPECT_THROW(DeletePatientAndRecords(*f.dm, 1), DbError);
    EXPECT_EQ(rowsOf(1), before);
    EXPECT_TRUE(QFileInfo::exists(f.g.paths.dataDir + "/1/1.dat"));
    EXPECT_EQ(QDir(f.g.paths.dataDir).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({"1", "11"}));
}
