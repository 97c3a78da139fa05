/*
 * Runs the save functions for downloaded recordings against a database and a patient folder, and
 * checks that rows, files, counts and user messages agree. A test fills slots or sleep files,
 * saves them, and compares the returned outcome with the tables and the .dat files. Several tests
 * break a step on purpose, with a fault hook, a trigger or an obstacle on disk, to see what is
 * taken back. Others cover language texts, trace file rotation and naming the patient.
 */
#include "device/save/savedownloads.h"

#include "core/database/patients.h"
#include "core/database/rows.h"
#include "core/database/testsupport.h"
#include "core/routines/leftovers.h"
#include "storage/records/recordpaths.h"
#include "storage/records/spo2record.h"
#include "core/settings/globals.h"
#include "core/settings/language.h"
#include "device/download/downloadtexts.h"
#include "tl/platform/fakesystemlanguage.h"
#include "shippedlan.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <tl/storedfile.h>

#include <gtest/gtest.h>

using namespace tl;
using namespace tl::save;
using tl::core::testing::DmFixture;

namespace {

// googletest builds a new fixture object for each test, so slots filled by one do not reach the
// next. The folder path and row queries need the patient number that SetUp stores.
class SaveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(f.dm->DataModuleCreate(), core::TDM::Result::Ready);
        db::PatientRepository patients(db());
        patient.indexNo = patients.addPatient({{"CaseID", "A1"}, {"Name", "Ann"}});
        patient.name = QStringLiteral("Ann");
        texts.sysInfo = QStringLiteral("sysInfo");
        texts.dataExist0 = QStringLiteral("exist");
        texts.dataAdded = QStringLiteral("added");
        texts.lblFailWrite = QStringLiteral("failWrite");
        texts.sleepFileMissing = QStringLiteral("missing %1");
        texts.folderCreateFail = QStringLiteral("cannot create %1");
    }

    db::Database &db() { return f.dm->absDB_main; }
    QString dataDir() const { return f.g.paths.dataDir; }
    QString folder() const { return records::patientFolder(dataDir(), patient.indexNo); }

    // Slot k starts on day k of March 2024.
    void fillSlot(int k, int samples = 5)
    {
        // k is also the day of the month, so it must stay within 1 to 31. Different k give
        // different starts, which matters because a start already stored counts as an existing
        // record.
        auto &r = recordSlots.at(k);
        r.JH_time = encodeDateTime(2024, 3, k, 22, 0, 0);
        r.Datacnt = samples;
        r.speed = 2;
        r.mode = 2;
        for (int i = 0; i < samples; ++i) {
            // Saturation rises with the sample and the pulse carries the slot number, so a file
            // read back shows which slot it came from.
            r.spo2[size_t(i)] = 90 + i;
            r.pr[size_t(i)] = 60 + k;
        }
        r.updateEndTime();
    }

    // Returns the numbers in ascending order, so callers can take last() as the largest. The table
    // name is joined into the SQL because a name cannot be bound as a value.
    QList<int> numbers(const QString &table)
    {
        QList<int> n;
        QSqlQuery q = db().run(QStringLiteral("select CureNo from ") + table
                                   + QStringLiteral(" where IndexNo=:n order by CureNo"),
                               {{"n", patient.indexNo}});
        while (q.next())
            n << q.value(0).toInt();
        return n;
    }

    DmFixture f;
    SavePatient patient;
    SaveTexts texts;
    download::RecordSlots recordSlots;
};

} // namespace

