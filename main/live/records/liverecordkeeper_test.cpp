// The records of a live view on a temporary database: the rows, the counts
// and the record files byte for byte, for the cases of a monitoring run.
#include "live/records/liverecordkeeper.h"

#include "core/database/testsupport.h"
#include "live/records/keptrecord.h"
#include "storage/records/recordpaths.h"

#include <tl/platform/virtualscheduler.h>
#include <tl/storedfile.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

using namespace tl;
using live::LiveRecordKeeper;

namespace {

// 10:00:00.250 on a day in December: stored times are cut to the second.
const TDateTime kWallStart = encodeDateTime(2026, 12, 17, 10, 0, 0, 250);

struct StoredRow {
    int cureNo;
    TDateTime start, finish;
    QString fileName;
    int mode, intv;
    QString ids, name;
};

class Records : public core::testing::DatabaseTest
{
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        keeper = std::make_unique<LiveRecordKeeper>(db(), dataDir(), sched, kWallStart);
        keeper->message = [this](const QString &m) { messages << m; };
        keeper->open({kPatient, QStringLiteral("Ann Lee")});
    }

    QString dataDir() const { return f.g.paths.dataDir; }

    // n reports, one a second.
    void feed(int n, int spo2, int pr, int mode = 0)
    {
        for (int i = 0; i < n; ++i) {
            keeper->second(spo2, pr, mode);
            sched.advance(1000);
        }
    }

    QList<StoredRow> rows()
    {
        QList<StoredRow> out;
        QSqlQuery q = db().run(QStringLiteral("select CureNo, Start, Finish, TFileName, ModeNo, Intv, IDs, Name from "
                                              "CureInfo_Table where IndexNo=:i order by CureNo"),
                               {{QStringLiteral("i"), kPatient}});
        while (q.next())
            out.append({q.value(0).toInt(), q.value(1).toDouble(), q.value(2).toDouble(), q.value(3).toString(),
                        q.value(4).toInt(), q.value(5).toInt(), q.value(6).toString(), q.value(7).toString()});
        return out;
    }

    int count(const char *column)
    {
        return db()
            .scalar(QStringLiteral("select %1 from InfoAll_Table where IndexNo=:i").arg(QLatin1String(column)),
                    {{QStringLiteral("i"), kPatient}})
            .toInt();
    }

    QString filePath(int cureNo) const
    {
        return records::recordFilePath(dataDir(), kPatient, records::spo2RecordFileName(cureNo));
    }

    static constexpr int kPatient = 7;
    platform::VirtualScheduler sched;
    std::unique_ptr<LiveRecordKeeper> keeper;
    QStringList messages;
};

// A run of reports: n seconds of the same values.
struct ReportRun {
    int seconds;
    int spo2, pr;
    int mode = 0;
    int silenceAfterMs = 0; // extra time before the next report
    QString userIdAfter;    // the device's user ID answers after this run
};

// One stored record as expected: its first second (from the start of the
// test) and its samples in order.
struct Expected {
    int startSecond;
    QList<QPair<int, int>> samples;
    int mode = 1;
    QString ids;
};

QList<QPair<int, int>> repeat(int n, int spo2, int pr) { return QList<QPair<int, int>>(n, {spo2, pr}); }

QByteArray expectedFile(const Expected &e)
{
    records::TSpO2RecordFile r;
    r.JH_time = encodeDateTime(2026, 12, 17, 10, 0, 0) + e.startSecond * kOneSecond;
    r.Datacnt = int(e.samples.size());
    r.End_time = r.JH_time + r.Datacnt * kOneSecond;
    r.speed = 1;
    r.mode = uint8_t(e.mode);
    for (int i = 0; i < r.Datacnt; ++i) {
        r.spo2[size_t(i)] = e.samples[i].first;
        r.pr[size_t(i)] = e.samples[i].second;
    }
    return r.toBytes();
}

} // namespace

