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
    for (const QByteArray &c : h.device.commands) {
        const uint8_t code = uint8_t(c[2]);
        if (order.isEmpty() || order.last() != code)
            order << code;
    }
    EXPECT_EQ(order, (QList<uint8_t>{0x01, 0xF9, 0x01, 0xFC, 0x01, 0x02, 0x03}));
    h.scheduler.advance(500);
    EXPECT_TRUE(h.observer.clockVisible);
    EXPECT_TRUE(h.observer.deleteVisible);
    EXPECT_EQ(h.observer.clockText, QStringLiteral("2024/05/17 22:30:05"));
    EXPECT_EQ(h.observer.answeredPorts.value(0), qMakePair(3, qint32(38400)));

    ASSERT_EQ(h.observer.rows.size(), 3);
    const auto &row = h.observer.rows[1];
    EXPECT_EQ(row.recordNo, 2);
    EXPECT_EQ(row.startText, QStringLiteral("2024/03/02 23:15:30"));
    // 9 samples, 4 s apart: the end is 32 s after the start.
    EXPECT_EQ(row.endText, QStringLiteral("2024/03/02 23:16:02"));
    EXPECT_EQ(row.modeText, QStringLiteral("Continuous"));
    EXPECT_EQ(row.speedText, QStringLiteral("4 sec"));

    ASSERT_TRUE(h.readAll());
    EXPECT_EQ(h.observer.readDone, 1);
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
        for (const auto &r : probe.device.records)
            longest = qMax(longest, int(r.data.size()) + 7);
    }
    for (int offset = 0; offset <= longest; ++offset) {
        SCOPED_TRACE(offset == 0 ? std::string("single bytes") : "split at " + std::to_string(offset));
        Harness h;
        seedMixed(h.device);
        if (offset == 0)
            h.device.faults.chunkSize = 1;
        else
            h.device.faults.splitOffsets = {offset};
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
    // A header answer that comes after the resend, together with the answer
    // to the resend: the duplicate is not taken for the next record.
    h.device.faults.burst = QByteArray(3500, '\x55');
    h.device.faults.lateRequests = 1;
    ASSERT_TRUE(h.readAll());
    for (int k = 1; k <= 3; ++k)
        EXPECT_TRUE(slotMatches(h.engine->recordSlots(), k, h.device.records[k - 1]));
}

TEST(DownloadRun, DeviceWithoutRecordsTellsOnceAndShowsThePanelASecondLater)
{
    Harness h;
    ASSERT_TRUE(h.listAll());
    EXPECT_TRUE(h.observer.noRecordsSeen);
    EXPECT_EQ(h.observer.messageTexts(), QStringList{QStringLiteral("noData")});
    const qint64 shownAt = h.observer.messages[0].atMs;
    h.scheduler.advance(2000);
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
    auto odd = sim::SimRecord::generate(21, at(2024, 1, 2, 3, 4, 5), 1, 2, 0, 6); // mode bits 0
    auto high = sim::SimRecord::generate(22, at(2024, 1, 2, 3, 4, 5), 4, 2, 7, 1); // mode bits 7
    auto invalid = sim::SimRecord::generate(23, at(2024, 1, 2, 3, 4, 5), 4, 2, 1, 1);
    invalid.dateBytes = {0x1A, 0x02, 0x30, 0x25, 0x00, 0x00};
    auto refused = sim::SimRecord::generate(24, at(2024, 1, 2, 3, 4, 5), 4, 2, 1, 1);
    auto empty = sim::SimRecord::generate(25, at(2024, 1, 2, 3, 4, 5), 0, 3, 1, 1);
    auto oddBytes = sim::SimRecord::generate(26, at(2024, 1, 2, 3, 4, 5), 3, 2, 1, 1);
    oddBytes.data.append('\x60');
    oddBytes.byteCount = 7; // three samples and a stray byte
    h.device.records = {odd, high, invalid, refused, empty, oddBytes};
    h.device.faults.nakHeaders = {4};
    ASSERT_TRUE(h.listAll());

    ASSERT_EQ(h.observer.rows.size(), 5);
    EXPECT_EQ(h.observer.rows[0].modeText, QStringLiteral("Spot"));
    EXPECT_EQ(h.observer.rows[1].modeText, QStringLiteral("Spot"));
    // One sample: the end is the start.
    EXPECT_EQ(h.observer.rows[0].endText, h.observer.rows[0].startText);
    EXPECT_EQ(h.observer.rows[2].startText, QStringLiteral("Error:201A-02-30 25:00:00"));
    EXPECT_FALSE(h.observer.rows[2].dateValid);
    EXPECT_EQ(h.engine->recordSlots().find(3)->JH_time, 0.0);
    EXPECT_EQ(h.observer.rows[3].recordNo, 5); // record 4 was refused
    EXPECT_EQ(h.engine->recordSlots().find(5)->Datacnt, 0);
    EXPECT_EQ(h.engine->recordSlots().find(6)->Datacnt, 3);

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
    EXPECT_EQ(h.engine->recordSlots().find(2)->Datacnt, 10240);
}

