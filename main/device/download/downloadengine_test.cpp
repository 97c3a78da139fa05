/*
 * Runs the engine against a simulated device on a simulated clock, and checks what the observer
 * was told, what was sent and what the slots hold. A test seeds the device's records, sets faults
 * such as silence, delays, splits or duplicates, lists and reads through the harness, and compares
 * the slots with the records they came from. Time moves only as the scheduler is advanced, so
 * resends and give-ups can be checked to the exact tick. Two parameterised suites repeat this
 * pattern, one for the ticks of the request timers and one for late or doubled answers. A fault
 * has to be set before the request it is meant to hit.
 */
#include "downloadharness.h"

#include <gtest/gtest.h>

using namespace tl;
using namespace tl::download;
using namespace tl::download::test;

namespace {

// Three records: two-byte, three-byte, and two-byte again, so a width kept
// for the whole run instead of per record would show.
void seedMixed(sim::OximeterModel &device)
{
    // The last four arguments are the number of samples, the bytes per sample, the mode bits and
    // the seconds between samples. The records therefore hold 24, 27 and 20 bytes of data.
    device.records = {
        sim::SimRecord::generate(11, at(2024, 3, 1, 22, 0, 0), 12, 2, 1, 2),
        sim::SimRecord::generate(12, at(2024, 3, 2, 23, 15, 30), 9, 3, 2, 4),
        sim::SimRecord::generate(13, at(2024, 3, 4, 1, 2, 3), 10, 2, 3, 1),
    };
}

} // namespace

TEST(DownloadRun, ProbesCountsListsAndReadsEveryRecordOfMixedWidths)
{
    Harness h;
    seedMixed(h.device);
    ASSERT_TRUE(h.listAll());

    // connect, clock probe, connect, delete probe, connect, count, headers.
    QList<uint8_t> order;
    // Connects are sent in bursts and headers are asked for once per record, so runs of the same
    // code are folded into one entry. The code is the third byte of a command, after two lead
    // bytes, as in 55 aa fa for setting the clock.
    for (const QByteArray &c : h.device.commands) {
        const uint8_t code = uint8_t(c[2]);
        if (order.isEmpty() || order.last() != code)
            order << code;
    }
    EXPECT_EQ(order, (QList<uint8_t>{0x01, 0xF9, 0x01, 0xFC, 0x01, 0x02, 0x03}));
    // The clock and erase reports come from single-shot timers of 500 ms, which may still be
    // running when the listing ends.
    h.scheduler.advance(500);
    EXPECT_TRUE(h.observer.clockVisible);
    EXPECT_TRUE(h.observer.deleteVisible);
    EXPECT_EQ(h.observer.clockText, QStringLiteral("2024/05/17 22:30:05"));
    EXPECT_EQ(h.observer.answeredPorts.value(0), qMakePair(3, qint32(38400)));

    ASSERT_EQ(h.observer.rows.size(), 3);
    // Record 2 is the only one with three-byte samples, so a wrong width would show in its end
    // time: 27 bytes at width 2 would count as 13 samples and end 48 s after the start.
    const auto &row = h.observer.rows[1];
    EXPECT_EQ(row.recordNo, 2);
    EXPECT_EQ(row.startText, QStringLiteral("2024/03/02 23:15:30"));
    // 9 samples, 4 s apart: the end is 32 s after the start.
    EXPECT_EQ(row.endText, QStringLiteral("2024/03/02 23:16:02"));
    EXPECT_EQ(row.modeText, QStringLiteral("Continuous"));
    EXPECT_EQ(row.speedText, QStringLiteral("4 sec"));

    ASSERT_TRUE(h.readAll());
    EXPECT_EQ(h.observer.readDone, 1);
    // Slots are numbered from 1, the device's list from 0.
    for (int k = 1; k <= 3; ++k)
        EXPECT_TRUE(slotMatches(h.engine->recordSlots(), k, h.device.records[k - 1]));
    EXPECT_EQ(h.engine->recordSlots().allocatedCount(), 3);
    EXPECT_FALSE(h.engine->run().LinkError);
    EXPECT_TRUE(h.observer.messages.isEmpty());
}

