/*
 * Drives the bridge against a fake HID backend, with time taken from a virtual scheduler that
 * moves when a test tells it to. The bridge's reader is nevertheless a real thread, so a test that
 * sends bytes pumps events until the expected count has been handed over and asserts after that.
 * The fixture joins the bridge to a download engine, which lets the tests check both the chip's
 * side (rates, configuration, writes, closes) and what reaches the engine. The later tests cover
 * the supervision timing, the shutdown order and a whole download.
 */
#include "device/hid/hidbridge.h"

#include "device/download/downloadengine.h"

#include "hexbytes.h"
#include "hidoximeter.h"
#include "ptyoximeter.h"
#include "recordingobserver.h"
#include "simserialports.h"

#include <tl/platform/fakehidbackend.h>
#include <tl/platform/virtualscheduler.h>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tl;
using namespace tl::hid;
using platform::FakeHidBackend;

namespace {

using tl::testsupport::hex;

// Keeps the labels in the order shown, so a test can look at the text of a single supervision
// tick.
struct LabelObserver : HidBridgeObserver {
    QStringList labels;
    void checkCountShown(const QString &text) override { labels << text; }
};

// A bridge beside a download engine that has no serial port.
struct BridgeFixture : ::testing::Test {
    QTemporaryDir temp;
    platform::VirtualScheduler scheduler;
    FakeHidBackend backend;
    sim::SimSerialPort port;
    sim::RecordingObserver observer{&scheduler};
    LabelObserver labels;
    std::unique_ptr<download::DownloadEngine> engine;
    std::unique_ptr<HidBridge> bridge;

    void SetUp() override
    {
        HidBridgeEnvironment b;
        b.scheduler = &scheduler;
        b.backend = &backend;
        // A sub-directory that the fixture does not create itself.
        b.tempDir = temp.path() + QStringLiteral("/temp");
        b.observer = &labels;
        bridge = std::make_unique<HidBridge>(b);
        download::DownloadEnvironment env;
        env.scheduler = &scheduler;
        env.port = &port;
        // The engine gets a raw pointer; the fixture keeps ownership of the bridge.
        env.bridge = bridge.get();
        env.observer = &observer;
        env.texts = sim::namedTexts();
        engine = std::make_unique<download::DownloadEngine>(env);
    }
    void TearDown() override
    {
        // The engine was given a pointer to the bridge and so must go first. Left to member
        // destruction the order would be the reverse, since the bridge is declared last.
        engine.reset();
        bridge.reset();
    }

    // Until the reader has handed over what the device sent.
    void settle(const sim::OximeterModel &model)
    {
        // Equal counts mean that no byte is still on its way between the reader thread and this
        // one. Without this wait the virtual clock could run ahead of a reply already sent and
        // fire a time-out.
        ASSERT_TRUE(sim::pumpUntilQuiet([&] { return bridge->bytesHandedOver() == model.bytesOut(); }));
    }
};

QByteArray configBlock()
{
    QByteArray block(kCh9329ConfigSize, '\0');
    // The bytes run 1, 8, 15 and so on, cut to eight bits. Neighbours differ, so a change written
    // at the wrong offset shows up in the comparison.
    for (int i = 0; i < block.size(); ++i)
        block[i] = char(i * 7 + 1);
    return block;
}

} // namespace

TEST_F(BridgeFixture, Ch9326IsChosenByIdsAndGetsItsRate)
{
    // The path carries the wanted maker's ID as text while the numeric IDs differ, so a match on
    // the path would list two devices instead of one.
    backend.add(0x04D8, 0xE010, QStringLiteral("/dev/hidraw-VID_1A86&PID_E010")); // another maker
    auto &chip = backend.add(kBridgeVendorId, kCh9326ProductId);
    bridge->initHidBridge();
    ASSERT_EQ(bridge->devices().size(), 1);
    EXPECT_EQ(bridge->hidType(), BridgeChip::Ch9326);
    ASSERT_EQ(chip.rates.size(), 1);
    const Ch9326Rate r = chip.rates[0];
    // Compared as one list, so a mismatch prints all five fields together.
    EXPECT_EQ((QList<int>{r.rate, r.check, r.stop, r.data, r.interval}), (QList<int>{11, 4, 1, 4, 0x30}));
    EXPECT_TRUE(chip.configWrites.isEmpty());
    EXPECT_EQ(chip.readTimeoutMs, 3000);
    EXPECT_TRUE(bridge->bridgeReady());
    EXPECT_TRUE(bridge->readerRunning());
}

