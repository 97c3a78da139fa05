/*
 * Checks the counting, the deletion of a patient and the clean-up at start against a database and
 * data folder filled by the fixture. The helpers countRow and rowsOf read results back with plain
 * SQL instead of the routines under test. Interrupted runs are staged with a write fault hook or
 * by placing markers and folders by hand, after which CleanUpLeftovers acts as the next start. A
 * test that sets the hook clears it again before its checks.
 */
#include "core/database/records.h"
#include "core/database/testsupport.h"
#include "core/routines/files.h"
#include "core/routines/leftovers.h"
#include "core/routines/recordcounts.h"

#include <tl/storedfile.h>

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
        // A failed ASSERT in the base SetUp returns from that function alone, so without this test
        // the inserts below would run on an unfinished fixture.
        if (HasFatalFailure())
            return;
        // Patients 1 and 11, so a prefix or key-scan error shows.
        addPatient(1, {3, 0, 2, 1});
        addPatient(11, {1, 4, 0, 2});
    }

    // The counts are in the order of the tables array, which is also the order countRow prints:
    // {3, 0, 2, 1} reads back as "3,0,2,1,-".
    void addPatient(int indexNo, std::array<int, 4> counts)
    {
        db().exec("INSERT INTO Patient_Table (Indexno, Name) VALUES (:n, 'p')", {{"n", indexNo}});
        RecordRepository records(db());
        const RecordTable tables[] = {RecordTable::CureInfo, RecordTable::Spo2Dot, RecordTable::TempDot,
                                      RecordTable::Snuffle};
        // Appends counts[i] empty rows in one call; a count of 0 passes an empty list.
        for (size_t i = 0; i < 4; ++i)
            records.appendRecords(tables[i], indexNo, QList<RowValues>(counts[i], RowValues{}));
        // Rows name their files as the program names them.
        db().exec("UPDATE CureInfo_Table SET TFileName=CureNo WHERE IndexNo=:n", {{"n", indexNo}});
        db().exec("UPDATE Snuffle_Table SET TFileName='snu' || CureNo WHERE IndexNo=:n", {{"n", indexNo}});
        const QString folder = f.g.paths.dataDir + "/" + QString::number(indexNo);
        QDir().mkpath(folder);
        QFile file(folder + "/1.dat");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    // In SQL, || gives NULL as soon as one operand is NULL, so a row lacking one of the four
    // counts comes back as an empty string. FlowList is wrapped in ifnull because it stays NULL,
    // and shows as "-".
    QString countRow(int indexNo)
    {
        return db()
            .scalar("SELECT Spo2List || ',' || Spo2Dot || ',' || TempDot || ',' || SnoreList || ',' || "
                    "ifnull(FlowList, '-') FROM InfoAll_Table WHERE IndexNo=:n",
                    {{"n", indexNo}})
            .toString();
    }

    // Adds up six tables, so 0 means the patient is gone from all of them. Patient_Table spells
    // its column Indexno, which SQLite treats as the same name.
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

    // Spoils two counts of an existing row. The single row found afterwards shows that the refresh
    // replaced it and did not add a second.
    db().exec("UPDATE InfoAll_Table SET Spo2List=0, TempDot=9 WHERE IndexNo=1");
    RefreshPatientRecordCounts(*f.dm, 1);
    EXPECT_EQ(countRow(1), "3,0,2,1,-");
    EXPECT_EQ(db().scalar("SELECT count(*) FROM InfoAll_Table WHERE IndexNo=1").toInt(), 1);

    // The record rows of both patients are still there. The rebuild goes by Patient_Table, so no
    // count row may result.
    db().exec("DELETE FROM Patient_Table");
    RebuildRecordCounts(*f.dm);
    EXPECT_EQ(db().scalar("SELECT count(*) FROM InfoAll_Table").toInt(), 0);
}

