// Restores into a real database and patient folders from backups written
// by the backup writers.
#include "review/maintenance/maintenance.h"
#include "review/maintenance/maintenancetestdata.h"
#include "review/maintenance/restore.h"

#include "core/database/query.h"
#include "core/database/testsupport.h"
#include "recordpaths.h"
#include "review/backup/spo2backup.h"
#include "review/reviewwindow/reviewtestdata.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <tl/storedfile.h>

#include <gtest/gtest.h>

using namespace tl;
using namespace tl::review::maintenance;
namespace td = tl::review::testdata;
namespace md = tl::review::maintenance::testdata;

namespace {

// One row of CureInfo_Table as the tests compare it. stored() fills the fields by position, so
// their order has to follow the columns of its select.
struct StoredRecord {
    int cureNo;
    QString name;
    double start;
    // TFileName as stored, without folder or ending, for example "8"; recordFile() turns it into a
    // path.
    QString file;
};

// Every test starts with patient 1 holding three SpO2 records, CureNo 1 to 3, and patient 2
// holding none. Patient 1 is the source of the backups. Restoring into patient 2 shows new rows,
// restoring into patient 1 shows duplicates.
class RestoreTest : public core::testing::DatabaseTest
{
protected:
    QString dataDir() const { return f.g.paths.dataDir; }
    QString appDir() const { return f.g.paths.appDir; }
    void SetUp() override
    {
        // The base set-up has to come first, because the lines after it already use db() and
        // dataDir().
        DatabaseTest::SetUp();
        td::addPatient(db(), 1, QStringLiteral("A-1"), QStringLiteral("Anna"));
        td::addPatient(db(), 2, QStringLiteral("B-2"), QStringLiteral("Bert"));
        // The records start at 22:00 on 5, 6 and 7 March 2024. Start and length argument differ
        // for each, so a restore that mixes records up shows in the start or in the bytes.
        for (int k = 0; k < 3; ++k)
            td::addRecord(db(), dataDir(), 1, k + 1, td::makeRecord(td::at(2024, 3, 5 + k, 22), 600 + k));
    }
    // Writes a backup of patient 1's records in the order given, so {3, 1} puts record 3 at list
    // number 1 and record 1 at list number 2.
    QString backupOf(const QList<int> &cureNos)
    {
        const Spo2BackupPlan plan = planSpo2Backup(db(), dataDir(), 1, QStringLiteral("A-1"), cureNos);
        const QString path = appDir() + QStringLiteral("/") + plan.defaultName + QStringLiteral(".dat");
        // An ASSERT_ macro returns without a value and cannot be used in a function that returns
        // one, so a failed write is only noted here and the test goes on.
        EXPECT_TRUE(review::backup::writeSpo2Backup(path, plan.sources));
        return path;
    }
    // Sorted by CureNo, which is also the order of restoring, since each restored record gets a
    // higher number than the one before it.
    std::vector<StoredRecord> stored(int indexNo)
    {
        std::vector<StoredRecord> rows;
        QSqlQuery q = db().run(QStringLiteral("select CureNo, Name, Start, TFileName from CureInfo_Table "
                                              "where IndexNo=:n order by CureNo"),
                               {{QStringLiteral("n"), indexNo}});
        while (q.next())
            rows.push_back({q.value(0).toInt(), q.value(1).toString(), q.value(2).toDouble(), q.value(3).toString()});
        return rows;
    }
    QByteArray recordFile(int indexNo, const QString &name)
    {
        return md::readBytes(records::recordFilePath(dataDir(), indexNo, name));
    }
};

TEST_F(RestoreTest, ListNumberPicksThePositionInTheBackup)
{
    // With two records in the order 3, 1, list number 2 differs from every CureNo in the backup.
    // Taking it for a CureNo would look for the record of 6 March, which is not there.
    const QString path = backupOf({3, 1});
    const RestoreOutcome o = RestoreSpo2Records(db(), dataDir(), {2, QStringLiteral("Bert")}, path, {2});
    EXPECT_EQ(o.restored, 1);
    const auto rows = stored(2);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_DOUBLE_EQ(rows[0].start, td::at(2024, 3, 5, 22)); // record 1 of patient A, second in the backup
    // The record's bytes are written out unchanged, so both files must be equal although patient
    // and CureNo differ.
    EXPECT_EQ(recordFile(2, rows[0].file), recordFile(1, QStringLiteral("R1_1")));
}

TEST_F(RestoreTest, SamePatientGivesDuplicatesOtherPatientGetsItsNumbersAndName)
{
    const QString path = backupOf({1, 2, 3});
    RestoreOutcome o = RestoreSpo2Records(db(), dataDir(), {1, QStringLiteral("Anna")}, path, {1, 2, 3});
    // The start is looked up before a file is written or a number is taken, so duplicates leave
    // the patient's rows as they were.
    EXPECT_EQ(o.duplicates, 3);
    EXPECT_EQ(o.restored, 0);
    EXPECT_EQ(stored(1).size(), 3u);

    // A single record with CureNo 7 tells the highest number plus one (8) from the row count plus
    // one (2).
    td::addRecord(db(), dataDir(), 2, 7, td::makeRecord(td::at(2023, 1, 1, 22), 60));
    o = RestoreSpo2Records(db(), dataDir(), {2, QStringLiteral("Bert")}, path, {1, 2, 3});
    EXPECT_EQ(o.restored, 3);
    EXPECT_EQ(o.lastCureNo, 10);
    const auto rows = stored(2);
    ASSERT_EQ(rows.size(), 4u);
    // rows[0] is the record added above with CureNo 7, so the restored ones are rows[1] to rows[3]
    // with the numbers 8, 9 and 10.
    for (int k = 1; k <= 3; ++k) {
        EXPECT_EQ(rows[size_t(k)].cureNo, 7 + k);
        EXPECT_EQ(rows[size_t(k)].name, QStringLiteral("Bert"));
        EXPECT_EQ(rows[size_t(k)].file, QString::number(7 + k));
        EXPECT_EQ(recordFile(2, rows[size_t(k)].file), recordFile(1, QStringLiteral("R1_%1").arg(k)));
    }
    // Once more: all of them are there now.
    o = RestoreSpo2Records(db(), dataDir(), {2, QStringLiteral("Bert")}, path, {1, 2, 3});
    // Nothing is restored or skipped this time, so the text below has the duplicates line alone,
    // with its count between spaces and a line break at the end.
    EXPECT_EQ(o.duplicates, 3);
    EXPECT_EQ(restoreResultText(o, {QStringLiteral("Present:"), QStringLiteral("Added:"), QStringLiteral("Skip:")}),
              QStringLiteral("Present: ( 3 ) \r\n"));
}

TEST_F(RestoreTest, VanishedBackupRestoresNothingAndSaysNothing)
{
    const QString path = backupOf({1});
    // The path was valid when it was chosen. The restore checks for the file before it starts a
    // transaction and returns an outcome with all fields at their defaults.
    QFile::remove(path);
    const RestoreOutcome o = RestoreSpo2Records(db(), dataDir(), {2, QStringLiteral("Bert")}, path, {1});
    EXPECT_EQ(o.restored + o.duplicates + o.skipped, 0);
    EXPECT_FALSE(o.fileErr);
    EXPECT_TRUE(restoreResultText(o, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}).isEmpty());
    EXPECT_TRUE(stored(2).empty());
}