// Every answer cut at one offset, for every offset up to the longest answer,
// and every answer in single bytes: the records arrive byte-identical.
TEST(DownloadRun, AnswersSplitAtEveryByteBoundaryAreReassembled)
{
    int longest = 0;
    {
        Harness probe;
        seedMixed(probe.device);
        // An answer carries 7 bytes besides its samples. The longest is 27 + 7 = 34 bytes, so the
        // loop below runs from 0 to 34.
        for (const auto &r : probe.device.records)
            longest = qMax(longest, int(r.data.size()) + 7);
    }
    for (int offset = 0; offset <= longest; ++offset) {
        SCOPED_TRACE(offset == 0 ? std::string("single bytes") : "split at " + std::to_string(offset));
        Harness h;
        seedMixed(h.device);
        // A split at 0 would divide nothing, so this value stands for the run in single bytes.
        if (offset == 0)
            h.device.faults.chunkSize = 1;
        else
            h.device.faults.splitOffsets = {offset};
        // The gap puts the pieces into separate deliveries, so the engine has to hold a partial
        // answer. Even in single bytes the longest answer takes only about 34 x 3 = 102 ms, far
        // below the 4 s after which data is asked for again.
        h.device.faults.chunkDelayMs = 3;
        ASSERT_TRUE(h.listAll());
        ASSERT_EQ(h.observer.rows.size(), 3);
        ASSERT_TRUE(h.readAll());
        for (int k = 1; k <= 3; ++k)
            EXPECT_TRUE(slotMatches(h.engine->recordSlots(), k, h.device.records[k - 1]));
        EXPECT_TRUE(h.observer.messages.isEmpty());
    }
}

TEST(DownloadRun, NoiseLateAnswersAndOversizedBurstsDoNotCorruptRecords)
{
    Harness h;
    seedMixed(h.device);
    h.device.faults.noiseFirst = QByteArray::fromHex("55aa0355aa0212");
    ASSERT_TRUE(h.listAll());
    // The first data answer is held back until the resend and arrives
    // together with the answer to the resend, after a 3,500-byte burst: the
    // duplicate is not taken for the next record.
    h.device.faults.burst = QByteArray(3500, '\x55');
    h.device.faults.lateRequests = 1;
    ASSERT_TRUE(h.readAll());
    EXPECT_EQ(h.observer.readDone, 1);
    EXPECT_EQ(h.commandTimes(0x04).size(), 4); // record 1 twice
    for (int k = 1; k <= 3; ++k)
        EXPECT_TRUE(slotMatches(h.engine->recordSlots(), k, h.device.records[k - 1]));
}

TEST(DownloadRun, DeviceWithoutRecordsTellsOnceAndShowsThePanelASecondLater)
{
    Harness h;
    // listAll also succeeds when the count is 0, although no header is ever asked for.
    ASSERT_TRUE(h.listAll());
    EXPECT_TRUE(h.observer.noRecordsSeen);
    EXPECT_EQ(h.observer.messageTexts(), QStringList{QStringLiteral("noData")});
    const qint64 shownAt = h.observer.messages[0].atMs;
    h.scheduler.advance(2000);
    // The message is queued and Timer_noDataVi is started in the same handler, so the panel is due
    // exactly one interval of 1,000 ms later.
    EXPECT_EQ(h.observer.noDataPanelAtMs, shownAt + 1000);
    EXPECT_TRUE(h.observer.rows.isEmpty());

    // Reading the clock reconnects and counts again: no second message.
    h.engine->readClock();
    h.scheduler.advance(3000);
    EXPECT_EQ(h.observer.messageTexts(), QStringList{QStringLiteral("noData")});
}