TEST_F(SaveTest, SecondSaveOfTheSameSetFindsEverythingStored)
{
    for (int k = 1; k <= 3; ++k)
        fillSlot(k);
    SaveOutcome first = SaveSpo2Records(*f.dm, dataDir(), patient, {1, 2, 3}, recordSlots, texts);
    finishSave(*f.dm, patient, texts, first);
    EXPECT_EQ(first.saved, 3);
    EXPECT_EQ(first.messages, QStringList{QStringLiteral("added ( 3 ) ")});
    EXPECT_EQ(numbers("CureInfo_Table"), (QList<int>{1, 2, 3}));

    records::TSpO2RecordFile back;
    // The table was empty, so numbering began at 1 and slot 2 became 2.dat. Reading it back checks
    // the content and not just the presence.
    ASSERT_TRUE(records::readSpO2Record(folder() + QStringLiteral("/2.dat"), back));
    EXPECT_EQ(back.JH_time, recordSlots.find(2)->JH_time);
    // Index 4 is the last of five samples, and 60 + 2 = 62.
    EXPECT_EQ(back.pr[4], 62);
    EXPECT_EQ(db().scalar("select TFileName from CureInfo_Table where CureNo=2").toString(), QStringLiteral("2"));
    EXPECT_EQ(db().scalar("select Spo2List from InfoAll_Table where IndexNo=:n", {{"n", patient.indexNo}}).toInt(), 3);

    SaveOutcome second = SaveSpo2Records(*f.dm, dataDir(), patient, {1, 2, 3}, recordSlots, texts);
    finishSave(*f.dm, patient, texts, second);
    EXPECT_EQ(second.existing, 3);
    EXPECT_EQ(second.saved, 0);
    // Both counts arrive as one message with a line break inside, not as two list entries.
    EXPECT_EQ(second.messages, QStringList{QStringLiteral("exist ( 3 ) \r\nadded ( 0 ) ")});
    EXPECT_EQ(numbers("CureInfo_Table"), (QList<int>{1, 2, 3}));
}

// New numbers continue after the largest one in use and gaps stay open: with 1, 2 and 5 stored,
// the next are 6 and 7, not 3 and 4.
TEST_F(SaveTest, NumbersFollowTheLargestAndTwoEqualStartsStoreOnce)
{
    for (int n : {1, 2, 5})
        db().exec("insert into CureInfo_Table (CureNo, IndexNo, Start) values (:c, :n, :s)",
                  {{"c", n}, {"n", patient.indexNo}, {"s", 100.0 + n}});
    fillSlot(1);
    fillSlot(2);
    fillSlot(3);
    // Slot 3 keeps its own pulse of 63 but now shares the start of slot 2, which makes it a
    // duplicate even within the same save.
    recordSlots.at(3).JH_time = recordSlots.at(2).JH_time;
    const SaveOutcome out = SaveSpo2Records(*f.dm, dataDir(), patient, {1, 2, 3}, recordSlots, texts);
    EXPECT_EQ(out.cureNumbers, (QList<int>{6, 7}));
    EXPECT_EQ(out.existing, 1);
    EXPECT_TRUE(QFile::exists(folder() + QStringLiteral("/7.dat")));
}

// A file failure ends the save at that record but keeps what was complete before it: record 1
// keeps its row, and record 3 gets neither row nor file.
TEST_F(SaveTest, AFailedFileWriteLeavesNoRowAndStopsTheSave)
{
    fillSlot(1);
    fillSlot(2);
    fillSlot(3);
    // Record 2 would become 2.dat, where a folder stands.
    ASSERT_TRUE(QDir().mkpath(folder() + QStringLiteral("/2.dat")));
    SaveOutcome out = SaveSpo2Records(*f.dm, dataDir(), patient, {1, 2, 3}, recordSlots, texts);
    finishSave(*f.dm, patient, texts, out);
    EXPECT_TRUE(out.stoppedOnWriteFailure);
    EXPECT_EQ(out.saved, 1);
    EXPECT_EQ(numbers("CureInfo_Table"), (QList<int>{1}));
    EXPECT_EQ(out.messages, (QStringList{QStringLiteral("failWrite"), QStringLiteral("added ( 1 ) ")}));
    EXPECT_FALSE(QFile::exists(folder() + QStringLiteral("/3.dat")));
}