TEST_F(BridgeFixture, Ch9326WhoseRateFailsIsNotRead)
{
    // The failure is set before the search, because opening and configuring happen within
    // initHidBridge().
    backend.add(kBridgeVendorId, kCh9326ProductId).setRateFails = true;
    bridge->initHidBridge();
    EXPECT_FALSE(bridge->bridgeReady());
    EXPECT_FALSE(bridge->readerRunning());
}

TEST_F(BridgeFixture, Ch9329ConfigurationBytesAndTheCopyAsRead)
{
    auto &chip = backend.add(kBridgeVendorId, 0xE129);
    chip.config = configBlock();
    bridge->initHidBridge();
    EXPECT_EQ(bridge->hidType(), BridgeChip::Ch9329);
    ASSERT_EQ(chip.configWrites.size(), 1);
    QByteArray expected = configBlock();
    // Bytes 6 to 13 are replaced by eight others, so the length stays the same and the rest of the
    // block must go back as it was read.
    expected.replace(6, 8, hex("0000e10008000003"));
    EXPECT_EQ(chip.configWrites[0], expected);

    QFile copy(bridge->configCopyPath());
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    // The copy is the block from before the change, not the one written to the chip.
    EXPECT_EQ(copy.readAll(), configBlock());
    copy.close();

    // Configured again: the chip already has the settings, nothing is
    // written, and the copy is the block as read this time.
    bridge->closeBridge();
    bridge->searchAndOpen();
    EXPECT_EQ(chip.configWrites.size(), 1);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), expected);
    EXPECT_TRUE(bridge->bridgeReady());
}

TEST_F(BridgeFixture, Ch9329WithoutReadableConfigurationIsStillUsed)
{
    auto &chip = backend.add(kBridgeVendorId, 0xE129);
    // With no block read there is nothing to change or to keep, hence neither a write nor a copy,
    // yet the link still has to carry data.
    chip.configReadFails = true;
    bridge->initHidBridge();
    EXPECT_TRUE(chip.configWrites.isEmpty());
    EXPECT_FALSE(QFile::exists(bridge->configCopyPath()));
    EXPECT_TRUE(bridge->bridgeReady());
    bridge->writeBytes(hex("55aa01"));
    // value(0) gives an empty array when nothing was written, so the check fails instead of
    // reading past the end.
    EXPECT_EQ(chip.writes.value(0), hex("55aa01"));
}

TEST(PreLinkFilter, FindsTheAckAnywhereInTheStream)
{
    // In the third case the tail is 01 55 after the first read and 55 AA 01 after the second; the
    // last 00 completes the Ack, and the leading 01 is gone. The last case comes close twice
    // without a whole Ack, so its result stays empty.
    const struct {
        QList<const char *> reads;
        const char *linked; // what goes on from the read that completes the Ack
    } cases[] = {
        {{"55aa0100"}, "55aa0100"},           {{"00ff55aa0100aa"}, "55aa0100aa"},
        {{"0155", "aa01", "00"}, "55aa0100"}, {{"55aa01", "0055aa02"}, "55aa010055aa02"},
        {{"55aa0101", "55aa01"}, ""},
    };
    for (const auto &c : cases) {
        PreLinkFilter filter;
        QByteArray linked;
        for (const char *read : c.reads) {
            // Checked before each further read: reads ahead of the last one must yield nothing.
            EXPECT_TRUE(linked.isEmpty()) << "linked before the Ack was whole";
            linked = filter.scan(hex(read));
        }
        EXPECT_EQ(linked, hex(c.linked));
    }
}

