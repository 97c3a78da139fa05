// The simple display's recorder on a temporary database: the timeline
// rules (empty seconds, the full record, the thresholds after silence and at
// close), the stored row and file byte for byte, a store that fails and
// comes back, and no patient.
#include "simplerecorder.h"

#include "core/database/testsupport.h"
#include "live/records/liverecordkeeper.h"
#include "storage/records/recordpaths.h"

#include <tl/platform/virtualscheduler.h>

#include <QDir>
#include <QFile>
#include <QSqlQuery>

namespace tl::live::simple {
namespace {

// The last argument keeps the start off a whole second, so a stored time cut to the second would
// not compare equal to the expected one.
const TDateTime kWallStart = encodeDateTime(2026, 12, 17, 10, 0, 0, 250);

// Runs a recorder against a real keeper, database and data folder. Time is never waited for: each
// sample carries its own milliseconds, and lastMs remembers the latest so that a test can go on
// from it or compare with it.
class Recording : public core::testing::DatabaseTest
{
protected:
    // The base class comes first because db() and dataDir() are used right after it. The message
    // callback is set before open(), and the recorder comes last because it keeps a reference to
    // the keeper.
    void SetUp() override
    {
        DatabaseTest::SetUp();
        core::testing::addRegisterPatient(db(), kPatient, QStringLiteral("A-1"), QStringLiteral("Ann Lee"));
        keeper = std::make_unique<LiveRecordKeeper>(db(), dataDir(), sched, kWallStart);
        keeper->message = [this](const QString &m) { messages << m; };
        keeper->open({kPatient, QStringLiteral("Ann Lee"), QStringLiteral("A-1")});
        recorder = std::make_unique<SimpleRecorder>(*keeper, kPatient);
    }
    QString dataDir() const { return f.g.paths.dataDir; }
    // The same arithmetic as the recorder's timeAt(), so times can be compared for equality
    // without a tolerance. wall(1000) is the start plus exactly one second.
    static TDateTime wall(qint64 ms) { return fromMs(toMs(kWallStart) + ms); }

    // A sample at ms since the start.
    void at(qint64 ms, int spo2 = 95, int pr = 70)
    {
        recorder->sample(ms, wall(ms), spo2, pr);
        lastMs = ms;
    }
    // n samples one second apart after the last one.
    void seconds(int n, int spo2 = 95, int pr = 70)
    {
        for (int i = 0; i < n; ++i)
            at(lastMs + 1000, spo2, pr);
    }

    // The members stand in the order of the columns in the select of rows(), which fills them by
    // position.
    struct Row {
        int cureNo;
        TDateTime start, finish;
        QString fileName, name;
        bool modeNull, intvNull, idsNull;
    };
    // Sorted by CureNo, so last() is the record with the highest number.
    QList<Row> rows()
    {
        QList<Row> out;
        QSqlQuery q = db().run(QStringLiteral("select CureNo, Start, Finish, TFileName, Name, ModeNo, Intv, IDs from "
                                              "CureInfo_Table where IndexNo=:i order by CureNo"),
                               {{QStringLiteral("i"), kPatient}});
        while (q.next())
            out.append({q.value(0).toInt(), q.value(1).toDouble(), q.value(2).toDouble(), q.value(3).toString(),
                        q.value(4).toString(), q.value(5).isNull(), q.value(6).isNull(), q.value(7).isNull()});
        return out;
    }
    // A file that cannot be opened gives an empty array, which then differs from the expected
    // bytes.
    QByteArray file(int cureNo) const
    {
        QFile stored(records::recordFilePath(dataDir(), kPatient, records::spo2RecordFileName(cureNo)));
        return stored.open(QIODevice::ReadOnly) ? stored.readAll() : QByteArray();
    }