TEST_F(RecordCountsTest, UpdateOneColumn)
{
    // The row does not exist yet and is made with this one count: Spo2Dot is 4, while Spo2List
    // stays NULL and prints as "-".
    UpdatePatientRecordCount(*f.dm, 11, "spo2dot");
    EXPECT_EQ(
        db().scalar("SELECT ifnull(Spo2List,'-') || ',' || Spo2Dot FROM InfoAll_Table WHERE IndexNo=11").toString(),
        "-,4");
    UpdatePatientRecordCount(*f.dm, 1, "SPO2LIST");
    EXPECT_EQ(db().scalar("SELECT Spo2List FROM InfoAll_Table WHERE IndexNo=1").toInt(), 3);
    // A name that is not one of the four columns must not reach the SQL as text; the check for
    // Patient_Table at the end would show it. FlowList is no counted column either, yet the call
    // still creates the row for patient 7.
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
    // Writes the count rows, so their deletion is covered too. Patient 11 then has 1 + 4 + 0 + 2
    // record rows, one count row and one patient row: 9 in all.
    RebuildRecordCounts(*f.dm);
    const int before11 = rowsOf(11);
    DeletePatientAndRecords(*f.dm, 1);
    EXPECT_EQ(rowsOf(1), 0);
    EXPECT_EQ(rowsOf(11), before11);
    EXPECT_FALSE(QFileInfo::exists(f.g.paths.dataDir + "/1"));
    EXPECT_TRUE(QFileInfo::exists(f.g.paths.dataDir + "/11/1.dat"));
    // Lists hidden folders as well, so a ".1.deleting" left behind would fail here.
    EXPECT_EQ(QDir(f.g.paths.dataDir).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot), QStringList({"11"}));

    DeletePatientAndRecords(*f.dm, 5); // no folder, no rows: nothing to do
    EXPECT_EQ(rowsOf(11), before11);
}

TEST_F(RecordCountsTest, FailureHalfWayLeavesRowsAndFolder)
{
    RebuildRecordCounts(*f.dm);
    // The trigger fires for the one Snuffle row of patient 1. ABORT undoes just the failing
    // statement, so rows already deleted from other tables come back only if the whole transaction
    // is rolled back.
    db().exec("CREATE TEMP TRIGGER fail BEFORE DELETE ON Snuffle_Table BEGIN SELECT RAISE(ABORT, 'injected'); END");
    const int before = rowsOf(1);
    EXPECT_THROW(DeletePatientAndRecords(*f.dm, 1), DbError);
    EXPECT_EQ(rowsOf(1), before);
    EXPECT_TRUE(QFileInfo::exists(f.g.paths.dataDir + "/1/1.dat"));
    EXPECT_EQ(QDir(f.g.paths.dataDir).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({"1", "11"}));
}

// A COMMIT refused changes nothing; one that reports an error after its
// commit point has deleted the rows, so the folder must go too (no files of
// a deleted patient stay behind, and the call does not claim a failure).
TEST_F(RecordCountsTest, AFailedCommitIsCheckedBeforeTheFolderIsKeptOrRemoved)
{
    // The order matters: the refused COMMIT leaves patient 1 whole, so the second round still has
    // something to delete.
    for (const auto &[step, deleted] : {std::pair{tl::WriteStep::Commit, false}, {tl::WriteStep::Committed, true}}) {
        SCOPED_TRACE(tl::writeStepName(step));
        const int before = rowsOf(1);
        // The hook makes a step fail by returning true for it. The init capture copies step, since
        // C++17 does not let a lambda capture a structured binding directly.
        tl::setWriteFaultHook([step = step](tl::WriteStep s, const QString &) { return s == step; });
        if (deleted)
            EXPECT_NO_THROW(DeletePatientAndRecords(*f.dm, 1));
        else
            EXPECT_THROW(DeletePatientAndRecords(*f.dm, 1), DbError);
        tl::setWriteFaultHook(nullptr);
        EXPECT_EQ(rowsOf(1), deleted ? 0 : before);
        EXPECT_EQ(QFileInfo::exists(f.g.paths.dataDir + "/1/1.dat"), !deleted);
        const QDir data(f.g.paths.dataDir);
        EXPECT_EQ(data.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot),
                  deleted ? QStringList({"11"}) : QStringList({"1", "11"}));
        // The marker goes on both paths: the error handler removes it when the rows are still
        // there, RemovePatientFolder once the folder is gone.
        EXPECT_TRUE(data.entryList({"*.delete-pending"}, QDir::Files | QDir::Hidden).isEmpty());
    }
}