TEST_F(BridgeFixture, BytesBeforeTheAckAreDroppedAndASplitAckLinks)
{
    auto &chip = backend.add(kBridgeVendorId, kCh9326ProductId);
    bridge->initHidBridge();
    // The engine's own search is not run here, so its state is set to connecting by hand before
    // the Ack arrives.
    engine->run().DownloadState = download::StateConnect;
    chip.push(hex("55aa0200"));
    // The count includes bytes the filter drops, so it rises 4, 7, 9 while the engine still has
    // none.
    ASSERT_TRUE(sim::pumpUntilQuiet([&] { return bridge->bytesHandedOver() == 4; }));
    EXPECT_FALSE(engine->search().HidLinkActive);
    EXPECT_EQ(engine->bytesReceived(), 0);
    // A stray 01, then the first half of the Ack. The filter keeps all three bytes, finds the Ack
    // at the second one when 01 00 follows, and passes on four.
    chip.push(hex("0155aa"));
    ASSERT_TRUE(sim::pumpUntilQuiet([&] { return bridge->bytesHandedOver() == 7; }));
    chip.push(hex("0100"));
    ASSERT_TRUE(sim::pumpUntilQuiet([&] { return bridge->bytesHandedOver() == 9; }));
    EXPECT_TRUE(engine->search().HidLinkActive);
    EXPECT_TRUE(observer.answered);
    // Only the Ack reached the parser.
    EXPECT_EQ(engine->bytesReceived(), 4);
    // From now on commands go through the bridge.
    scheduler.advance(150);
    EXPECT_EQ(chip.writes.last(), hex("55aaf9"));
}

TEST_F(BridgeFixture, SupervisionRestartsEveryThirdTickAndGivesUpAfterTen)
{
    bridge->initHidBridge();
    QList<qint64> searches{0};
    // Taken after the first search, which is why the list of times starts with 0 by hand.
    int seen = backend.enumerations;
    // Runs past the point of giving up, so a search started after that would show as an extra
    // time.
    for (int tick = 1; tick <= 15; ++tick) {
        scheduler.advance(1000);
        if (backend.enumerations != seen) {
            seen = backend.enumerations;
            searches << scheduler.nowMs();
        }
    }
    EXPECT_EQ(searches, (QList<qint64>{0, 3000, 6000, 9000}));
    EXPECT_FALSE(bridge->supervising());
    // Index n is the label of tick n, as one label comes before the first tick. The second number
    // starts again after each restart: tick 3 shows 3s, tick 4 shows 1s.
    EXPECT_EQ(labels.labels.value(1), QStringLiteral("1 , 1s"));
    EXPECT_EQ(labels.labels.value(3), QStringLiteral("3 , 3s"));
    EXPECT_EQ(labels.labels.value(4), QStringLiteral("4 , 1s"));
    // The eleventh tick ends the supervision, and the four ticks left in the loop add no label.
    EXPECT_EQ(labels.labels.last(), QStringLiteral("11s . Device not found."));
}

TEST_F(BridgeFixture, DeviceFoundStopsSupervisionAndConnects)
{
    auto &chip = backend.add(kBridgeVendorId, kCh9326ProductId);
    bridge->initHidBridge();
    scheduler.advance(1000);
    EXPECT_FALSE(bridge->supervising());
    EXPECT_EQ(labels.labels.last(), QStringLiteral("1s . Device found."));
    // The whole list is compared, so a second connect command within the first second would fail
    // the test.
    EXPECT_EQ(chip.writes, QList<QByteArray>{hex("55aa01")});
}

TEST_F(BridgeFixture, CloseWaitsForTheReaderBeforeClosingTheDevice)
{
    auto &chip = backend.add(kBridgeVendorId, kCh9326ProductId);
    // Several rounds on the same bridge and chip also show that a closed bridge can be opened
    // again, and give a race between close and read more chances to appear.
    for (int round = 0; round < 5; ++round) {
        bridge->initHidBridge();
        ASSERT_TRUE(bridge->readerRunning());
        EXPECT_EQ(bridge->readerState(), HidBridge::ReaderState::Running);
        // Wait until the reader sits in a read, then close under it.
        ASSERT_TRUE(sim::pumpUntilQuiet([&] { return chip.reading.load() > 0; }));
        bridge->closeBridge();
        EXPECT_FALSE(bridge->readerRunning());
        EXPECT_EQ(bridge->readerState(), HidBridge::ReaderState::Stopped);
        EXPECT_FALSE(chip.readAfterClose.load());
    }
    // One close per round: neither a missing nor a double close passes.
    EXPECT_EQ(chip.closes, 5);
}