TEST(DownloadRun, MoreRecordsThanSlotsReadsTheFirst3000AndSaysSoOnce)
{
    Harness h;
    for (int i = 0; i < 3001; ++i)
        h.device.records.append(sim::SimRecord::generate(uint32_t(i), at(2024, 1, 1, 0, 0, 0), 1, 2, 1, 1));
    ASSERT_TRUE(h.listAll());
    EXPECT_EQ(h.observer.rows.size(), 3000);
    EXPECT_EQ(h.observer.messageTexts(), QStringList{QStringLiteral("recordLimit 3001")});
    EXPECT_EQ(h.engine->run().DeviceRecordCount, 3000);
    for (const QByteArray &c : h.device.commands)
        ASSERT_NE(c, QByteArray::fromHex("55aa030bb9")) << "record 3001 asked for";
}

TEST(DownloadRun, ClockSettingAndErasing)
{
    Harness h;
    seedMixed(h.device);
    ASSERT_TRUE(h.listAll());

    h.engine->setClock(encodeDateTime(2025, 2, 3), encodeDateTime(1899, 12, 30, 4, 5, 6));
    ASSERT_TRUE(h.runUntil([&] { return h.observer.clockWasSet; }));
    EXPECT_EQ(h.device.clock.year, 2025);
    EXPECT_EQ(h.device.clock.day, 3);
    EXPECT_EQ(h.device.clock.second, 6);
    EXPECT_EQ(h.observer.messageTexts(), QStringList{QStringLiteral("lblTimeSet")});
    EXPECT_TRUE(h.device.commands.contains(QByteArray::fromHex("55aafa190203")));

    h.engine->eraseDevice();
    ASSERT_TRUE(h.runUntil([&] { return h.observer.erased; }));
    EXPECT_TRUE(h.device.records.isEmpty());
    EXPECT_EQ(h.observer.messageTexts().last(), QStringLiteral("lblDelOk"));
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
    EXPECT_EQ(h.observer.rows.size(), 3);
}

// ---------------------------------------------------------------- timers

struct TimerCase {
    const char *name;
    uint8_t code;    // the request that goes unanswered
    int interval;    // ms per tick
    int resendTick;  // 0 = no resend
    int giveUpTick;  // the tick that gives up
    bool closes;     // the download window closes
};

class RequestTimers : public ::testing::TestWithParam<TimerCase>
{
};

TEST_P(RequestTimers, ResendAndGiveUpAtTheirTicks)
{
    const TimerCase c = GetParam();
    Harness h;
    seedMixed(h.device);
    if (c.code == 0x02) {
        // Silent from the count request on.
        h.engine->startSearch();
        ASSERT_TRUE(h.runUntil([&] { return h.engine->isTimerActive(DownloadEngine::Timer_RcdCount); }));
        h.device.faults.silentRequests = 1000;
    } else if (c.code == 0x03) {
        h.engine->startSearch();
        ASSERT_TRUE(h.runUntil([&] { return h.engine->isTimerActive(DownloadEngine::Timer_RT); }));
        h.device.faults.silentRequests = 1000;
    } else {
        ASSERT_TRUE(h.listAll());
        h.device.faults.silentRequests = 1000;
        h.engine->readRecords({2});
    }
    ASSERT_TRUE(h.runUntil([&] { return !h.observer.messages.isEmpty(); }));
    const QList<qint64> sent = h.commandTimes(c.code);
    ASSERT_FALSE(sent.isEmpty());
    const qint64 first = sent.first();
    ASSERT_EQ(sent.size(), c.resendTick ? 2 : 1);
    if (c.resendTick) {
        EXPECT_EQ(sent[1] - first, qint64(c.resendTick) * c.interval);
    }
    EXPECT_EQ(h.observer.messages[0].text, QStringLiteral("comErr"));
    EXPECT_EQ(h.observer.messages[0].atMs - first, qint64(c.giveUpTick) * c.interval);
    EXPECT_EQ(h.observer.closeAsked, c.closes);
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
    EXPECT_TRUE(h.engine->run().LinkError);
    EXPECT_TRUE(h.observer.rows.isEmpty());
}

TEST(DownloadTimers, SearchWithoutPortsGivesUpAfterTenTicks)
{
    Harness h(false);
    h.engine->startSearch();
    EXPECT_EQ(h.engine->search().SearchRounds, 1);
    h.scheduler.advance(10'000);
    ASSERT_EQ(h.observer.messages.size(), 1);
    EXPECT_EQ(h.observer.messages[0].text, QStringLiteral("failConn"));
    EXPECT_EQ(h.observer.messages[0].atMs, 4000);
}