TEST_F(Records, MonitoringRunsStoreTheirRecords)
{
    const struct {
        const char *name;
        QList<ReportRun> runs;
        QList<Expected> stored;
    } cases[] = {
        {"2,000 valid seconds, then the window closes", {{2000, 97, 72}}, {{0, repeat(2000, 97, 72)}}},
        {"a silence of 7 s: five empty seconds",
         {{40, 96, 70, 0, 6000}, {10, 95, 71}},
         {{0, repeat(40, 96, 70) + repeat(5, 0, 0) + repeat(10, 95, 71)}}},
        {"a silence of 4 s: no empty second",
         {{40, 96, 70, 0, 3000}, {10, 95, 71}},
         {{0, repeat(40, 96, 70) + repeat(10, 95, 71)}}},
        {"the last 100 seconds empty: one is kept",
         {{50, 96, 70}, {100, 0, 0}},
         {{0, repeat(50, 96, 70) + repeat(1, 0, 0)}}},
        {"invalid seconds stored as 0 and 0",
         {{40, 96, 70}, {3, 97, 20}, {3, 0, 80}, {40, 96, 70}},
         {{0, repeat(40, 96, 70) + repeat(6, 0, 0) + repeat(40, 96, 70)}}},
        {"the user ID after 5 s: the first 5 seconds are dropped",
         {{5, 96, 70, 0, 0, "U-1"}, {40, 97, 71}},
         {{5, repeat(40, 97, 71), 1, "U-1"}}},
        {"a mode change ends the record",
         {{40, 96, 70, 1}, {35, 97, 71, 2}},
         {{0, repeat(40, 96, 70), 2}, {40, repeat(35, 97, 71), 3}}},
        {"mode bits 11 read as mode 0", {{40, 96, 70, 0}}, {{0, repeat(40, 96, 70), 1}}},
        {"30 valid seconds: nothing is stored", {{30, 96, 70}}, {}},
        {"no valid second: nothing starts", {{60, 0, 0}}, {}},
        {"valid seconds after 20 empty ones start the record", {{20, 0, 0}, {40, 96, 70}}, {{20, repeat(40, 96, 70)}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case on a fresh patient folder and empty tables.
        db().exec(QStringLiteral("delete from CureInfo_Table"));
        db().exec(QStringLiteral("delete from InfoAll_Table"));
        QDir(records::patientFolder(dataDir(), kPatient)).removeRecursively();
        sched.advance(3'600'000 - sched.nowMs() % 3'600'000); // each case starts on a new hour
        const int hour = int(sched.nowMs() / 3'600'000);
        keeper = std::make_unique<LiveRecordKeeper>(db(), dataDir(), sched, kWallStart + hour / 24.0);
        keeper->open({kPatient, QStringLiteral("Ann Lee")});
        for (const ReportRun &r : c.runs) {
            feed(r.seconds, r.spo2, r.pr, r.mode);
            sched.advance(r.silenceAfterMs);
            if (!r.userIdAfter.isEmpty())
                keeper->setUserId(r.userIdAfter);
        }
        keeper->close();

        const QList<StoredRow> stored = rows();
        ASSERT_EQ(stored.size(), c.stored.size());
        for (int k = 0; k < stored.size(); ++k) {
            const Expected &e = c.stored[k];
            const QByteArray want = expectedFile(e);
            const auto head = records::TSpO2RecordFile::readFrom(reinterpret_cast<const uint8_t *>(want.constData()));
            EXPECT_EQ(stored[k].cureNo, k + 1);
            EXPECT_EQ(toMs(stored[k].start), toMs(head.JH_time + hour / 24.0));
            EXPECT_EQ(toMs(stored[k].finish), toMs(head.JH_time + hour / 24.0) + e.samples.size() * 1000);
            EXPECT_EQ(stored[k].fileName, QString::number(k + 1));
            EXPECT_EQ(stored[k].mode, e.mode);
            EXPECT_EQ(stored[k].intv, 1);
            EXPECT_EQ(stored[k].ids, e.ids);
            EXPECT_EQ(stored[k].name, "Ann Lee");
            records::TSpO2RecordFile wantRecord = head;
            wantRecord.JH_time = stored[k].start;
            wantRecord.End_time = stored[k].finish;
            EXPECT_EQ(core::testing::DmFixture::bytes(filePath(k + 1)), wantRecord.toBytes()) << "file " << k + 1;
        }
        EXPECT_EQ(count("Spo2List"), c.stored.size());
        EXPECT_EQ(QDir(records::patientFolder(dataDir(), kPatient)).entryList(QDir::Files).size(), c.stored.size());
    }
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(Records, AFullRecordIsStoredAtTenThousandTwoHundredSecondsAndTheNextBegins)
{
    feed(10'200 + 40, 97, 72);
    keeper->close();
    const QList<StoredRow> stored = rows();
    ASSERT_EQ(stored.size(), 2);
    records::TSpO2RecordFile first, second;
    ASSERT_TRUE(records::readSpO2Record(filePath(1), first));
    ASSERT_TRUE(records::readSpO2Record(filePath(2), second));
    EXPECT_EQ(first.Datacnt, 10'200);
    EXPECT_EQ(second.Datacnt, 40);
    EXPECT_EQ(toMs(second.JH_time) - toMs(first.JH_time), 10'200 * 1000);
    EXPECT_EQ(toMs(stored[0].finish) - toMs(stored[0].start), 10'200 * 1000);
}

// A save failing at 10,200 sets its record aside in a kept file, says so
// once, and the next record begins with the next second; the next save that
// works stores the kept record first, whole.
TEST_F(Records, ASaveFailingAtTenThousandTwoHundredIsKeptAsideAndStoredWithTheNextSave)
{
    // A folder where the record file should go: the rename over it fails.
    ASSERT_TRUE(QDir().mkpath(filePath(1)));
    feed(10'300, 97, 72);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("The record could not be stored")) << messages[0].toStdString();
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_EQ(keeper->sampleCount(), 100);
    EXPECT_TRUE(keeper->recording());

    ASSERT_TRUE(QDir(filePath(1)).removeRecursively());
    feed(50, 96, 70);
    // Closing tells what became of the kept record.
    EXPECT_EQ(keeper->close(), "A kept record of Ann Lee from 2026-12-17 10:00:00 (10200 s) was stored.");
    const QList<StoredRow> stored = rows();
    ASSERT_EQ(stored.size(), 2);
    records::TSpO2RecordFile first, second;
    ASSERT_TRUE(records::readSpO2Record(filePath(1), first));
    ASSERT_TRUE(records::readSpO2Record(filePath(2), second));
    EXPECT_EQ(first.Datacnt, 10'200);
    EXPECT_EQ(first.spo2[10'199], 97);
    EXPECT_EQ(second.Datacnt, 150);
    EXPECT_EQ(second.spo2[0], 97);
    EXPECT_EQ(second.spo2[100], 96);
    EXPECT_EQ(toMs(second.JH_time) - toMs(first.JH_time), 10'200 * 1000);
    EXPECT_EQ(count("Spo2List"), 2);
    EXPECT_EQ(messages.size(), 1);
    EXPECT_TRUE(QDir(keeper->recoveryFolder()).entryList(QDir::Files).isEmpty());
}

TEST_F(Records, AFailedRowLeavesNoFileBehind)
{
    db().exec(QStringLiteral("drop table InfoAll_Table"));
    feed(40, 97, 72);
    EXPECT_TRUE(keeper->close().startsWith("The record could not be stored"));
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_TRUE(QDir(records::patientFolder(dataDir(), kPatient)).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(QDir(keeper->recoveryFolder()).entryList({"*.rec"}, QDir::Files).size(), 1) << "the record is kept";
}

TEST_F(Records, TemperatureReadingsAreStoredOneRowEach)
{
    const auto c = keeper->temperature(false, 3705);
    EXPECT_DOUBLE_EQ(c.celsius, 37.0);
    EXPECT_DOUBLE_EQ(c.fahrenheit, 98.6);
    sched.advance(1500);
    const auto fr = keeper->temperature(true, 9860);
    EXPECT_DOUBLE_EQ(fr.fahrenheit, 98.6);
    EXPECT_DOUBLE_EQ(fr.celsius, 37.0);
    const auto cut = live::temperatureOf(false, 3719);
    EXPECT_DOUBLE_EQ(cut.celsius, 37.1); // cut to one decimal, not rounded

    QSqlQuery q = db().run(QStringLiteral("select CureNo, EndTi, TempVal, TempFVal from TempDot_Table where "
                                          "IndexNo=:i order by CureNo"),
                           {{QStringLiteral("i"), kPatient}});
    QList<QList<double>> got;
    while (q.next())
        got.append({q.value(0).toDouble(), double(toMs(q.value(1).toDouble()) - toMs(kWallStart) + 250),
                    q.value(2).toDouble(), q.value(3).toDouble()});
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[0], (QList<double>{1, 0, 37.0, 98.6}));
    EXPECT_EQ(got[1], (QList<double>{2, 1000, 37.0, 98.6})); // 1.75 s after the full second: cut to 1 s
    EXPECT_EQ(count("TempDot"), 2);
}

TEST_F(Records, WithoutAPatientNothingIsStoredAndTheWindowSaysSoOnce)
{
    keeper->open({0, QString()});
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], "No patient is chosen: nothing is recorded.");
    feed(40, 97, 72);
    EXPECT_TRUE(keeper->recording()); // the display still follows the record
    keeper->temperature(false, 3705);
    keeper->close();
    EXPECT_EQ(messages.size(), 1);
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from CureInfo_Table")).toInt(), 0);
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from TempDot_Table")).toInt(), 0);
    EXPECT_FALSE(QDir(records::patientFolder(dataDir(), 0)).exists());
}

namespace {

// Patient 7's folder, the kept records and the tables emptied; a keeper on
// the next whole hour of the virtual clock.
class RecordRuns : public Records
{
protected:
    TDateTime freshRun()
    {
        db().exec(QStringLiteral("delete from CureInfo_Table"));
        db().exec(QStringLiteral("delete from InfoAll_Table"));
        for (const QString &folder : {records::patientFolder(dataDir(), kPatient), keeper->recoveryFolder()}) {
            QDir(folder).removeRecursively();
            QFile::remove(folder);
        }
        sched.advance(3'600'000 - sched.nowMs() % 3'600'000);
        const TDateTime wall = encodeDateTime(2026, 12, 17, 10, 0, 0) + int(sched.nowMs() / 3'600'000) / 24.0;
        keeper = std::make_unique<LiveRecordKeeper>(db(), dataDir(), sched, wall);
        keeper->message = [this](const QString &m) { messages << m; };
        keeper->open({kPatient, QStringLiteral("Ann Lee")});
        messages.clear();
        return wall;
    }
    // A file where a folder must go: nothing can be written below it.
    static void block(const QString &folder)
    {
        QDir(folder).removeRecursively();
        QDir().mkpath(QFileInfo(folder).path());
        QFile file(folder);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QStringList kept(const char *pattern) const
    {
        return QDir(keeper->recoveryFolder()).entryList({QLatin1String(pattern)}, QDir::Files);
    }
    QList<int> counts(int indexNo)
    {
        QList<int> out;
        QSqlQuery q = db().run(QStringLiteral("select TFileName from CureInfo_Table where IndexNo=:i order by CureNo"),
                               {{QStringLiteral("i"), indexNo}});
        while (q.next()) {
            records::TSpO2RecordFile r;
            EXPECT_TRUE(records::readSpO2Record(records::recordFilePath(dataDir(), indexNo, q.value(0).toString()), r));
            out << r.Datacnt;
        }
        return out;
    }
};

} // namespace

// A view killed at any second leaves the record so far in its journal, at
// most a minute behind; the next start stores it once.
TEST_F(RecordRuns, AKilledViewLosesAtMostAMinuteAndTheNextStartStoresTheRest)
{
    const struct {
        int seconds;
        int journalled; // samples the next start stores
    } cases[] = {{59, 0}, {61, 61}, {150, 121}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.seconds);
        const TDateTime wall = freshRun();
        feed(c.seconds, 97, 72);
        // The program is killed here: nothing more reaches the disk.
        const QStringList journals = kept("*.live");
        ASSERT_EQ(journals.size(), c.journalled > 0 ? 1 : 0);
        QByteArray journal;
        if (c.journalled > 0) {
            QFile file(keeper->recoveryFolder() + "/" + journals[0]);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            journal = file.readAll();
        }

        const live::RecoveryOutcome start = live::recoverKeptRecords(db(), dataDir(), {}, true);
        EXPECT_TRUE(start.failures.isEmpty());
        const QList<StoredRow> stored = rows();
        ASSERT_EQ(stored.size(), c.journalled > 0 ? 1 : 0);
        EXPECT_TRUE(kept("*").isEmpty());
        if (c.journalled == 0)
            continue;
        EXPECT_EQ(start.stored, QStringList{QStringLiteral("A kept record of Ann Lee from %1 (%2 s) was stored.")
                                                .arg(toQDateTime(wall).toString("yyyy-MM-dd hh:mm:ss"))
                                                .arg(c.journalled)});
        EXPECT_EQ(toMs(stored[0].start), toMs(wall));
        EXPECT_EQ(toMs(stored[0].finish), toMs(wall) + c.journalled * 1000);
        EXPECT_EQ(stored[0].name, "Ann Lee");
        EXPECT_EQ(stored[0].mode, 1);
        EXPECT_EQ(count("Spo2List"), 1);
        EXPECT_EQ(counts(kPatient), QList<int>{c.journalled});

        // Killed between the store and the removal of the journal: the
        // start after finds the row there and only removes the file.
        QFile again(keeper->recoveryFolder() + "/" + journals[0]);
        ASSERT_TRUE(again.open(QIODevice::WriteOnly));
        again.write(journal);
        again.close();
        EXPECT_TRUE(live::recoverKeptRecords(db(), dataDir(), {}, true).stored.isEmpty());
        EXPECT_EQ(rows().size(), 1);
        EXPECT_TRUE(kept("*").isEmpty());
    }
}

// The window closes and the record cannot be stored: it is kept for later
// and the user is told; only when not even that can be written is it lost,
// and the user is told that.
TEST_F(RecordRuns, AClosingStoreThatFailsKeepsTheRecordOrSaysItIsLost)
{
    const struct {
        const char *name;
        bool recoveryBlocked;
        const char *said;
    } cases[] = {
        {"the patient folder cannot be made", false, "The record could not be stored"},
        {"nothing can be written", true, "The record of Ann Lee from "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        freshRun();
        block(records::patientFolder(dataDir(), kPatient));
        if (c.recoveryBlocked)
            block(keeper->recoveryFolder());
        feed(90, 97, 72);
        const QString said = keeper->close();
        EXPECT_TRUE(said.startsWith(QLatin1String(c.said))) << said.toStdString();
        // Only a journal that could not be written was said while streaming.
        EXPECT_EQ(messages.size(), c.recoveryBlocked ? 1 : 0);
        EXPECT_TRUE(rows().isEmpty());
        QFile::remove(records::patientFolder(dataDir(), kPatient));
        if (c.recoveryBlocked) {
            EXPECT_TRUE(said.contains("is lost")) << said.toStdString();
            continue;
        }
        EXPECT_EQ(kept("*.rec").size(), 1);
        // The next window's first record stored takes the kept one along.
        keeper->open({kPatient, QStringLiteral("Ann Lee")});
        feed(40, 95, 70);
        EXPECT_TRUE(keeper->close().startsWith("A kept record of Ann Lee"));
        EXPECT_EQ(counts(kPatient), (QList<int>{90, 40}));
        EXPECT_TRUE(kept("*").isEmpty());
    }
}

// Each record starts at the wall clock as it is when the record begins; its
// seconds run on the monotonic clock, so a clock change inside a record
// moves nothing. A temperature reading takes the wall clock too. Without a
// user ID, IDs holds empty text.
TEST_F(RecordRuns, EachRecordAndReadingTakesItsTimeFromTheWallClock)
{
    freshRun();
    sched.setWallClock(QDateTime(QDate(2026, 3, 29), QTime(1, 59, 50, 400)));
    keeper->open({kPatient, QStringLiteral("Ann Lee")});
    feed(20, 97, 72);
    // The clock goes forward an hour in the middle of the record.
    sched.setWallClock(QDateTime(QDate(2026, 3, 29), QTime(3, 0, 10, 400)));
    feed(20, 97, 72);
    keeper->temperature(false, 3705);
    feed(40, 96, 70, 1); // a mode change ends the first record
    keeper->close();

    const QList<StoredRow> stored = rows();
    ASSERT_EQ(stored.size(), 2);
    const auto at = [](int h, int m, int s) { return toMs(encodeDateTime(2026, 3, 29, h, m, s)); };
    EXPECT_EQ(toMs(stored[0].start), at(1, 59, 50));
    EXPECT_EQ(toMs(stored[0].finish), at(2, 0, 30));
    EXPECT_EQ(toMs(stored[1].start), at(3, 0, 30));
    EXPECT_EQ(toMs(stored[1].finish), at(3, 1, 10));
    EXPECT_EQ(stored[1].mode, 2);
    EXPECT_EQ(toMs(db().scalar(QStringLiteral("select EndTi from TempDot_Table")).toDouble()), at(3, 0, 30));
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from CureInfo_Table where IDs is null")).toInt(), 0);
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from TempDot_Table where IDs is null")).toInt(), 0);
}

// A bed's record whose store fails while nothing can be written stays in
// memory through further failures and a change of the bed's patient, and is
// stored for its own patient at the first minute the disk takes it again.
TEST_F(RecordRuns, ARecordSetAsideSurvivesFurtherFailuresUntilItIsStored)
{
    freshRun();
    block(records::patientFolder(dataDir(), kPatient));
    block(keeper->recoveryFolder());
    feed(40, 97, 72);
    keeper->stop();
    EXPECT_EQ(keeper->waitingRecords(), 1);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("It is kept")) << messages[0].toStdString();
    keeper->streamingRun();
    feed(45, 95, 70);
    keeper->stop();
    keeper->streamingRun();
    EXPECT_EQ(keeper->waitingRecords(), 2) << "a second failure loses nothing";

    keeper->setPatient({8, QStringLiteral("Bo Berg")});
    QFile::remove(records::patientFolder(dataDir(), kPatient));
    QFile::remove(keeper->recoveryFolder());
    feed(61, 96, 71);
    EXPECT_EQ(keeper->waitingRecords(), 0);
    EXPECT_EQ(counts(kPatient), (QList<int>{40, 45}));
    keeper->close();
    EXPECT_EQ(counts(8), QList<int>{61});
    EXPECT_TRUE(kept("*").isEmpty());
}

// While nothing can be written, records are held in memory up to a bound;
// past it the oldest is given up, and the user is told which. Closing puts
// the rest into kept files as soon as the recovery folder takes them again.
TEST_F(RecordRuns, RecordsHeldInMemoryAreNeverGivenUpWithoutAWord)
{
    const TDateTime wall = freshRun();
    block(records::patientFolder(dataDir(), kPatient));
    block(keeper->recoveryFolder());
    for (int k = 0; k <= LiveRecordKeeper::kMaxWaiting; ++k) {
        feed(40, 97, 72);
        keeper->stop();
        sched.advance(5000);
    }
    EXPECT_EQ(keeper->waitingRecords(), LiveRecordKeeper::kMaxWaiting);
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_TRUE(messages.last().startsWith(QStringLiteral("The record of Ann Lee from %1 could not be stored or kept")
                                               .arg(toQDateTime(wall).toString("yyyy-MM-dd hh:mm:ss"))))
        << messages.last().toStdString();

    QFile::remove(keeper->recoveryFolder());
    EXPECT_TRUE(keeper->close().startsWith("The record could not be stored"));
    EXPECT_EQ(kept("*.rec").size(), LiveRecordKeeper::kMaxWaiting);
    QFile::remove(records::patientFolder(dataDir(), kPatient));
    EXPECT_EQ(live::recoverKeptRecords(db(), dataDir(), {}, true).stored.size(), LiveRecordKeeper::kMaxWaiting);
    EXPECT_EQ(counts(kPatient), QList<int>(LiveRecordKeeper::kMaxWaiting, 40));
}

// A message handler that runs the next seconds at once, as a box's nested
// event loop delivers the device's next reports, with every store failing:
// at the 10,200th second, at a mode change and at a user-ID change the
// keeper has finished its step before it says anything, so the seconds the
// handler runs go into the next record. None is lost, none is refused, no
// record holds more than 10,200 seconds; once the disk takes them again
// every record is stored whole.
TEST_F(RecordRuns, AMessageHandlerRunningTheNextSecondsFindsAWholeKeeper)
{
    const struct {
        const char *name;
        bool recoveryBlocked; // memory holds what fails, else kept files
        int handlerSeconds;   // seconds each message runs before it returns
    } cases[] = {
        {"failed stores kept in files, a few seconds per message", false, 3},
        {"failed stores kept in files, a long wait per message", false, 60},
        {"failed stores held in memory, a long wait per message", true, 60},
    };
    struct Second {
        int mode;
        QString userId;
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        freshRun();
        block(records::patientFolder(dataDir(), kPatient));
        if (c.recoveryBlocked)
            block(keeper->recoveryFolder());
        // One stream of reports: a full record and 40 s, then 50 s in
        // another mode, then 45 s under a user ID.
        std::deque<Second> stream;
        for (int i = 0; i < 10'240; ++i)
            stream.push_back({0, {}});
        for (int i = 0; i < 50; ++i)
            stream.push_back({1, {}});
        for (int i = 0; i < 45; ++i)
            stream.push_back({1, QStringLiteral("U-2")});
        const int total = int(stream.size());
        int fed = 0;
        int maxCount = 0;
        const auto next = [&] {
            const Second s = stream.front();
            stream.pop_front();
            keeper->setUserId(s.userId);
            keeper->second(97, 72, s.mode);
            maxCount = std::max(maxCount, keeper->sampleCount());
            ++fed;
            sched.advance(1000);
        };
        int said = 0;
        keeper->message = [&](const QString &) {
            ++said;
            for (int i = 0; i < c.handlerSeconds && !stream.empty(); ++i)
                next();
        };
        while (!stream.empty())
            next();
        EXPECT_EQ(fed, total);
        EXPECT_GT(said, 0);
        EXPECT_EQ(keeper->refusedSeconds(), 0);
        EXPECT_LE(maxCount, LiveRecordKeeper::kSaveAt);

        QFile::remove(records::patientFolder(dataDir(), kPatient));
        QFile::remove(keeper->recoveryFolder());
        keeper->message = nullptr;
        const QString closing = keeper->close();
        EXPECT_FALSE(closing.contains("could not")) << closing.toStdString();
        live::recoverKeptRecords(db(), dataDir(), {}, true);
        QList<int> got = counts(kPatient);
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, (QList<int>{40, 45, 50, 10'200}));
    }
}

// A second that arrives from inside the keeper's own work (here: from the
// write path while the 10,200th second stores its record) is refused and
// logged, never run as a second step inside the first: the full record is
// stored as it was, and the next one begins with the next second.
TEST_F(RecordRuns, ASecondArrivingInsideTheKeepersOwnWorkIsRefused)
{
    freshRun();
    feed(LiveRecordKeeper::kSaveAt - 1, 97, 72);
    int inside = 0;
    bool taken = true;
    tl::setWriteFaultHook([&](WriteStep step, const QString &) {
        if (step == WriteStep::Create && inside++ == 0)
            taken = keeper->second(96, 71, 0);
        return false;
    });
    feed(1, 97, 72);
    tl::setWriteFaultHook(nullptr);
    EXPECT_GT(inside, 0);
    EXPECT_FALSE(taken);
    EXPECT_EQ(keeper->refusedSeconds(), 1);
    EXPECT_EQ(keeper->sampleCount(), 0);
    feed(40, 95, 70);
    keeper->close();
    EXPECT_EQ(counts(kPatient), (QList<int>{LiveRecordKeeper::kSaveAt, 40}));
}