// An unplugged bridge ends its reader and reports a line error, which the
// engine shows only while the bridge carries the link.
TEST_F(BridgeFixture, AFailedReadEndsTheReaderWithALineError)
{
    auto &chip = backend.add(kBridgeVendorId, kCh9326ProductId);
    QList<platform::IByteStream::Error> errors;
    QObject::connect(bridge.get(), &platform::IByteStream::errorOccurred,
                     [&](platform::IByteStream::Error error, const QString &) { errors << error; });
    bridge->initHidBridge();
    chip.push(hex("55aa0100"));
    // The link has to stand before the failure, or the engine would show no message.
    ASSERT_TRUE(sim::pumpUntilQuiet([&] { return bridge->linked(); }));
    chip.fail();
    ASSERT_TRUE(sim::pumpUntilQuiet([&] { return !errors.isEmpty(); }));
    EXPECT_EQ(errors, QList<platform::IByteStream::Error>{platform::IByteStream::Error::Line});
    // closeBridge() has not been called yet, so the reader left its loop on its own.
    EXPECT_EQ(bridge->readerState(), HidBridge::ReaderState::Stopped);
    EXPECT_EQ(observer.messageTexts(), QStringList{QStringLiteral("comErr")});
    bridge->closeBridge();
}

TEST_F(BridgeFixture, ADownloadThroughTheBridge)
{
    auto &chip = backend.add(kBridgeVendorId, 0xE129);
    sim::HidOximeter device(scheduler, chip);
    DateTimeParts t;
    t.year = 2024;
    t.month = 9;
    t.day = 8;
    t.hour = 21;
    device.model().records = {sim::SimRecord::generate(51, t, 40, 3, 2, 2),
                              sim::SimRecord::generate(52, t, 30, 2, 1, 1)};
    device.model().faults.chunkSize = 7; // reads of a few bytes at a time
    // An Ack without its first byte, sent ahead of the real data; it must not link.
    device.model().faults.noiseFirst = hex("aa0100");

    // The run starts the bridge search beside the serial one.
    engine->startSearch();
    // Each turn fires one timer and then lets the reader thread catch up, which keeps virtual time
    // and real bytes in step. The limit ends the loop if the list never arrives.
    for (int i = 0; i < 5000 && !observer.listed; ++i) {
        ASSERT_TRUE(scheduler.fireNext());
        settle(device.model());
    }
    ASSERT_TRUE(observer.listed);
    ASSERT_EQ(observer.rows.size(), 2);
    engine->readRecords({1, 2});
    for (int i = 0; i < 5000 && observer.readDone == 0; ++i) {
        ASSERT_TRUE(scheduler.fireNext());
        settle(device.model());
    }
    EXPECT_EQ(observer.readDone, 1);
    for (int k = 1; k <= 2; ++k) {
        QList<int32_t> spo2, pr;
        // Slots are counted from 1 and the model's records from 0.
        sim::expectedSamples(device.model().records[k - 1], spo2, pr);
        const auto *slot = engine->recordSlots().find(k);
        ASSERT_TRUE(slot);
        // Must hold before the loop below indexes both lists by the same i.
        ASSERT_EQ(slot->Datacnt, spo2.size());
        for (int i = 0; i < spo2.size(); ++i) {
            EXPECT_EQ(slot->spo2[size_t(i)], spo2[i]);
            EXPECT_EQ(slot->pr[size_t(i)], pr[i]);
        }
    }
    EXPECT_TRUE(engine->search().HidLinkActive);
    // All commands went through the bridge, none to the serial port.
    EXPECT_TRUE(port.written.isEmpty());
    EXPECT_TRUE(observer.messages.isEmpty());
    bridge->closeBridge();
    EXPECT_FALSE(chip.readAfterClose.load());
}