TEST(DownloadRun, HeaderEdgeCases)
{
    Harness h;
    auto odd = sim::SimRecord::generate(21, at(2024, 1, 2, 3, 4, 5), 1, 2, 0, 6);  // mode bits 0
    auto high = sim::SimRecord::generate(22, at(2024, 1, 2, 3, 4, 5), 4, 2, 7, 1); // mode bits 7
    auto invalid = sim::SimRecord::generate(23, at(2024, 1, 2, 3, 4, 5), 4, 2, 1, 1);
    // These bytes come back digit for digit in the error text, 1A as the year 201A and 25 as the
    // hour. The record is still listed, marked as invalid and with a start time of 0.
    invalid.dateBytes = {0x1A, 0x02, 0x30, 0x25, 0x00, 0x00};
    auto refused = sim::SimRecord::generate(24, at(2024, 1, 2, 3, 4, 5), 4, 2, 1, 1);
    auto empty = sim::SimRecord::generate(25, at(2024, 1, 2, 3, 4, 5), 0, 3, 1, 1);
    auto oddBytes = sim::SimRecord::generate(26, at(2024, 1, 2, 3, 4, 5), 3, 2, 1, 1);
    oddBytes.data.append('\x60');
    oddBytes.byteCount = 7; // three samples and a stray byte
    h.device.records = {odd, high, invalid, refused, empty, oddBytes};
    // Record numbers start at 1, so this refuses the header of the fourth record.
    h.device.faults.nakHeaders = {4};
    ASSERT_TRUE(h.listAll());

    // Six records less the refused one: a Nak costs its own row and does not end the listing.
    ASSERT_EQ(h.observer.rows.size(), 5);
    EXPECT_EQ(h.observer.rows[0].modeText, QStringLiteral("Spot"));
    EXPECT_EQ(h.observer.rows[1].modeText, QStringLiteral("Spot"));
    // One sample: the end is the start.
    EXPECT_EQ(h.observer.rows[0].endText, h.observer.rows[0].startText);
    EXPECT_EQ(h.observer.rows[2].startText, QStringLiteral("Error:201A-02-30 25:00:00"));
    EXPECT_FALSE(h.observer.rows[2].dateValid);
    EXPECT_EQ(h.engine->recordSlots().header(3).JH_time, 0.0);
    EXPECT_EQ(h.observer.rows[3].recordNo, 5); // record 4 was refused
    EXPECT_EQ(h.engine->recordSlots().header(5).Datacnt, 0);
    EXPECT_EQ(h.engine->recordSlots().header(6).Datacnt, 3);

    ASSERT_TRUE(h.readAll());
    EXPECT_EQ(h.observer.readDone, 1);
    EXPECT_TRUE(slotMatches(h.engine->recordSlots(), 6, oddBytes));
}

TEST(DownloadRun, LargeRecordsAreReadWholeAndClampedToTheRecordSize)
{
    Harness h;
    // 3-byte samples filling 30,000 bytes (more than the old 20,480-byte
    // buffer), and 12,000 two-byte samples (more than a record holds).
    h.device.records = {sim::SimRecord::generate(31, at(2024, 6, 1, 0, 0, 0), 10000, 3, 1, 1),
                        sim::SimRecord::generate(32, at(2024, 6, 2, 0, 0, 0), 12000, 2, 1, 1)};
    h.device.faults.chunkSize = 1000; // as a port hands them over
    ASSERT_TRUE(h.listAll());
    ASSERT_TRUE(h.readAll());
    EXPECT_EQ(h.observer.readDone, 1);
    EXPECT_TRUE(slotMatches(h.engine->recordSlots(), 1, h.device.records[0]));
    EXPECT_TRUE(slotMatches(h.engine->recordSlots(), 2, h.device.records[1]));
    // Of the 12,000 samples sent, the slot keeps 10,240. The whole answer must still be consumed
    // for the read to finish.
    EXPECT_EQ(h.engine->recordSlots().find(2)->Datacnt, 10240);
}

TEST(DownloadRun, MoreRecordsThanSlotsReadsTheFirst3000AndSaysSoOnce)
{
    Harness h;
    // One record more than there are slots, each with a single sample.
    for (int i = 0; i < 3001; ++i)
        h.device.records.append(sim::SimRecord::generate(uint32_t(i), at(2024, 1, 1, 0, 0, 0), 1, 2, 1, 1));
    ASSERT_TRUE(h.listAll());
    EXPECT_EQ(h.observer.rows.size(), 3000);
    EXPECT_EQ(h.observer.messageTexts(), QStringList{QStringLiteral("recordLimit 3001")});
    EXPECT_EQ(h.engine->run().DeviceRecordCount, 3000);
    // A header request carries the record number with the high byte first: 0x0bb9 is 11 x 256 +
    // 185 = 3,001. The cap on DeviceRecordCount has to keep that request from being sent.
    for (const QByteArray &c : h.device.commands)
        ASSERT_NE(c, QByteArray::fromHex("55aa030bb9")) << "record 3001 asked for";
}