// In contrast to a failed file write, a database failure takes back the whole save, including the
// record that had already gone through.
TEST_F(SaveTest, ADatabaseFailureRollsBackTheRowsAndRemovesTheNewFiles)
{
    fillSlot(1);
    SaveOutcome first = SaveSpo2Records(*f.dm, dataDir(), patient, {1}, recordSlots, texts);
    ASSERT_EQ(first.saved, 1);
    // The bytes are kept to show later that undoing the second save does not change the first
    // save's file.
    const QByteArray firstFile = [&] {
        QFile file(folder() + QStringLiteral("/1.dat"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    ASSERT_FALSE(firstFile.isEmpty());
    // The database refuses the patient's third row: the second save has
    // written a file and a row for slot 2 by then.
    db().run(QStringLiteral("create trigger refuse_third before insert on CureInfo_Table "
                            "when (select count(*) from CureInfo_Table where IndexNo = new.IndexNo) >= 2 "
                            "begin select raise(abort, 'refused'); end"));
    fillSlot(2);
    fillSlot(3);
    fillSlot(4);
    SaveOutcome out = SaveSpo2Records(*f.dm, dataDir(), patient, {2, 3, 4}, recordSlots, texts);
    EXPECT_EQ(out.saved, 0);
    EXPECT_TRUE(out.cureNumbers.isEmpty());
    EXPECT_EQ(out.messages, QStringList{QStringLiteral("failWrite")});
    EXPECT_EQ(numbers("CureInfo_Table"), (QList<int>{1}));
    for (const char *name : {"/2.dat", "/3.dat", "/4.dat", "/2.dat.part", "/3.dat.part"})
        EXPECT_FALSE(QFile::exists(folder() + QLatin1String(name))) << name;
    // What the first save stored is untouched.
    QFile file(folder() + QStringLiteral("/1.dat"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), firstFile);
}

// Each failing step of the write path and of the COMMIT, on a save of two
// records: what the user is told and what is on disk must agree, and a
// COMMIT that fails after its commit point keeps the files of its rows.
TEST_F(SaveTest, FailuresAtEachStepAgreeWithWhatIsStored)
{
    // stored tells whether both rows must exist after a fault at this step. It is true just for
    // Committed, where the database has already accepted the rows.
    struct Case {
        WriteStep step;
        bool stored;
    } cases[] = {
        {WriteStep::Write, false},  {WriteStep::Flush, false},  {WriteStep::Fsync, false},
        {WriteStep::Rename, false}, {WriteStep::Commit, false}, {WriteStep::Committed, true},
    };
    int round = 0;
    // The cases share one patient and folder, so leftovers of one case would show up in the next.
    // Committed comes last, so no record is expected before it.
    for (const Case &c : cases) {
        SCOPED_TRACE(writeStepName(c.step));
        ++round;
        // Round 1 uses slots 2 and 3, round 6 uses 12 and 13. New slots bring new starts, so none
        // counts as already stored.
        fillSlot(2 * round);
        fillSlot(2 * round + 1);
        const QList<int> before = numbers("CureInfo_Table");
        const int next = before.isEmpty() ? 1 : before.last() + 1;
        // A hook that returns true makes that step fail. The lambda refers to the loop variable,
        // so it must be removed before the iteration ends.
        setWriteFaultHook([&](WriteStep s, const QString &) { return s == c.step; });
        SaveOutcome out = SaveSpo2Records(*f.dm, dataDir(), patient, {2 * round, 2 * round + 1}, recordSlots, texts);
        // Cleared before finishSave, so the injected fault hits the save itself and not the work
        // done afterwards.
        setWriteFaultHook(nullptr);
        finishSave(*f.dm, patient, texts, out);
        QList<int> expected = before;
        if (c.stored)
            expected << next << next + 1;
        EXPECT_EQ(numbers("CureInfo_Table"), expected);
        EXPECT_EQ(out.saved, c.stored ? 2 : 0);
        EXPECT_EQ(out.messages.contains(QStringLiteral("failWrite")), !c.stored);
        EXPECT_TRUE(out.messages.contains(QStringLiteral("added ( %1 ) ").arg(c.stored ? 2 : 0)));
        // Hidden entries are listed too, so a leftover temporary file with a leading dot would
        // also upset the count.
        const QStringList files = QDir(folder()).entryList(QDir::Files | QDir::Hidden);
        EXPECT_EQ(files.size(), expected.size()) << files.join(' ').toStdString();
        // Slots filled with the default five samples serialise to the same size, so slot 2 can
        // serve as the measure; a shorter file would be a partial write.
        for (int no : expected)
            EXPECT_EQ(QFileInfo(folder() + QStringLiteral("/%1.dat").arg(no)).size(),
                      recordSlots.at(2).toBytes().size());
    }
}

// Records committed but counts that cannot be refreshed (a full disk after
// the commit): the box says what is stored with a note, and the next start
// brings the counts up to date.
TEST_F(SaveTest, CountsThatCannotBeRefreshedDoNotUnsayTheStoredRecords)
{
    texts.countsLater = QStringLiteral("counts later");
    fillSlot(1);
    SaveOutcome first = SaveSpo2Records(*f.dm, dataDir(), patient, {1}, recordSlots, texts);
    finishSave(*f.dm, patient, texts, first);
    fillSlot(2);
    fillSlot(3);
    // The counter moves on Commit steps alone, because the step is compared first in the
    // condition. The hook stays set through finishSave so that it covers both commits.
    int commits = 0;
    // The save's own COMMIT goes through; the count refresh's fails.
    setWriteFaultHook([&](WriteStep s, const QString &) { return s == WriteStep::Commit && ++commits == 2; });
    SaveOutcome out = SaveSpo2Records(*f.dm, dataDir(), patient, {2, 3}, recordSlots, texts);
    finishSave(*f.dm, patient, texts, out);
    setWriteFaultHook(nullptr);
    EXPECT_EQ(out.saved, 2);
    EXPECT_EQ(out.messages, QStringList{QStringLiteral("added ( 2 ) \r\ncounts later")});
    EXPECT_EQ(numbers("CureInfo_Table"), (QList<int>{1, 2, 3}));
    const auto spo2List = [&] {
        return db().scalar("select Spo2List from InfoAll_Table where IndexNo=:n", {{"n", patient.indexNo}}).toInt();
    };
    EXPECT_EQ(spo2List(), 1);
    // Closing and opening the data module again plays the next program start; CleanUpLeftovers
    // then brings the count from 1 to 3.
    f.dm->close();
    ASSERT_EQ(f.dm->DataModuleCreate(), core::TDM::Result::Ready);
    core::CleanUpLeftovers(*f.dm);
    EXPECT_EQ(spo2List(), 3);
    // The same save again finds everything stored.
    SaveOutcome again = SaveSpo2Records(*f.dm, dataDir(), patient, {2, 3}, recordSlots, texts);
    finishSave(*f.dm, patient, texts, again);
    EXPECT_EQ(again.messages, QStringList{QStringLiteral("exist ( 2 ) \r\nadded ( 0 ) ")});
}

// When the folder cannot be made, the save gives up without writing a row, and the aborted outcome
// gets no count line even though finishSave runs.
TEST_F(SaveTest, AnUncreatablePatientFolderStoresNothing)
{
    fillSlot(1);
    // The data folder must exist first, since opening a file for writing does not create its
    // parent folders.
    QDir().mkpath(dataDir());
    QFile blocker(folder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder belongs
    blocker.close();
    SaveOutcome out = SaveSpo2Records(*f.dm, dataDir(), patient, {1}, recordSlots, texts);
    finishSave(*f.dm, patient, texts, out);
    EXPECT_TRUE(out.aborted);
    EXPECT_EQ(out.messages, QStringList{QStringLiteral("cannot create ") + folder()});
    EXPECT_TRUE(numbers("CureInfo_Table").isEmpty());
}

// Ticking a record is not enough: its device must also be flagged in Download_tmp. DEV-B has the
// flag off and DEV-C has no row there, so their records are left out.
TEST_F(SaveTest, Rm44SavesOnlySelectedDevicesAndNumbersEachTableApart)
{
    db::insertRows(db(), QStringLiteral("Download_tmp"),
                   {{{"IDs", "DEV-A"}, {"sel_flag", true}}, {{"IDs", "DEV-B"}, {"sel_flag", false}}});
    fillSlot(1);
    fillSlot(2);
    Rm44Selection ticked;
    // The lower-case identifier still matches DEV-A, and the stored row keeps the ticked record's
    // spelling.
    ticked.continuous = {{1, QStringLiteral("dev-a")}, {2, QStringLiteral("DEV-B")}};
    ticked.spotChecks = {{QStringLiteral("DEV-A"), encodeDateTime(2024, 4, 1, 8, 0, 0), 97, 71, 1},
                         {QStringLiteral("DEV-B"), encodeDateTime(2024, 4, 1, 9, 0, 0), 96, 70, 1},
                         {QStringLiteral("DEV-C"), encodeDateTime(2024, 4, 1, 10, 0, 0), 95, 69, 1}};
    ticked.temperatures = {{QStringLiteral("DEV-A"), encodeDateTime(2024, 4, 1, 8, 5, 0), 3675},
                           {QStringLiteral("DEV-A"), encodeDateTime(2024, 4, 1, 8, 6, 0), -1234}};
    const SaveOutcome out = SaveRm44Records(*f.dm, dataDir(), patient, ticked, recordSlots, texts);
    EXPECT_EQ(out.saved, 4);
    // Numbers start at 1 in each of these three tables, so the same CureNo can occur in all of
    // them.
    EXPECT_EQ(numbers("CureInfo_Table"), (QList<int>{1}));
    EXPECT_EQ(numbers("Spo2Dot_Table"), (QList<int>{1}));
    EXPECT_EQ(numbers("TempDot_Table"), (QList<int>{1, 2}));
    EXPECT_EQ(db().scalar("select IDs from CureInfo_Table").toString(), QStringLiteral("dev-a"));
    EXPECT_EQ(db().scalar("select Intv from CureInfo_Table").toInt(), 2);
    // Temperatures come in hundredths of a degree and are cut, not rounded, to tenths: 3675 gives
    // 367.5, then 367, then 36.7.
    EXPECT_DOUBLE_EQ(db().scalar("select TempVal from TempDot_Table where CureNo=1").toDouble(), 36.7);
    // Fahrenheit starts from the raw value: 3675 * 1.8 / 10 = 661.5, cut to 661, gives 66.1 + 32 =
    // 98.1. Starting from the shortened 36.7 would give 98.0.
    EXPECT_DOUBLE_EQ(db().scalar("select TempFVal from TempDot_Table where CureNo=1").toDouble(), 98.1);
    // Cutting goes towards zero, so -123.4 becomes -123 and not -124.
    EXPECT_DOUBLE_EQ(celsiusOf(-1234), -12.3);
    EXPECT_DOUBLE_EQ(fahrenheitOf(-1234), 9.8); // trunc(-222.12) / 10 + 32
}

TEST_F(SaveTest, Kv71SleepFilesRowsMissingFilesAndTheRespirationMarks)
{
    db::insertRows(db(), QStringLiteral("Download_tmp"), {{{"IDs", "KV1"}, {"sel_flag", true}}});
    const QString work = records::kv71WorkFolder(f.g.paths.appDir);
    ASSERT_TRUE(QDir().mkpath(work));
    auto writeTar = [&](int i, const QByteArray &bytes) {
        QFile file(records::kv71SleepFilePath(f.g.paths.appDir, i));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    writeTar(0, "pulse-wave night");
    writeTar(2, "snore night");
    const TDateTime night = encodeDateTime(2024, 5, 1, 23, 0, 0);
    QList<Kv71Entry> list{
        {0, true, night, 3600, 0, QStringLiteral("KV1")},
        {1, true, night + 1, 7200, 0, QStringLiteral("KV1")},    // its file is missing
        {2, true, night + 2, 1800, 1800, QStringLiteral("KV1")}, // respiration and snore
        {3, true, night + 3, 60, 0, QStringLiteral("KV9")},      // device not selected
    };
    // A true entry asks for the respiration pass. Entry 1 is marked although its file is missing;
    // entry 3 is not, because its device is not selected.
    EXPECT_EQ(PrepareKv71Save(*f.dm, patient, list), (QList<bool>{true, true, false, false}));

    const SaveOutcome out = SaveKv71Records(*f.dm, f.g.paths.appDir, dataDir(), patient, list, texts);
    EXPECT_EQ(out.saved, 2);
    // The user sees numbers from 1, so list index 1 is reported as 2. The night of the unselected
    // device gives no message.
    EXPECT_EQ(out.messages, (QStringList{QStringLiteral("missing 2"), QStringLiteral("added ( 2 ) ")}));
    // The missing night uses up no number: list index 2 is stored as record 2 with the snu prefix,
    // while the plain night gets snp.
    EXPECT_EQ(numbers("Snuffle_Table"), (QList<int>{1, 2}));
    EXPECT_EQ(db().scalar("select TFileName from Snuffle_Table where CureNo=2").toString(), QStringLiteral("snu2"));
    QFile copy(folder() + QStringLiteral("/snp1.dat"));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), QByteArray("pulse-wave night"));
    EXPECT_TRUE(QFile::exists(f.g.paths.appDir + QStringLiteral("/temp/0W.txt")));

    // Stored now: no respiration pass again, and both count as existing.
    EXPECT_EQ(PrepareKv71Save(*f.dm, patient, list), (QList<bool>{false, true, false, false}));
    const SaveOutcome again = SaveKv71Records(*f.dm, f.g.paths.appDir, dataDir(), patient, list, texts);
    EXPECT_EQ(again.existing, 2);
    EXPECT_EQ(again.saved, 0);
}

// The sleep files are copied apart from the rows: a night stored for the
// patient between the copy and the commit keeps its number and its file,
// the new nights are numbered after it, a night stored meanwhile under the
// same start counts as stored, and no staged copy is left behind.
TEST_F(SaveTest, Kv71StagedCopiesAreNumberedAtTheCommit)
{
    db::insertRows(db(), QStringLiteral("Download_tmp"), {{{"IDs", "KV1"}, {"sel_flag", true}}});
    ASSERT_TRUE(QDir().mkpath(records::kv71WorkFolder(f.g.paths.appDir)));
    for (int i = 0; i < 3; ++i) {
        QFile file(records::kv71SleepFilePath(f.g.paths.appDir, i));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("night " + QByteArray::number(i));
    }
    const TDateTime night = encodeDateTime(2024, 6, 1, 23, 0, 0);
    const QList<Kv71Entry> list{{0, true, night, 600, 0, QStringLiteral("KV1")},
                                {1, true, night + 1, 600, 0, QStringLiteral("KV1")},
                                {2, true, night + 2, 600, 0, QStringLiteral("KV1")}};
    // Planning, staging and commit are called one by one, so that another save can be played
    // between the copying and the numbering.
    Kv71SavePlan plan = planKv71Save(*f.dm, f.g.paths.appDir, dataDir(), patient, list, texts);
    ASSERT_EQ(plan.files.size(), 3);
    stageKv71Files(plan, texts);
    EXPECT_TRUE(QDir(folder()).entryList({QStringLiteral("snp*")}, QDir::Files).isEmpty()); // no name given yet

    // Meanwhile: night 2 stored by another save, and an unrelated night 1.
    auto storeOther = [&](int cureNo, TDateTime start, const QByteArray &bytes) {
        db::insertRows(db(), QStringLiteral("Snuffle_Table"),
                       {{{"CureNo", cureNo},
                         {"IndexNo", patient.indexNo},
                         {"StartTi", start},
                         {"TFileName", QStringLiteral("snp%1").arg(cureNo)},
                         {"Snuffle", false}}});
        ASSERT_TRUE(
            storeFile(records::recordFilePath(dataDir(), patient.indexNo, QStringLiteral("snp%1").arg(cureNo)), bytes));
    };
    storeOther(1, night - 10, "other night");
    // This start equals that of the third listed night, so the commit must find it stored although
    // planning had accepted it.
    storeOther(2, night + 2, "night 2, stored");

    const SaveOutcome out = commitKv71Save(*f.dm, std::move(plan), texts);
    EXPECT_EQ(out.saved, 2);
    EXPECT_EQ(out.existing, 1);
    // The largest number at commit time is 2, so the remaining nights get 3 and 4.
    EXPECT_EQ(out.cureNumbers, (QList<int>{3, 4}));
    auto content = [&](int cureNo) {
        QFile file(records::recordFilePath(dataDir(), patient.indexNo, QStringLiteral("snp%1").arg(cureNo)));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    EXPECT_EQ(content(1), QByteArray("other night"));
    EXPECT_EQ(content(3), QByteArray("night 0"));
    EXPECT_EQ(content(4), QByteArray("night 1"));
    EXPECT_DOUBLE_EQ(db().scalar("select StartTi from Snuffle_Table where CureNo=4").toDouble(), night + 1);
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden).size(), 4);

    // A copy that cannot be written: nothing of it is stored, no staged copy stays.
    const QList<Kv71Entry> later{{0, true, night + 5, 600, 0, QStringLiteral("KV1")},
                                 {1, true, night + 6, 600, 0, QStringLiteral("KV1")}};
    // The mutable counter lives in the hook and counts Write steps, so the first night is copied
    // and the second one fails.
    setWriteFaultHook(
        [n = 0](WriteStep step, const QString &) mutable { return step == WriteStep::Write && ++n == 2; });
    Kv71SavePlan failing = planKv71Save(*f.dm, f.g.paths.appDir, dataDir(), patient, later, texts);
    stageKv71Files(failing, texts);
    // The fault is lifted before the commit, which therefore has to learn of the failed copy from
    // the plan.
    setWriteFaultHook(nullptr);
    const SaveOutcome stopped = commitKv71Save(*f.dm, std::move(failing), texts);
    EXPECT_TRUE(stopped.stoppedOnWriteFailure);
    EXPECT_EQ(stopped.saved, 1);
    EXPECT_EQ(stopped.messages.first(), QStringLiteral("failWrite"));
    EXPECT_EQ(numbers("Snuffle_Table"), (QList<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden).size(), 5);
}

// The night's rows and the patient's counts are one commit: counts that
// cannot be written leave neither rows nor files behind.
TEST_F(SaveTest, Kv71NightsAndTheirCountsAreStoredTogether)
{
    db::insertRows(db(), QStringLiteral("Download_tmp"), {{{"IDs", "KV1"}, {"sel_flag", true}}});
    ASSERT_TRUE(QDir().mkpath(records::kv71WorkFolder(f.g.paths.appDir)));
    QFile file(records::kv71SleepFilePath(f.g.paths.appDir, 0));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("night");
    // Closed by hand because the object lives until the test ends, and the bytes must be written
    // out before they are copied.
    file.close();
    const TDateTime night = encodeDateTime(2024, 6, 1, 23, 0, 0);
    auto save = [&](TDateTime start) {
        Kv71SavePlan plan =
            planKv71Save(*f.dm, f.g.paths.appDir, dataDir(), patient, {{0, true, start, 600, 0, "KV1"}}, texts);
        stageKv71Files(plan, texts);
        return commitKv71Save(*f.dm, std::move(plan), texts);
    };
    auto snoreCount = [&] {
        return db().scalar("select SnoreList from InfoAll_Table where IndexNo=:n", {{"n", patient.indexNo}}).toInt();
    };

    const SaveOutcome first = save(night);
    EXPECT_EQ(first.saved, 1);
    EXPECT_EQ(first.messages, QStringList{QStringLiteral("added ( 1 ) ")});
    EXPECT_EQ(snoreCount(), 1);

    // The trigger refuses the write of the counts but not the insert into Snuffle_Table, so the
    // failure comes after the night's own data was acceptable.
    db().run(QStringLiteral("create trigger refuse before insert on InfoAll_Table "
                            "begin select raise(abort, 'refused'); end"));
    const SaveOutcome second = save(night + 1);
    EXPECT_EQ(second.saved, 0);
    EXPECT_EQ(second.messages.first(), QStringLiteral("failWrite"));
    EXPECT_EQ(numbers("Snuffle_Table"), QList<int>{1});
    EXPECT_EQ(snoreCount(), 1);
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("snp1.dat")});
}