// The states a kill can leave during a deletion, each tidied at the next
// start: the patient is either wholly there or wholly gone.
TEST_F(RecordCountsTest, StartUpFinishesOrUndoesADeletionCutShort)
{
    const QString data = f.g.paths.dataDir;
    // Killed before the COMMIT: marker written, rows and folder there.
    tl::storeFile(deletionMarkerPath(data, 1), "1");
    // Killed after the COMMIT, before the folder went (the rename fails here).
    tl::setWriteFaultHook(
        [](tl::WriteStep s, const QString &path) { return s == tl::WriteStep::Rename && path.endsWith(".deleting"); });
    // Does not throw although the rename fails: the rows are gone, so the patient counts as
    // deleted, and the marker stays for the next start.
    DeletePatientAndRecords(*f.dm, 11);
    tl::setWriteFaultHook(nullptr);
    ASSERT_EQ(rowsOf(11), 0);
    ASSERT_TRUE(QFileInfo::exists(data + "/11/1.dat"));
    // A folder set aside by an older run with its rows still there, and one
    // of a patient long gone.
    addPatient(7, {1, 0, 0, 0});
    ASSERT_TRUE(QDir().rename(data + "/7", deletingFolderPath(data, 7)));
    ASSERT_TRUE(QDir().mkpath(deletingFolderPath(data, 8)));

    // Four actions are expected: the marker of 1 is dropped, the deletion of 11 finished, the
    // folder of 7 put back and that of 8 removed.
    const QStringList done = CleanUpLeftovers(*f.dm);
    EXPECT_EQ(done.size(), 4) << done.join('\n').toStdString();
    EXPECT_EQ(QDir(data).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot), QStringList({"1", "7"}));
    EXPECT_TRUE(QDir(data).entryList({"*.delete-pending"}, QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(data + "/7/1.dat"));
    EXPECT_GT(rowsOf(1), 0);
    EXPECT_TRUE(CleanUpLeftovers(*f.dm).isEmpty()) << "a second start finds nothing";
}

TEST_F(RecordCountsTest, StartUpRemovesTemporariesAndFilesNoRowNames)
{
    const QString folder = f.g.paths.dataDir + "/1";
    // Patient 1 has three cure rows and one Snuffle row, which name 1, 2, 3 and snu1; the two text
    // files do not look like records. Of the files to be removed, the first four fit the record
    // pattern without a row naming them, and the last three are temporaries.
    const char *kept[] = {"1.dat", "2.dat", "3.dat", "snu1.dat", "notes.txt", "12.txt"};
    const char *removed[] = {"4.dat",      "snu2.dat",     "snp9.dat",        "ppg3.dat",
                             "5.dat.part", "6.dat.Ab12Cd", "3.dat.tlw-k2j4h1"};
    for (const char *name : kept)
        tl::storeFile(folder + "/" + name, "x");
    for (const char *name : removed)
        tl::storeFile(folder + "/" + name, "x");
    // The one action expected from the first clean-up: the program folder is swept even when the
    // patient folders are skipped.
    tl::storeFile(f.g.paths.appDir + "/Para.ini.tlw-000000", "x");
    // Record files are judged at a start that found the database, never
    // beside one made at this start.
    EXPECT_EQ(CleanUpLeftovers(*f.dm).size(), 1);
    for (const char *name : removed)
        EXPECT_TRUE(QFileInfo::exists(folder + "/" + name)) << name;
    // Opening the database again finds it already there, so createdThisStart() no longer holds
    // back the patient folders.
    f.dm->close();
    ASSERT_EQ(f.dm->DataModuleCreate(), TDM::Result::Ready);
    // Stored again because the first clean-up removed it; with the seven files in the patient
    // folder that makes eight actions.
    tl::storeFile(f.g.paths.appDir + "/Para.ini.tlw-000000", "x");
    const QStringList done = CleanUpLeftovers(*f.dm);
    EXPECT_EQ(done.size(), std::size(removed) + 1) << done.join('\n').toStdString();
    for (const char *name : kept)
        EXPECT_TRUE(QFileInfo::exists(folder + "/" + name)) << name;
    for (const char *name : removed)
        EXPECT_FALSE(QFileInfo::exists(folder + "/" + name)) << name;
    EXPECT_TRUE(QFileInfo::exists(f.g.paths.dataDir + "/11/1.dat"));
}