TEST(DownloadRun, ClockSettingAndErasing)
{
    Harness h;
    seedMixed(h.device);
    ASSERT_TRUE(h.listAll());

    // The date is taken from the first value and the time of day from the second. 1899-12-30 is
    // day zero of TDateTime, so the second value holds the bare time 04:05:06.
    h.engine->setClock(encodeDateTime(2025, 2, 3), encodeDateTime(1899, 12, 30, 4, 5, 6));
    ASSERT_TRUE(h.runUntil([&] { return h.observer.clockWasSet; }));
    EXPECT_EQ(h.device.clock.year, 2025);
    EXPECT_EQ(h.device.clock.day, 3);
    EXPECT_EQ(h.device.clock.second, 6);
    // The window says so; the engine shows no box of its own.
    EXPECT_TRUE(h.observer.messages.isEmpty());
    // The date goes out in plain binary with the year counted from 2000: 25 is 0x19, followed by
    // month 02 and day 03.
    EXPECT_TRUE(h.device.commands.contains(QByteArray::fromHex("55aafa190203")));

    h.engine->eraseDevice();
    ASSERT_TRUE(h.runUntil([&] { return h.observer.erased; }));
    // Looks at the device itself, so a success reported to the observer without an actual erase
    // would fail here.
    EXPECT_TRUE(h.device.records.isEmpty());
    EXPECT_TRUE(h.observer.messages.isEmpty());
}

TEST(DownloadRun, DeviceWithoutClockOrErasingHidesBothButtons)
{
    Harness h;
    seedMixed(h.device);
    h.device.hasClock = false;
    h.device.allowsDelete = false;
    ASSERT_TRUE(h.listAll());
    h.scheduler.advance(1000);
    EXPECT_FALSE(h.observer.clockVisible);
    EXPECT_FALSE(h.observer.deleteVisible);
    // A missing feature does not stop the run: the count and the headers still follow the probes.
    EXPECT_EQ(h.observer.rows.size(), 3);
}

// ---------------------------------------------------------------- timers

struct TimerCase {
    const char *name;
    uint8_t code;   // the request that goes unanswered
    int interval;   // ms per tick
    int resendTick; // 0 = no resend
    int giveUpTick; // the tick that gives up
    // Only dataGaveUp queues closeRequested, so this holds for the data case alone.
    bool closes;    // the download window closes
};

// Takes the three requests of a run that end in comErr when nothing answers them. The figures of
// the cases repeat rows of the engine's timer table, so a change there has to be made here as
// well.
class RequestTimers : public ::testing::TestWithParam<TimerCase>
{
};