    static constexpr int kPatient = 7;
    // Destruction runs in the reverse order: the recorder goes before the keeper it refers to, and
    // the keeper before the scheduler it was given.
    platform::VirtualScheduler sched;
    std::unique_ptr<LiveRecordKeeper> keeper;
    std::unique_ptr<SimpleRecorder> recorder;
    QStringList messages;
    // One second before zero, so that the first sample of seconds() falls on 0 ms.
    qint64 lastMs = -1000;
};

TEST_F(Recording, SilencesBecomeEmptySecondsOnlyFromFiveSecondsOn)
{
    const struct {
        qint64 gapMs;
        int empty;
    } cases[] = {{5000, 4}, {4900, 0}, {4999, 0}, {6000, 5}, {1000, 0}, {12'345, 11}};
    // The recorder fills n = gap / 1000 - 1 seconds in whole numbers, and only when n is above 3.
    // 5000 gives 4 and is filled, 4999 gives 3 and is not, 12,345 gives 11.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.gapMs);
        // clear() drops the samples of the case before without storing them, so the timeline can
        // start again at 0.
        recorder->clear();
        lastMs = -1000;
        seconds(10);
        at(lastMs + c.gapMs, 96, 71);
        EXPECT_EQ(recorder->sampleCount(), 11 + c.empty);
        const auto &r = recorder->record();
        EXPECT_EQ(r.Datacnt, 11 + c.empty);
        // The first ten samples take the places 0 to 9, so the empty seconds begin at 10 and the
        // sample after the gap follows them.
        for (int i = 10; i < 10 + c.empty; ++i)
            EXPECT_TRUE(r.spo2[size_t(i)] == 0 && r.pr[size_t(i)] == 0) << i;
        EXPECT_EQ(r.spo2[size_t(10 + c.empty)], 96);
        EXPECT_EQ(r.End_time, wall(lastMs));
        EXPECT_EQ(r.JH_time, wall(0));
    }
}

TEST_F(Recording, TheFullRecordIsStoredWithOneEmptySampleMoreAsItIs)
{
    at(0, 0, 0); // not valid: recorded as (0, 0)
    // A pulse rate below 30 makes the whole sample invalid, so the 97 is written as 0 too.
    at(1000, 97, 29);
    seconds(10'197);
    ASSERT_EQ(recorder->sampleCount(), 10'199);
    EXPECT_TRUE(rows().isEmpty());
    at(lastMs + 1000, 98, 72); // the 10,200th
    // This sample reaches kFullAt: one empty sample is added, the 10,201 are stored and the buffer
    // is emptied within the same call.
    EXPECT_EQ(recorder->sampleCount(), 0);

    const QList<Row> stored = rows();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].cureNo, 1);
    EXPECT_EQ(stored[0].start, wall(0));
    EXPECT_EQ(stored[0].finish, wall(lastMs)) << "the time of the last sample, not cut to the second";
    EXPECT_EQ(stored[0].fileName, QStringLiteral("1"));
    EXPECT_EQ(stored[0].name, QStringLiteral("Ann Lee"));
    EXPECT_TRUE(stored[0].modeNull && stored[0].intvNull && stored[0].idsNull);

    records::TSpO2RecordFile expected;
    expected.JH_time = wall(0);
    expected.End_time = wall(lastMs);
    expected.speed = 1;
    expected.Datacnt = 10'201;
    // The places 0, 1 and 10,200 are left out: two invalid samples at the start and the empty one
    // added at the end.
    for (int i = 2; i < 10'199; ++i) {
        expected.spo2[size_t(i)] = 95;
        expected.pr[size_t(i)] = 70;
    }
    expected.spo2[10'199] = 98;
    expected.pr[10'199] = 72;
    EXPECT_EQ(file(1), expected.toBytes()) << "(0, 0) for the invalid samples and the one added";

    // The next sample's clock goes on from the last (no new wall-clock
    // start); the next record begins at it, with no empty seconds before it.
    at(lastMs + 6000);
    EXPECT_EQ(recorder->sampleCount(), 1);
    EXPECT_EQ(recorder->record().JH_time, wall(lastMs));
}

// After a full record the next one begins at its own first sample: a pause
// before that sample is no silence inside the next record, so its start, its
// end and its samples agree (one a second from the start on).
TEST_F(Recording, TheRecordAfterAFullOneBeginsAtItsOwnFirstSample)
{
    // Inside a record, 5000 and 9000 ms would add 4 and 8 empty seconds, while 1000 would add
    // none. Here the buffer is empty after the store, so all three must give the same result.
    for (const qint64 pauseMs : {1000, 5000, 9000}) {
        SCOPED_TRACE(pauseMs);
        recorder->clear();
        lastMs = -1000;
        seconds(10'200);
        ASSERT_EQ(recorder->sampleCount(), 0) << "the full record is stored";
        at(lastMs + pauseMs, 91, 66);
        const qint64 firstMs = lastMs;
        // With the first sample this makes 31, just enough for close() to store the record.
        seconds(30, 92, 67);
        recorder->close();

        // The rows of earlier passes stay in the database, so the newest is taken.
        const Row row = rows().last();
        EXPECT_EQ(row.start, wall(firstMs));
        EXPECT_EQ(row.finish, wall(lastMs));
        const auto r =
            records::TSpO2RecordFile::readFrom(reinterpret_cast<const uint8_t *>(file(row.cureNo).constData()));
        EXPECT_EQ(r.JH_time, wall(firstMs));
        EXPECT_EQ(r.End_time, wall(lastMs));
        EXPECT_EQ(r.Datacnt, 31) << "no empty seconds before its start";
        EXPECT_TRUE(r.spo2[0] == 91 && r.pr[0] == 66) << "its first sample is the one at its start";
        EXPECT_TRUE(r.spo2[30] == 92 && r.pr[30] == 67);
    }
}

TEST_F(Recording, AFullRecordReachedByEmptySecondsEndsAtItsLastRealSample)
{
    at(0);
    // With the sample at 0 the record holds 10,190, ten short of full.
    seconds(10'189);
    const qint64 lastReal = lastMs;
    // A gap of 30 seconds asks for 29 empty ones, but the tenth fills the record. It is stored
    // there, the rest of the gap is dropped and this sample goes into the new record.
    at(lastMs + 30'000);
    const QList<Row> stored = rows();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].finish, wall(lastReal));
    const auto r = records::TSpO2RecordFile::readFrom(reinterpret_cast<const uint8_t *>(file(1).constData()));
    // Datacnt is set at real samples, so it still has the value from before the gap.
    EXPECT_EQ(r.Datacnt, 10'190) << "the empty seconds are not counted";
    EXPECT_EQ(recorder->sampleCount(), 1) << "the sample starts the next record";
    EXPECT_EQ(recorder->record().JH_time, wall(lastMs));
}

TEST_F(Recording, ThresholdsAfterSilenceAndAtClose)
{
    const struct {
        bool atClose;
        int samples;
        bool stored;
    } cases[] = {{false, 20, false}, {false, 21, true}, {true, 30, false}, {true, 31, true}};
    int rowsBefore = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.atClose ? "close " : "silence ") << c.samples);
        // The pause adds no empty seconds, because silence() and close() have both emptied the
        // recorder and it has no last sample to measure from.
        lastMs += 60'000;
        seconds(c.samples);
        c.atClose ? recorder->close() : recorder->silence();
        EXPECT_EQ(recorder->sampleCount(), 0);
        const QList<Row> now = rows();
        EXPECT_EQ(now.size(), rowsBefore + (c.stored ? 1 : 0));
        if (c.stored) {
            EXPECT_EQ(records::TSpO2RecordFile::readFrom(
                          reinterpret_cast<const uint8_t *>(file(now.last().cureNo).constData()))
                          .Datacnt,
                      c.samples);
        }
        // Rows add up over the cases, so each case is compared with the count before it.
        rowsBefore = int(now.size());
    }
}

// A full record whose store fails is set aside in a kept file and the next
// record runs on; the next store takes the kept one along, first.
TEST_F(Recording, AFailedStoreSetsTheRecordAsideAndTheNextStoreTakesItAlong)
{
    // The patient folder cannot be made: a file stands in its place.
    const QString folder = records::patientFolder(dataDir(), kPatient);
    // Opening a file for writing does not create missing parent folders.
    QDir().mkpath(dataDir());
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    at(0);
    // With the sample at 0 this is the 10,200th, so the store is tried, and fails, inside this
    // call.
    seconds(10'199);
    EXPECT_EQ(recorder->sampleCount(), 0);
    ASSERT_EQ(messages.size(), 1) << "the user is told the record is kept";
    EXPECT_TRUE(messages[0].contains("kept")) << messages[0].toStdString();
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_EQ(QDir(keeper->recoveryFolder()).entryList({"*.rec"}, QDir::Files).size(), 1);
    seconds(100, 91, 66);
    EXPECT_EQ(recorder->sampleCount(), 100) << "the next record runs on meanwhile";

    // With the blocking file gone the patient folder can be made, so the store at close() can
    // succeed.
    QFile::remove(folder);
    recorder->close();
    const QList<Row> stored = rows();
    ASSERT_EQ(stored.size(), 2);
    // The kept record is stored first and gets number 1, the one being closed gets number 2.
    const auto first = records::TSpO2RecordFile::readFrom(reinterpret_cast<const uint8_t *>(file(1).constData()));
    const auto second = records::TSpO2RecordFile::readFrom(reinterpret_cast<const uint8_t *>(file(2).constData()));
    EXPECT_EQ(first.Datacnt, 10'201);
    EXPECT_EQ(first.JH_time, wall(0));
    EXPECT_EQ(second.Datacnt, 100);
    EXPECT_EQ(second.spo2[0], 91);
    EXPECT_TRUE(QDir(keeper->recoveryFolder()).entryList(QDir::Files).isEmpty());
}

TEST_F(Recording, WithoutAPatientNothingIsRecorded)
{
    keeper->open({});
    recorder = std::make_unique<SimpleRecorder>(*keeper, 0);
    at(0);
    // More samples than a full record holds, so the store at kFullAt would have been reached if
    // they were counted.
    seconds(10'300);
    recorder->close();
    EXPECT_EQ(recorder->sampleCount(), 0);
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(records::patientFolder(dataDir(), 0)));
}

} // namespace
} // namespace tl::live::simple