// The download and the save show the loaded language's texts, not their
// English defaults; the save's folder error is the common one.
TEST(SaveTexts, ComeFromTheLoadedLanguage)
{
    QTemporaryDir dir;
    core::AppGlobals g;
    g.paths = AppPaths::forAppDir(dir.path());
    // The language is looked up under the temporary directory, so the shipped German file and a
    // para.ini selecting it must be there before InitLanguage runs.
    ASSERT_TRUE(QDir().mkpath(g.paths.lanDir));
    ASSERT_TRUE(QFile::copy(tl::testing::shippedLanDir() + QStringLiteral("/German.ini"),
                            g.paths.lanDir + QStringLiteral("/German.ini")));
    QFile para(g.paths.lanDir + QStringLiteral("/para.ini"));
    ASSERT_TRUE(para.open(QIODevice::WriteOnly));
    para.write("[parameter]\nlan=6\n");
    para.close();
    platform::FakeSystemLanguage system;
    ASSERT_TRUE(core::InitLanguage(g, system));

    const download::DownloadTexts d = download::downloadTexts(g);
    EXPECT_EQ(d.recordLimit.arg(3001),
              QString::fromUtf8("Das Gerät meldet 3001 Aufzeichnungen; nur die ersten 3000 können gelesen werden."));
    const SaveTexts t = saveTexts(g);
    EXPECT_EQ(t.sleepFileMissing.arg(2),
              QString::fromUtf8("Die Datei der Aufzeichnung 2 fehlt; sie wurde nicht gespeichert."));
    EXPECT_EQ(t.folderCreateFail, g.texts.tempCreateFail);
    // Two equal texts could both be the English default, so this shows that a translation was
    // loaded.
    EXPECT_NE(t.folderCreateFail, QStringLiteral("Create %1 fail!"));
}