TEST_F(RestoreTest, TruncatedBackupRestoresItsWholeRecordsOnly)
{
    const QString path = backupOf({1, 2, 3});
    QFile file(path);
    // Two whole records and 1000 bytes of the third remain. Numbers 1 and 2 can be read, number 3
    // cannot and ends the run, and the first two are still committed.
    ASSERT_TRUE(file.resize(2 * records::TSpO2RecordFile::kSize + 1000));
    const RestoreOutcome o = RestoreSpo2Records(db(), dataDir(), {2, QStringLiteral("Bert")}, path, {1, 2, 3});
    EXPECT_EQ(o.restored, 2);
    EXPECT_TRUE(o.fileErr);
    const auto rows = stored(2);
    ASSERT_EQ(rows.size(), 2u);
    // The third record fails while it is read, before anything is written for it, so the folder
    // holds just the files of the two rows.
    EXPECT_EQ(QDir(records::patientFolder(dataDir(), 2)).entryList(QDir::Files).size(), 2);
}

TEST_F(RestoreTest, UnwritablePatientFolderLeavesNoRow)
{
    const QString path = backupOf({1});
    const QString folder = records::patientFolder(dataDir(), 2);
    ASSERT_TRUE(QDir().mkpath(folder));
    // Without the owner's write right the folder still exists, so mkpath succeeds and it is saving
    // the file that fails.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    QFile probe(folder + QStringLiteral("/probe"));
    if (probe.open(QIODevice::WriteOnly)) {
        // Rights that ignore folder permissions: a file where the folder
        // should be stands in for a folder that cannot be written.
        probe.close();
        // The write right comes back first, then the folder with the probe in it gives way to a
        // plain file. In this case mkpath is the step that fails, and the outcome must be the
        // same.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ASSERT_TRUE(QDir(folder).removeRecursively());
        ASSERT_TRUE(md::writeBytes(folder, "in the way"));
    }
    const RestoreOutcome o = RestoreSpo2Records(db(), dataDir(), {2, QStringLiteral("Bert")}, path, {1});
    // Gives the write right back so that the folder can be removed after the test.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_TRUE(o.fileErr);
    EXPECT_EQ(o.restored, 0);
    EXPECT_TRUE(stored(2).empty());
    if (QFileInfo(folder).isDir()) {
        // Hidden names are listed too, so that a temporary file left under such a name would be
        // noticed.
        EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
}

TEST_F(RestoreTest, FailedInsertRemovesTheFileAgain)
{
    const QString path = backupOf({1});
    // The trigger refuses the insert in the database itself. By then the record's file is already
    // in the folder, so this reaches the path where add() has to remove it.
    db().exec(QStringLiteral("create trigger refuse before insert on CureInfo_Table begin select raise(abort, 'no'); "
                             "end"));
    const RestoreOutcome o = RestoreSpo2Records(db(), dataDir(), {2, QStringLiteral("Bert")}, path, {1});
    EXPECT_TRUE(o.fileErr);
    EXPECT_EQ(o.restored, 0);
    // The folder made for the record may stay; it must be empty.
    EXPECT_TRUE(QDir(records::patientFolder(dataDir(), 2)).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// A COMMIT refused keeps nothing; a COMMIT that reports an error after its
// commit point keeps its rows, so their files must stay and count.
TEST_F(RestoreTest, AFailedCommitIsCheckedBeforeFilesAreRemoved)
{
    const QString path = backupOf({1, 2});
    // The refused commit has to come first: it leaves patient 2 empty for the second pass. The
    // other way round, the second pass would find both records stored and count duplicates.
    for (const auto &[step, kept] : {std::pair{WriteStep::Commit, false}, std::pair{WriteStep::Committed, true}}) {
        SCOPED_TRACE(writeStepName(step));
        // The hook makes the one chosen step fail. The init capture copies step, because a
        // structured binding cannot be captured by name before C++20.
        setWriteFaultHook([step = step](WriteStep s, const QString &) { return s == step; });
        const RestoreOutcome o = RestoreSpo2Records(db(), dataDir(), {2, QStringLiteral("Bert")}, path, {1, 2});
        // The hook is cleared before the checks, so that it cannot touch later writes of the test.
        setWriteFaultHook(nullptr);
        // When the rows turn out to be stored, finish() returns the outcome as if the commit had
        // reported success, without fileErr.
        EXPECT_EQ(o.fileErr, !kept);
        EXPECT_EQ(o.restored, kept ? 2 : 0);
        EXPECT_EQ(stored(2).size(), kept ? 2u : 0u);
        for (const StoredRecord &r : stored(2))
            EXPECT_FALSE(recordFile(2, r.file).isEmpty()) << r.file.toStdString();
        EXPECT_EQ(QDir(records::patientFolder(dataDir(), 2)).entryList(QDir::Files | QDir::Hidden).size(),
                  kept ? 2 : 0);
    }
}

// ---- sleep backups --------------------------------------------------------------

class SleepRestoreTest : public RestoreTest
{
protected:
    // The bytes of patient 1's sleep recordings in CureNo order: sources[0] belongs to CureNo 1.
    std::vector<QByteArray> sources;
    // Path of the backup pair without its ending; the tests append .snu or .ppg.
    QString base;
    void SetUp() override
    {
        RestoreTest::SetUp();
        // The recordings are snore, PPG, snore with 30, 20 and 25 seconds. The PPG one stands in
        // the middle, so the order by kind in the backup differs from the order by CureNo.
        sources.push_back(md::addSleepRecording(db(), dataDir(), 1, 1, true, 10, 30));
        sources.push_back(md::addSleepRecording(db(), dataDir(), 1, 2, false, 11, 20));
        sources.push_back(md::addSleepRecording(db(), dataDir(), 1, 3, true, 12, 25));
        const SnoreBackupPlan plan = planSnoreBackup(db(), dataDir(), 1, QStringLiteral("A-1"), {1, 2, 3});
        EXPECT_EQ(plan.skipped, 0);
        base = appDir() + QStringLiteral("/") + plan.defaultName;
        review::backup::SnoreBackupResult written;
        ASSERT_TRUE(review::backup::writeSnoreBackup(base, plan.sources, written));
        // Both kinds are among the sources, so two files must have been written.
        ASSERT_EQ(written.targets.size(), 2);
    }
    // Clears bytes 42 and 43, where split files carry their mark, so that the rest can be
    // compared. It works on its own copy and needs at least 44 bytes.
    static QByteArray unmarked(QByteArray file)
    {
        file[42] = 0;
        file[43] = 0;
        return file;
    }
};

TEST_F(SleepRestoreTest, SplitFilesEqualTheSourcesButTheMarkInFileOrder)
{
    const SnoreReadResult r =
        readSnoreBackup(db(), appDir(), base + QStringLiteral(".ppg"), QStringLiteral("Schnarchen"));
    ASSERT_EQ(r.status, SnoreReadResult::Status::Listed);
    ASSERT_EQ(r.recordings.size(), 3u);
    const QString folder = splitFolder(appDir());
    // The snore recordings come first, then the PPG one, and the numbers run on across both kinds.
    // The second value is the index in sources, so snu2 is the recording with CureNo 3.
    const std::pair<QString, size_t> expected[] = {{"snu1", 0}, {"snu2", 2}, {"ppg3", 1}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(r.recordings[i].tFileName, expected[i].first);
        const QByteArray split = md::readBytes(folder + QLatin1Char('/') + expected[i].first + QStringLiteral(".dat"));
        EXPECT_EQ(unmarked(split), unmarked(sources[expected[i].second])) << i;
        // The low byte comes first. The casts matter: 12000 is 0x2EE0, and 0xE0 as a signed char
        // would be negative and spoil the sum.
        EXPECT_EQ(uint8_t(split[42]) | uint8_t(split[43]) << 8, 12000);
    }
    db::DbQuery q(db());
    q.open(QStringLiteral("select TFileName from Restore_tmp order by StartTi"));
    EXPECT_EQ(q.recordCount(), 3);
}

TEST_F(SleepRestoreTest, MissingCompanionListsTheOtherKindOnly)
{
    QFile::remove(base + QStringLiteral(".ppg"));
    SnoreReadResult r = readSnoreBackup(db(), appDir(), base + QStringLiteral(".snu"), QStringLiteral("Snore"));
    ASSERT_EQ(r.recordings.size(), 2u);
    EXPECT_EQ(r.recordings[1].tFileName, QStringLiteral("snu2"));
    // The ending .dat names neither half of a pair, so the reading stops before it touches the
    // split folder.
    r = readSnoreBackup(db(), appDir(), base + QStringLiteral(".dat"), QStringLiteral("Snore"));
    EXPECT_EQ(r.status, SnoreReadResult::Status::BadName);
}

TEST_F(SleepRestoreTest, RestoreTakesKindFromThePrefixAndCountsMissingSplits)
{
    // The caption says PPG on purpose: the restored kind has to come from the prefix of the split
    // name and not from this text.
    const SnoreReadResult r = readSnoreBackup(db(), appDir(), base + QStringLiteral(".snu"), QStringLiteral("PPG"));
    ASSERT_EQ(r.recordings.size(), 3u);
    // Patient 2 already has CureNo 4, so the restored recordings continue with 5.
    md::addSleepRecording(db(), dataDir(), 2, 4, true, 1, 5);
    // A skipped recording uses up no number, so snu1 becomes 5 and ppg3 becomes 6.
    QFile::remove(splitFolder(appDir()) + QStringLiteral("/snu2.dat"));
    // The space after snu1 is trimmed before the name is turned into a file path; otherwise that
    // entry would be skipped as missing.
    const RestoreOutcome o =
        RestoreSnoreRecords(db(), dataDir(), 2, splitFolder(appDir()),
                            {QStringLiteral("snu1 "), QStringLiteral("snu2"), QStringLiteral("ppg3")});
    EXPECT_EQ(o.restored, 2);
    EXPECT_EQ(o.skipped, 1);
    EXPECT_EQ(o.lastCureNo, 6);
    QSqlQuery q = db().run(QStringLiteral("select CureNo, TFileName, Snuffle, sNum, StartTi, EndTi from Snuffle_Table "
                                          "where IndexNo=2 and CureNo>4 order by CureNo"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(1).toString(), QStringLiteral("snu5"));
    EXPECT_EQ(q.value(2).toInt(), 1);
    EXPECT_EQ(q.value(3).toInt(), 30);
    // Times are in days, so 30 seconds are 30 / 86400. The tolerance of 1e-9 days is below a tenth
    // of a millisecond.
    EXPECT_NEAR(q.value(5).toDouble() - q.value(4).toDouble(), 30 / 86'400.0, 1e-9);
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(1).toString(), QStringLiteral("ppg6"));
    EXPECT_EQ(q.value(2).toInt(), 0);
    // The restored file is a copy of the split file and carries the mark too, hence unmarked() on
    // both sides.
    EXPECT_EQ(unmarked(md::readBytes(records::recordFilePath(dataDir(), 2, QStringLiteral("ppg6")))),
              unmarked(sources[1]));
    // Into the patient it came from: all three are there already (snu2 is
    // now back in the split folder from a new reading).
    readSnoreBackup(db(), appDir(), base + QStringLiteral(".snu"), QStringLiteral("Snore"));
    const RestoreOutcome again =
        RestoreSnoreRecords(db(), dataDir(), 1, splitFolder(appDir()),
                            {QStringLiteral("snu1"), QStringLiteral("snu2"), QStringLiteral("ppg3")});
    EXPECT_EQ(again.duplicates, 3);
}

TEST_F(SleepRestoreTest, AHeaderClaimingMoreSecondsThanTheFileHoldsGivesTheSecondsHeld)
{
    readSnoreBackup(db(), appDir(), base + QStringLiteral(".snu"), QStringLiteral("Snore"));
    const QString split = splitFolder(appDir()) + QStringLiteral("/snu1.dat");
    QByteArray bytes = md::readBytes(split);
    // 3600 is 0x0E10: the low byte 0x10 goes to offset 26 and the high byte 0x0E to offset 28. The
    // file has 31 records, the header and 30 seconds, and the smaller count wins.
    bytes[26] = char(0x10); // SegCnt 3600: the file holds 30 seconds
    bytes[28] = char(0x0E);
    md::writeBytes(split, bytes);
    const RestoreOutcome o = RestoreSnoreRecords(db(), dataDir(), 2, splitFolder(appDir()), {QStringLiteral("snu1")});
    ASSERT_EQ(o.restored, 1);
    EXPECT_EQ(db().scalar(QStringLiteral("select sNum from Snuffle_Table where IndexNo=2")).toInt(), 30);
}

TEST_F(SleepRestoreTest, UnreadableSplitFileEndsTheRunWithFileErr)
{
    readSnoreBackup(db(), appDir(), base + QStringLiteral(".snu"), QStringLiteral("Snore"));
    // Ten bytes are less than one record, so not even the header can be read. The run ends there,
    // and the intact snu2 after it is not tried, which is why nothing is restored.
    md::writeBytes(splitFolder(appDir()) + QStringLiteral("/snu1.dat"), QByteArray(10, 'x'));
    const RestoreOutcome o = RestoreSnoreRecords(db(), dataDir(), 2, splitFolder(appDir()),
                                                 {QStringLiteral("snu1"), QStringLiteral("snu2")});
    EXPECT_TRUE(o.fileErr);
    EXPECT_EQ(o.restored, 0);
}

} // namespace