TEST_P(RequestTimers, ResendAndGiveUpAtTheirTicks)
{
    const TimerCase c = GetParam();
    Harness h;
    seedMixed(h.device);
    // The device must fall silent only after the steps that lead up to the request under test, or
    // the run would fail earlier. For the count and the headers, the wait ends when their timer is
    // running, before its first tick sends anything.
    if (c.code == 0x02) {
        // Silent from the count request on.
        h.engine->startSearch();
        ASSERT_TRUE(h.runUntil([&] { return h.engine->isTimerActive(DownloadTimers::Timer_RcdCount); }));
        h.device.faults.silentRequests = 1000;
    } else if (c.code == 0x03) {
        h.engine->startSearch();
        ASSERT_TRUE(h.runUntil([&] { return h.engine->isTimerActive(DownloadTimers::Timer_RT); }));
        h.device.faults.silentRequests = 1000;
    } else {
        // readRecords refuses until all headers are in, so the silence can begin only after the
        // listing.
        ASSERT_TRUE(h.listAll());
        h.device.faults.silentRequests = 1000;
        h.engine->readRecords({2});
    }
    ASSERT_TRUE(h.runUntil([&] { return !h.observer.messages.isEmpty(); }));
    const QList<qint64> sent = h.commandTimes(c.code);
    ASSERT_FALSE(sent.isEmpty());
    const qint64 first = sent.first();
    // One send, and a second one only where the row has a resend tick.
    ASSERT_EQ(sent.size(), c.resendTick ? 2 : 1);
    if (c.resendTick) {
        // 8 x 60 = 480 ms for a header and 4 x 1,000 = 4,000 ms for data.
        EXPECT_EQ(sent[1] - first, qint64(c.resendTick) * c.interval);
    }
    EXPECT_EQ(h.observer.messages[0].text, QStringLiteral("comErr"));
    // Measured from the first send, since a resend does not restart the count: 3,570 ms for the
    // count, 4,860 ms for a header and 11,000 ms for data.
    EXPECT_EQ(h.observer.messages[0].atMs - first, qint64(c.giveUpTick) * c.interval);
    EXPECT_EQ(h.observer.closeAsked, c.closes);
    // Longer than the longest wait of 11 s, so a timer left running would show up as another send.
    h.scheduler.advance(20'000);
    EXPECT_EQ(h.commandTimes(c.code).size(), sent.size()) << "asked again after giving up";
}

INSTANTIATE_TEST_SUITE_P(DownloadTimers, RequestTimers,
                         ::testing::Values(TimerCase{"count", 0x02, 70, 0, 51, false},
                                           TimerCase{"header", 0x03, 60, 8, 81, false},
                                           TimerCase{"data", 0x04, 1000, 4, 11, true}),
                         [](const auto &testInfo) { return std::string(testInfo.param.name); });

TEST(DownloadTimers, DataStillArrivingIsNotResent)
{
    Harness h;
    // 20,000 bytes in pieces of 2,000 every 900 ms: about 9 s in all.
    h.device.records = {sim::SimRecord::generate(41, at(2024, 6, 1, 0, 0, 0), 10000, 2, 1, 1)};
    ASSERT_TRUE(h.listAll());
    // Set after the listing, so only the data answer is slowed. A piece comes every 900 ms and a
    // tick every 1,000 ms, so a tick during the transfer finds new bytes and does not count. Were
    // such ticks counted, the fourth would send the request again after 4 s, in the middle of the
    // answer.
    h.device.faults.chunkSize = 2000;
    h.device.faults.chunkDelayMs = 900;
    ASSERT_TRUE(h.readAll());
    EXPECT_EQ(h.observer.readDone, 1);
    EXPECT_EQ(h.commandTimes(0x04).size(), 1);
    EXPECT_TRUE(slotMatches(h.engine->recordSlots(), 1, h.device.records[0]));
}

TEST(DownloadTimers, RefusedCountEndsInTheCountTimeOut)
{
    Harness h;
    seedMixed(h.device);
    h.device.faults.refuseCount = true;
    h.engine->startSearch();
    ASSERT_TRUE(h.runUntil([&] { return !h.observer.messages.isEmpty(); }));
    EXPECT_EQ(h.observer.messageTexts(), QStringList{QStringLiteral("comErr")});
    // Set by the refusal itself. countGaveUp does not touch this flag, so it tells a refused count
    // from a device that stayed silent.
    EXPECT_TRUE(h.engine->run().LinkError);
    EXPECT_TRUE(h.observer.rows.isEmpty());
}

TEST(DownloadTimers, SearchWithoutPortsGivesUpAfterTenTicks)
{
    Harness h(false);
    h.engine->startSearch();
    // startSearch begins the first round itself, before any tick.
    EXPECT_EQ(h.engine->search().SearchRounds, 1);
    h.scheduler.advance(10'000);
    // Six seconds pass after the give-up without a second message, because searchGaveUp stops the
    // search timer.
    ASSERT_EQ(h.observer.messages.size(), 1);
    EXPECT_EQ(h.observer.messages[0].text, QStringLiteral("failConn"));
    // Ten ticks of 400 ms, with the clock at 0 when the search starts.
    EXPECT_EQ(h.observer.messages[0].atMs, 4000);
}

// ------------------------------------------------------------ late answers

namespace {

enum class Outcome {
    Reads,    // every record read
    Fails,    // comErr or failConn
    Searches, // the search goes on (the device-type window's time-out ends it)
};

struct LateCase {
    const char *name;
    uint8_t code; // the command whose answers come late or twice
    // Not used when `duplicate` is set: a case tests one fault or the other.
    int delayMs;
    bool duplicate; // every answer to it comes twice in one delivery
    Outcome outcome;
};

// What the run ends with: the rows it listed and the records it read, or
// the message it failed with.
struct RunResult {
    QList<RecordListRow> rows;
    // 1 after a completed read, -1 after a failed one, 0 while none has ended.
    int readDone = 0;
    QStringList messages;
};

// Waits for a finished listing or a message, and reads only if the listing came without one. A run
// that is still searching leaves the first wait at its limit of 120 s and returns neither rows nor
// messages, which the test below takes as Searches.
RunResult runWithFaults(Harness &h)
{
    RunResult r;
    h.engine->startSearch();
    h.runUntil([&] { return h.observer.listed || !h.observer.messages.isEmpty(); }, 120'000);
    r.rows = h.observer.rows;
    if (h.observer.listed && h.observer.messages.isEmpty()) {
        h.readAll();
        h.runUntil([&] { return h.observer.readDone != 0 || !h.observer.messages.isEmpty(); }, 120'000);
    }
    // Whatever is still on its way arrives; nothing may change a record
    // after its read.
    h.scheduler.advance(30'000);
    // Taken after the extra 30 s, which outlast the longest delay of 10 s, so a failure that shows
    // up late is not missed.
    r.readDone = h.observer.readDone;
    r.messages = h.observer.messageTexts();
    return r;
}

// Compares the number and the texts a row displays, not each of its fields; dateValid, for one, is
// left out.
bool sameRows(const QList<RecordListRow> &a, const QList<RecordListRow> &b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        if (a[i].recordNo != b[i].recordNo || a[i].startText != b[i].startText || a[i].endText != b[i].endText
            || a[i].modeText != b[i].modeText || a[i].speedText != b[i].speedText)
            return false;
    }
    return true;
}

// Many outcomes follow from the give-up times. A header waits 4,860 ms, so an answer after 4,500
// ms is read and one after 6,000 ms fails. A count waits 3,570 ms, so 1,000 ms passes and 4,500 ms
// fails. Data waits 11,000 ms, so even 10,000 ms is read, after a resend at 4,000 ms. A change to
// the engine's timer table can therefore turn cases over.
class LateAnswers : public ::testing::TestWithParam<LateCase>
{
};

} // namespace

// Answers at 0, 0.5, 1, 4.5, 6 and 10 s and twice in one delivery, for each
// request of the run: every record read holds exactly its own samples, or
// the run fails with its message; never a success with wrong data.
TEST_P(LateAnswers, EveryRecordHoldsItsOwnSamplesOrTheRunFails)
{
    const LateCase c = GetParam();
    // A run without faults supplies the rows to compare with.
    Harness clean;
    seedMixed(clean.device);
    const RunResult expected = runWithFaults(clean);
    ASSERT_EQ(expected.readDone, 1);

    Harness h;
    seedMixed(h.device);
    if (c.duplicate)
        h.device.faults.duplicateCodes.insert(c.code);
    else
        h.device.faults.delayByCode.insert(c.code, c.delayMs);
    const RunResult r = runWithFaults(h);

    // Rows are compared only after a finished listing; a run that gave up halfway rightly has
    // fewer of them.
    if (!r.rows.isEmpty() && h.observer.listed) {
        EXPECT_TRUE(sameRows(r.rows, expected.rows)) << "a header listed under another record";
    }
    // Fails is the starting value, and the last branch demands evidence for it: a message of the
    // expected kind and a link state other than Working.
    Outcome seen = Outcome::Fails;
    if (r.readDone == 1) {
        seen = Outcome::Reads;
        EXPECT_TRUE(r.messages.isEmpty()) << r.messages.join(',').toStdString();
        for (int k = 1; k <= 3; ++k)
            EXPECT_TRUE(slotMatches(h.engine->recordSlots(), k, h.device.records[k - 1]));
        // Each record is reported once and in order. A duplicate taken for the next answer would
        // add a number or shift the list.
        EXPECT_EQ(h.observer.recordsRead, (QList<int>{1, 2, 3}));
    } else if (r.messages.isEmpty() && !h.observer.answered) {
        // No Ack was accepted and nothing was reported, so the search must still be going on,
        // without any rows.
        seen = Outcome::Searches;
        EXPECT_TRUE(r.rows.isEmpty());
        EXPECT_EQ(h.observer.link, LinkState::Searching);
    } else {
        ASSERT_FALSE(r.messages.isEmpty()) << "failed without a message";
        EXPECT_TRUE(r.messages.first() == QStringLiteral("comErr") || r.messages.first() == QStringLiteral("failConn"))
            << r.messages.first().toStdString();
        EXPECT_NE(h.observer.link, LinkState::Working) << "busy cursor left up";
    }
    EXPECT_EQ(seen, c.outcome) << "read " << r.readDone << " messages " << r.messages.join(',').toStdString();
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(DownloadRun, LateAnswers, ::testing::Values(
    LateCase{"connect_0",       0x01,     0, false, Outcome::Reads},
    LateCase{"connect_500",     0x01,   500, false, Outcome::Searches},
    LateCase{"connect_1000",    0x01,  1000, false, Outcome::Reads},
    LateCase{"connect_4500",    0x01,  4500, false, Outcome::Searches},
    LateCase{"connect_6000",    0x01,  6000, false, Outcome::Searches},
    LateCase{"connect_10000",   0x01, 10000, false, Outcome::Searches},
    LateCase{"connect_twice",   0x01,     0, true,  Outcome::Reads},
    LateCase{"clock_500",       0xF9,   500, false, Outcome::Reads},
    LateCase{"clock_1000",      0xF9,  1000, false, Outcome::Reads},
    LateCase{"clock_4500",      0xF9,  4500, false, Outcome::Fails},
    LateCase{"clock_6000",      0xF9,  6000, false, Outcome::Fails},
    LateCase{"clock_10000",     0xF9, 10000, false, Outcome::Fails},
    LateCase{"clock_twice",     0xF9,     0, true,  Outcome::Reads},
    LateCase{"delete_500",      0xFC,   500, false, Outcome::Reads},
    LateCase{"delete_1000",     0xFC,  1000, false, Outcome::Reads},
    LateCase{"delete_4500",     0xFC,  4500, false, Outcome::Fails},
    LateCase{"delete_6000",     0xFC,  6000, false, Outcome::Fails},
    LateCase{"delete_10000",    0xFC, 10000, false, Outcome::Fails},
    LateCase{"delete_twice",    0xFC,     0, true,  Outcome::Reads},
    LateCase{"count_500",       0x02,   500, false, Outcome::Reads},
    LateCase{"count_1000",      0x02,  1000, false, Outcome::Reads},
    LateCase{"count_4500",      0x02,  4500, false, Outcome::Fails},
    LateCase{"count_6000",      0x02,  6000, false, Outcome::Fails},
    LateCase{"count_10000",     0x02, 10000, false, Outcome::Fails},
    LateCase{"count_twice",     0x02,     0, true,  Outcome::Reads},
    LateCase{"header_500",      0x03,   500, false, Outcome::Reads},
    LateCase{"header_1000",     0x03,  1000, false, Outcome::Reads},
    LateCase{"header_4500",     0x03,  4500, false, Outcome::Reads},
    LateCase{"header_6000",     0x03,  6000, false, Outcome::Fails},
    LateCase{"header_10000",    0x03, 10000, false, Outcome::Fails},
    LateCase{"header_twice",    0x03,     0, true,  Outcome::Reads},
    LateCase{"data_500",        0x04,   500, false, Outcome::Reads},
    LateCase{"data_1000",       0x04,  1000, false, Outcome::Reads},
    LateCase{"data_4500",       0x04,  4500, false, Outcome::Reads},
    LateCase{"data_6000",       0x04,  6000, false, Outcome::Reads},
    LateCase{"data_10000",      0x04, 10000, false, Outcome::Reads},
    LateCase{"data_twice",      0x04,     0, true,  Outcome::Reads}),
    [](const auto &testInfo) { return std::string(testInfo.param.name); });
// clang-format on

TEST(DownloadRun, AnAnswerOfMoreThanTheRingInOneEventIsRead)
{
    Harness h;
    // 2,000 two-byte samples: a 4,007-byte answer, delivered whole.
    h.device.records = {sim::SimRecord::generate(61, at(2024, 7, 1, 0, 0, 0), 2000, 2, 1, 1)};
    ASSERT_TRUE(h.listAll());
    ASSERT_TRUE(h.readAll());
    EXPECT_EQ(h.observer.readDone, 1);
    // A single request shows that the answer was taken at its first delivery, without help from
    // the resend after 4 s.
    EXPECT_EQ(h.commandTimes(0x04).size(), 1);
    EXPECT_TRUE(slotMatches(h.engine->recordSlots(), 1, h.device.records[0]));
}

TEST(DownloadRun, RefusedClockSettingTellsAndLeavesTheBusyState)
{
    Harness h;
    seedMixed(h.device);
    ASSERT_TRUE(h.listAll());
    h.device.faults.refuseClockSetting = true;
    h.engine->setClock(encodeDateTime(2025, 2, 3), encodeDateTime(1899, 12, 30, 4, 5, 6));
    // No time has passed yet: the busy state has to reach the observer by the time setClock
    // returns.
    EXPECT_TRUE(h.observer.busy());
    ASSERT_TRUE(h.runUntil([&] { return !h.observer.messages.isEmpty(); }, 10'000));
    EXPECT_EQ(h.observer.messageTexts(), QStringList{QStringLiteral("comErr")});
    EXPECT_TRUE(h.observer.clockRefused);
    EXPECT_FALSE(h.observer.clockWasSet);
    EXPECT_FALSE(h.observer.busy());
    // The refused date must not have reached the device's clock, which keeps its own year.
    EXPECT_EQ(h.device.clock.year, 2024);
    // Nothing is asked again.
    const int sent = int(h.commandTimes(0xFA).size());
    // The number of requests was taken after the failure, so ten more quiet seconds show that the
    // setting was dropped and not merely delayed.
    h.scheduler.advance(10'000);
    EXPECT_EQ(h.commandTimes(0xFA).size(), sent);
}

// Listing allocates no record; reading a record allocates its slot only.
TEST(DownloadRun, SlotsAreAllocatedWhenTheirDataIsRead)
{
    Harness h;
    seedMixed(h.device);
    ASSERT_TRUE(h.listAll());
    EXPECT_EQ(h.engine->recordSlots().allocatedCount(), 0);
    // The count is known from the header alone: 27 bytes at a width of 3.
    EXPECT_EQ(h.engine->recordSlots().header(2).Datacnt, 9);
    h.engine->readRecords({2});
    ASSERT_TRUE(h.runUntil([&] { return h.observer.readDone != 0; }));
    EXPECT_EQ(h.engine->recordSlots().allocatedCount(), 1);
    EXPECT_TRUE(slotMatches(h.engine->recordSlots(), 2, h.device.records[1]));
    // The newly allocated record has to carry the start time that was listed with its header.
    EXPECT_EQ(h.engine->recordSlots().find(2)->JH_time, h.engine->recordSlots().header(2).JH_time);
}

// The Acks of the connect burst that come after the first never answer the
// probes: the clock is read on the first request, and a device that refuses
// erasing never gets the erase button.
TEST(DownloadRun, BurstAcksNeverAnswerTheProbes)
{
    // The delays lie on both sides of the 100 ms interval of the probe timers, and each Ack is
    // doubled, so spare Acks can still be on their way when a probe is due.
    for (const int delayMs : {0, 40, 150}) {
        SCOPED_TRACE(delayMs);
        Harness h;
        seedMixed(h.device);
        h.device.allowsDelete = false;
        h.device.faults.delayByCode.insert(0x01, delayMs);
        h.device.faults.duplicateCodes.insert(0x01);
        ASSERT_TRUE(h.listAll());
        h.scheduler.advance(1000);
        // Timer_chkTime resends 100 ms after the first send, so a single request means that the
        // first one was answered in time.
        EXPECT_EQ(h.commandTimes(0xF9).size(), 1);
        EXPECT_TRUE(h.observer.clockVisible);
        EXPECT_EQ(h.observer.clockText, QStringLiteral("2024/05/17 22:30:05"));
        EXPECT_FALSE(h.observer.deleteVisible);
        EXPECT_FALSE(h.engine->run().DeviceAllowsDelete);
        EXPECT_EQ(h.observer.rows.size(), 3);
    }
}

// The port test and the set-up window share the stream: once stopped, the
// engine neither answers what comes on it nor lists anything, and the next
// run lists each record once.
TEST(DownloadRun, AStoppedRunIgnoresTheSharedPortUntilTheNextRun)
{
    Harness h;
    seedMixed(h.device);
    h.engine->startSearch();
    // Shorter than one search tick of 400 ms, so the search is still open when it is stopped.
    h.scheduler.advance(300);
    h.engine->stop();
    // The connects below are written straight to the port and not through the engine, so its own
    // count must stay where it is now.
    const qint64 sent = h.engine->bytesSent();
    h.port.configure(QStringLiteral("/sim/3"), 38400);
    ASSERT_TRUE(h.port.open());
    // Stands for another user of the stream, whose connects make the device answer while the
    // engine is detached.
    for (int i = 0; i < 3; ++i)
        h.port.write(DownloadCommand::connect());
    h.scheduler.advance(5000);
    EXPECT_EQ(h.engine->bytesSent(), sent);
    EXPECT_FALSE(h.observer.answered);
    EXPECT_TRUE(h.observer.rows.isEmpty());
    h.engine->readRecords({1});
    // -1 marks a failed read. It is there without any advance of the clock, because readRecords
    // refuses before it sends anything.
    EXPECT_EQ(h.observer.readDone, -1);
    h.port.close();

    // Cleared so the refusal above is not taken for the result of the next run.
    h.observer.readDone = 0;
    ASSERT_TRUE(h.listAll());
    QList<int> numbers;
    for (const auto &row : h.observer.rows)
        numbers << row.recordNo;
    // Leftovers of the stopped run, such as a listener attached twice, would show here as repeated
    // numbers.
    EXPECT_EQ(numbers, (QList<int>{1, 2, 3}));
}