TEST(SaveTraces, RotationTakesTheFirstFreeThenShifts)
{
    QTemporaryDir dir;
    QDir().mkpath(dir.path() + QStringLiteral("/temp"));
    // A name counts as taken once its file exists, so each pass creates the file it was given. The
    // content records the original number.
    for (int n = 0; n < 4; ++n) {
        const QString p = rotatingTracePath(dir.path(), QStringLiteral("W"));
        EXPECT_TRUE(p.endsWith(QString::number(n) + QStringLiteral("W.txt")));
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::number(n));
    }
    // With 0 to 3 taken, the files move down by one and 3 becomes free again: 1 moves to 0, and
    // the oldest content is dropped.
    EXPECT_TRUE(rotatingTracePath(dir.path(), QStringLiteral("W")).endsWith(QStringLiteral("3W.txt")));
    QFile zero(dir.path() + QStringLiteral("/temp/0W.txt"));
    ASSERT_TRUE(zero.open(QIODevice::ReadOnly));
    EXPECT_EQ(zero.readAll(), QByteArray("1"));
}

// The completion of a save names the patient the records went to; a save
// that stored nothing or was aborted names no one.
TEST_F(SaveTest, TheCompletionNamesThePatient)
{
    fillSlot(1);
    fillSlot(2);
    SaveChoice choice;
    choice.patient = patient;
    choice.records = {2, 1};
    SaveOutcome outcome = saveChoice(*f.dm, dataDir(), choice, recordSlots, texts, QStringLiteral("Name"));
    ASSERT_EQ(outcome.saved, 2);
    EXPECT_TRUE(outcome.messages.last().endsWith(QStringLiteral("\n\nName: Ann")))
        << outcome.messages.last().toStdString();
    // Both again: already stored, still named.
    outcome = saveChoice(*f.dm, dataDir(), choice, recordSlots, texts, QString());
    // Nothing new was saved, but records found as already stored are enough for the name to be
    // added.
    EXPECT_TRUE(outcome.messages.last().endsWith(QStringLiteral("\n\nAnn")));

    SaveOutcome aborted;
    aborted.aborted = true;
    aborted.messages << QStringLiteral("cannot create");
    namePatient(aborted, patient, QStringLiteral("Name"));
    EXPECT_EQ(aborted.messages, QStringList{QStringLiteral("cannot create")});
}
