/*
 * Checks the oximeter model's answers byte by byte, first on its own and then behind a real
 * pseudo-terminal. Virtual time moves only through advance(), while terminal traffic needs the
 * event loop pumped, so the terminal test alternates between the two.
 */
#include "hexbytes.h"
#include "oximetermodel.h"
#include "ptyoximeter.h"

#include <tl/platform/serialstream.h>
#include <tl/platform/virtualscheduler.h>

#include <gtest/gtest.h>

using namespace tl;
using namespace tl::sim;

namespace {

using tl::testsupport::hex;

struct ModelFixture : ::testing::Test {
    // Declared before the model, which keeps a reference to it and must be destroyed first.
    platform::VirtualScheduler scheduler;
    OximeterModel model{scheduler};
    QList<QByteArray> out;
    void SetUp() override
    {
        model.transmit = [this](const QByteArray &b) { out.append(b); };
    }
};

} // namespace

TEST_F(ModelFixture, AnswersHeaderWithBcdDateAndFormatBits)
{
    DateTimeParts t;
    t.year = 2023;
    t.month = 12;
    t.day = 31;
    t.hour = 23;
    t.minute = 59;
    t.second = 58;
    model.records.append(SimRecord::generate(7, t, 100, 3, 2, 4));
    model.receive(hex("55aa030001"));
    scheduler.advance(0);
    ASSERT_EQ(out.size(), 1);
    // Speed 4 gives 04, mode 2 with three-byte samples gives 42, and 100 samples of 3 bytes make
    // 300, or 012c.
    EXPECT_EQ(out[0], hex("55aa03231231235958"
                          "04"
                          "42"
                          "012c"
                          "55aa0100"));
}

TEST_F(ModelFixture, SplitsAnswersAndHoldsLateOnesUntilTheResend)
{
    model.faults.splitOffsets = {1, 3};
    model.faults.chunkDelayMs = 5;
    model.faults.lateRequests = 1;
    model.receive(hex("55aa01"));
    scheduler.advance(100);
    // Time alone does not release a held answer; the next request does.
    EXPECT_TRUE(out.isEmpty());
    model.receive(hex("55aa01"));
    scheduler.advance(100);
    // The late answer and the answer to the resend, each cut in three.
    ASSERT_EQ(out.size(), 6);
    EXPECT_EQ(out[0] + out[1] + out[2], hex("55aa0100"));
    // Offsets 1 and 3 cut the four-byte ack into 55, aa01 and 00.
    EXPECT_EQ(out[1], hex("aa01"));
    EXPECT_EQ(model.commands.size(), 2);
}

TEST(PtyOximeterTest, ReadsTheRateTheProgramSetAndAnswersOnlyAtItsOwn)
{
    platform::VirtualScheduler scheduler;
    PtyOximeter device(scheduler);
    ASSERT_TRUE(device.isValid());
    device.model().rate = 115200;

    platform::SerialSettings settings;
    settings.baud = 38400;
    platform::SerialStream port(device.slavePath(), settings);
    QByteArray got;
    QObject::connect(&port, &platform::IByteStream::received, [&](const QByteArray &b) { got += b; });
    ASSERT_TRUE(port.open());
    port.write(hex("55aa01"));
    // bytesIn also counts bytes at the wrong rate, so this proves the command arrived before its
    // missing answer is checked.
    ASSERT_TRUE(pumpUntilQuiet([&] { return device.model().bytesIn() == 3; }));
    scheduler.advance(10);
    EXPECT_EQ(device.lineBaud(), 38400);
    EXPECT_TRUE(got.isEmpty());

    // Closed and reopened at the device's rate: the line keeps working.
    port.close();
    settings.baud = 115200;
    port.setSettings(settings);
    ASSERT_TRUE(port.open());
    port.write(hex("55aa01"));
    ASSERT_TRUE(pumpUntilQuiet([&] { return device.model().bytesIn() == 6; }));
    scheduler.advance(10);
    // advance() only writes the answer to the terminal; the port receives it once the event loop
    // runs.
    ASSERT_TRUE(pumpUntilQuiet([&] { return got.size() == 4; }));
    EXPECT_EQ(got, hex("55aa0100"));
    EXPECT_EQ(device.lineBaud(), 115200);
}
