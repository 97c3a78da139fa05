// Randomized answer timing in virtual time: every send of every command
// gets its own delay, answers come split, repeated by the line, with noise
// between them, or not at all; a second device handles one command at a
// time and lets its answers queue behind a resend at 38,400 baud. Whatever
// the timing, every record listed and read holds exactly its own start time
// and samples, or the run fails with its message.

#include "downloadharness.h"

#include <gtest/gtest.h>

#include <random>

using namespace tl;
using namespace tl::download;
using namespace tl::download::test;

namespace {

enum class DeviceKind {
    PerSendDelays, // each send answered after its own delay, in turn
    OneAtATime,    // each answer prepared after the previous one, on a 38,400 baud wire
};

struct Scenario {
    QList<DateTimeParts> starts;
};

// Records of one seed: their number, widths, lengths and times.
Scenario seedRecords(sim::OximeterModel &device, std::mt19937 &rng)
{
    Scenario s;
    const int count = 1 + int(rng() % 4);
    for (int i = 0; i < count; ++i) {
        const DateTimeParts start = at(2020 + int(rng() % 6), 1 + int(rng() % 12), 1 + int(rng() % 28), int(rng() % 24),
                                       int(rng() % 60), int(rng() % 60));
        const int width = rng() % 3 == 0 ? 3 : 2;
        const int samples = 1 + int(rng() % (rng() % 5 == 0 ? 3000 : 200));
        auto record =
            sim::SimRecord::generate(uint32_t(rng()), start, samples, width, 1 + int(rng() % 3), 1 + int(rng() % 4));
        if (rng() % 8 == 0) {
            // A byte count that is no multiple of the width.
            record.data.append(char(0x60));
            ++record.byteCount;
        }
        device.records.append(record);
        s.starts << start;
    }
    return s;
}

// Mostly prompt, sometimes slow, now and then past a give-up: 0 to 10 s.
int drawDelay(std::mt19937 &rng)
{
    const int pick = int(rng() % 100);
    if (pick < 80)
        return int(rng() % 120);
    if (pick < 92)
        return 120 + int(rng() % 1400);
    return 1500 + int(rng() % 8501);
}

QByteArray drawGarbage(std::mt19937 &rng)
{
    QByteArray g;
    if (rng() % 4 != 0)
        return g;
    const int n = 1 + int(rng() % 8);
    for (int i = 0; i < n; ++i)
        g.append(char(rng() % 5 == 0 ? 0x55 : rng() % 256));
    return g;
}

void planAnswers(sim::OximeterModel &device, DeviceKind kind, std::shared_ptr<std::mt19937> rng)
{
    device.plan = [kind, rng](const QByteArray &) {
        sim::AnswerPlan p;
        std::mt19937 &r = *rng;
        p.silent = r() % 40 == 0;
        p.garbageBefore = drawGarbage(r);
        if (kind == DeviceKind::PerSendDelays) {
            p.delayMs = drawDelay(r);
            if (r() % 3 == 0) {
                p.pieceSize = 1 + int(r() % 40);
                p.pieceMs = int(r() % 30);
            }
            if (r() % 10 == 0)
                p.copyLagMs = int(r() % 80);
        } else {
            // Preparation, then the bytes at 38,400 baud (about 3.8 bytes a
            // millisecond) in pieces of 64.
            p.afterPrevious = true;
            p.delayMs = r() % 6 == 0 ? 500 + int(r() % 4500) : int(r() % 150);
            p.pieceSize = 64;
            p.pieceMs = 17;
        }
        return p;
    };
}

struct TimingOutcome {
    bool listed = false;
    bool read = false;
    QStringList messages;
};

// Lists and reads every record; any failure ends the run.
TimingOutcome runOnce(Harness &h)
{
    auto until = [&h](const std::function<bool()> &done, qint64 limitMs) {
        const qint64 end = h.scheduler.nowMs() + limitMs;
        while (!done() && h.scheduler.nowMs() < end)
            h.scheduler.advance(20);
    };
    TimingOutcome o;
    h.engine->startSearch();
    until([&] { return h.observer.listed || !h.observer.messages.isEmpty(); }, 180'000);
    o.listed = h.observer.listed && h.observer.messages.isEmpty();
    if (o.listed) {
        QList<int> numbers;
        for (const auto &row : h.observer.rows)
            numbers << row.recordNo;
        h.engine->readRecords(numbers);
        until([&] { return h.observer.readDone != 0 || !h.observer.messages.isEmpty(); }, 600'000);
    }
    // Whatever is still on its way arrives; nothing may change a record
    // after it was read.
    h.scheduler.advance(30'000);
    o.read = h.observer.readDone == 1;
    o.messages = h.observer.messageTexts();
    return o;
}

// Listed rows and read records, each against the device's own record.
::testing::AssertionResult recordsHoldTheirOwnData(Harness &h, const Scenario &s, const TimingOutcome &o)
{
    const RecordSlots &held = h.engine->recordSlots();
    for (const auto &row : h.observer.rows) {
        const int k = row.recordNo;
        if (k < 1 || k > s.starts.size())
            return ::testing::AssertionFailure() << "row for record " << k << " the device does not have";
        const sim::SimRecord &record = h.device.records[k - 1];
        if (held.header(k).JH_time != encodeDateTime(s.starts[k - 1]))
            return ::testing::AssertionFailure() << "record " << k << " listed under another start time";
        if (held.header(k).Datacnt != qMin(record.byteCount / record.sampleWidth(), 10240))
            return ::testing::AssertionFailure() << "record " << k << " listed with another sample count";
    }
    if (o.listed) {
        QList<int> numbers;
        for (const auto &row : h.observer.rows)
            numbers << row.recordNo;
        QList<int> all;
        for (int k = 1; k <= s.starts.size(); ++k)
            all << k;
        if (numbers != all)
            return ::testing::AssertionFailure() << "listing ended without every record exactly once";
    }
    if (o.read) {
        if (!o.messages.isEmpty())
            return ::testing::AssertionFailure() << "read with a message: " << o.messages.join(',').toStdString();
        for (int k = 1; k <= s.starts.size(); ++k) {
            const auto mine = slotMatches(held, k, h.device.records[k - 1]);
            if (!mine)
                return mine;
            if (held.find(k)->JH_time != encodeDateTime(s.starts[k - 1]))
                return ::testing::AssertionFailure() << "record " << k << " read under another start time";
        }
    } else if (!o.messages.isEmpty()) {
        const QString first = o.messages.first();
        if (first != QStringLiteral("comErr") && first != QStringLiteral("failConn"))
            return ::testing::AssertionFailure() << "failed with " << first.toStdString();
    } else if (h.observer.answered && h.observer.readDone == 0 && o.listed) {
        return ::testing::AssertionFailure() << "read neither ended nor failed";
    }
    return ::testing::AssertionSuccess();
}

struct Tally {
    int read = 0, failed = 0, searching = 0;
};

void runSeeds(DeviceKind kind, uint32_t first, uint32_t count, Tally &tally)
{
    for (uint32_t seed = first; seed < first + count; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        auto rng = std::make_shared<std::mt19937>(seed);
        Harness h;
        const Scenario s = seedRecords(h.device, *rng);
        planAnswers(h.device, kind, rng);
        const TimingOutcome o = runOnce(h);
        ASSERT_TRUE(recordsHoldTheirOwnData(h, s, o));
        if (o.read)
            ++tally.read;
        else if (!o.messages.isEmpty())
            ++tally.failed;
        else
            ++tally.searching;
    }
}

} // namespace

TEST(DownloadTiming, EachSendItsOwnDelayNeverStoresAnotherRecordsData)
{
    Tally tally;
    runSeeds(DeviceKind::PerSendDelays, 1, 1000, tally);
    // The seeds reach every outcome, so the assertions above were met by
    // successful reads too.
    EXPECT_GT(tally.read, 100);
    EXPECT_GT(tally.failed, 100);
    std::cout << "read " << tally.read << ", failed " << tally.failed << ", still searching " << tally.searching
              << '\n';
}

TEST(DownloadTiming, OneCommandAtATimeAt38400NeverStoresAnotherRecordsData)
{
    Tally tally;
    runSeeds(DeviceKind::OneAtATime, 1, 1000, tally);
    EXPECT_GT(tally.read, 100);
    std::cout << "read " << tally.read << ", failed " << tally.failed << ", still searching " << tally.searching
              << '\n';
}

// ------------------------------------------------------------ fixed cases

namespace {

// The n-th send (0-based) of one command, answered as the case says; every
// other send is answered at once.
using SendPlan = std::function<sim::AnswerPlan(const QByteArray &command, int nth)>;

struct FixedCase {
    const char *name;
    SendPlan plan;
    bool reads; // every record read; otherwise the run fails with comErr
};

bool isCommand(const QByteArray &command, uint8_t code, int record = -1)
{
    if (uint8_t(command[2]) != code)
        return false;
    return record < 0 || (uint8_t(command[3]) * 256 + uint8_t(command[4])) == record;
}

class FixedTimings : public ::testing::TestWithParam<FixedCase>
{
};

} // namespace

TEST_P(FixedTimings, EveryRecordHoldsItsOwnDataOrTheRunFails)
{
    const FixedCase c = GetParam();
    Harness h;
    Scenario s;
    const QList<DateTimeParts> starts = {at(2024, 3, 1, 22, 0, 0), at(2024, 3, 2, 23, 15, 30), at(2024, 3, 4, 1, 2, 3)};
    const int widths[] = {2, 3, 2};
    for (int i = 0; i < 3; ++i) {
        h.device.records.append(sim::SimRecord::generate(uint32_t(40 + i), starts[i], 30 + 7 * i, widths[i]));
        s.starts << starts[i];
    }
    auto counts = std::make_shared<QHash<QByteArray, int>>();
    h.device.plan = [plan = c.plan, counts](const QByteArray &command) { return plan(command, (*counts)[command]++); };
    const TimingOutcome o = runOnce(h);
    EXPECT_TRUE(recordsHoldTheirOwnData(h, s, o));
    EXPECT_EQ(o.read, c.reads) << o.messages.join(',').toStdString();
    if (!c.reads) {
        EXPECT_EQ(o.messages.value(0), QStringLiteral("comErr"));
    }
}

namespace {

sim::AnswerPlan delayed(int ms)
{
    sim::AnswerPlan p;
    p.delayMs = ms;
    return p;
}

// clang-format off
const FixedCase kFixedCases[] = {
    // The first header answer after the resend went out, its duplicate
    // 800 ms after the resend: record 2 keeps its own time.
    {"header_duplicate_straggles", [](const QByteArray &cmd, int nth) {
        if (isCommand(cmd, 0x03, 1))
            return delayed(nth == 0 ? 500 : 800);
        return delayed(0);
    }, true},
    // Data of record 1 at 4.5 s, the resend's answer 4.9 s after it.
    {"data_duplicate_straggles", [](const QByteArray &cmd, int nth) {
        if (isCommand(cmd, 0x04, 1))
            return delayed(nth == 0 ? 4500 : 4900);
        return delayed(0);
    }, true},
    // An answer the line repeats 60 ms after a single send.
    {"data_repeated_after_one_send", [](const QByteArray &cmd, int) {
        sim::AnswerPlan p;
        if (isCommand(cmd, 0x04))
            p.copyLagMs = 60;
        return p;
    }, true},
    {"header_repeated_after_one_send", [](const QByteArray &cmd, int) {
        sim::AnswerPlan p;
        if (isCommand(cmd, 0x03))
            p.copyLagMs = 60;
        return p;
    }, true},
    // A half-duplex adapter echoes every command before the answer.
    {"commands_echoed", [](const QByteArray &cmd, int) {
        sim::AnswerPlan p;
        p.garbageBefore = cmd;
        return p;
    }, true},
    // The lead of a cut-off answer before each data answer.
    {"stray_lead_before_data", [](const QByteArray &cmd, int) {
        sim::AnswerPlan p;
        if (isCommand(cmd, 0x04))
            p.garbageBefore = QByteArray::fromHex("55aa04");
        return p;
    }, true},
    // Record 2's answer one byte short, then one more byte: never taken.
    {"short_data_answer_and_a_byte", [](const QByteArray &cmd, int) {
        sim::AnswerPlan p;
        if (isCommand(cmd, 0x04, 2))
            p.reshape = [](const QByteArray &a) { return a.left(a.size() - 5) + a.right(4) + QByteArray(1, '\x00'); };
        return p;
    }, false},
};
// clang-format on

} // namespace

INSTANTIATE_TEST_SUITE_P(DownloadTiming, FixedTimings, ::testing::ValuesIn(kFixedCases),
                         [](const auto &testInfo) { return std::string(testInfo.param.name); });
