/*
 * Feeds hand-built device frames to the decoders and compares the typed reports that come back.
 * The lengths in the test names count the payload plus two, so five payload bytes are length 7.
 * Refusals are checked beside good input, where a payload is too short or the frame is of another
 * kind. The last test passes a decoded alarm answer on to withAlarmItem and checks the resulting
 * settings.
 */
#include "framemessages.h"

#include <gtest/gtest.h>

using namespace tl::frames;

namespace {

DeviceFrame frame(uint8_t t, uint8_t c, std::vector<uint8_t> p) { return DeviceFrame{t, c, std::move(p)}; }

} // namespace

TEST(FrameMessages, ParamReportBatteryOnlyAboveLen7)
{
    // The pulse rate is little-endian: 0x2C, 0x01 is 0x012C, or 300. The mode is in the top two
    // bits of the last byte, so 0x82 gives 2.
    const auto seven = decodeParamReport(frame(0x0F, 0x01, {97, 0x2C, 0x01, 35, 0x82}));
    ASSERT_TRUE(seven);
    EXPECT_EQ(seven->spo2, 97);
    EXPECT_EQ(seven->pulseRate, 300);
    EXPECT_EQ(seven->perfusionIndexTenths, 35);
    EXPECT_TRUE(seven->noValidReading);
    EXPECT_EQ(seven->measuringMode, 2);
    EXPECT_FALSE(seven->batteryTenthsVolt);

    const auto eight = decodeParamReport(frame(0x53, 0x01, {95, 60, 0, 10, 0x40, 0xFF}));
    ASSERT_TRUE(eight);
    EXPECT_EQ(eight->measuringMode, 1);
    // Only the low five bits of 0xFF count, which leaves 31 tenths of a volt.
    EXPECT_EQ(eight->batteryTenthsVolt, 0x1F);
    // Both top bits set would make 3, and that value has to read as mode 0.
    EXPECT_EQ(decodeParamReport(frame(0x0F, 0x01, {95, 60, 0, 10, 0xC0}))->measuringMode, 0);
    // Len > 2 passes the table but is too short for the fields.
    EXPECT_FALSE(decodeParamReport(frame(0x0F, 0x01, {95, 60})));
}

TEST(FrameMessages, StatusReportFieldsOnlyFromLen6)
{
    const auto shortOne = decodeStatusReport(frame(0x0F, 0x00, {5}));
    ASSERT_TRUE(shortOne);
    EXPECT_FALSE(shortOne->probeOff);
    const auto full = decodeStatusReport(frame(0x0F, 0x00, {0, 0x02, 0x20, 0x00}));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->probeOff, true);
    EXPECT_EQ(full->waveStreamRunning, true);
    EXPECT_EQ(full->paramStreamRunning, false);
    // The length would do, but 0x0F with 0x01 is a parameter report, so the status decoder must
    // refuse it.
    EXPECT_FALSE(decodeStatusReport(frame(0x0F, 0x01, {0, 0, 0, 0})));
}

TEST(FrameMessages, AnswersAndVersions)
{
    const auto info = decodeDeviceInfo(frame(0xF0, 0x01, {0x47, 0x01, 0x21, 'T', 'Z', '-', '9', '3', 'E'}));
    ASSERT_TRUE(info);
    // Each half byte is one part of the version: 0x47, 0x01 becomes 4.7.0.1.
    EXPECT_EQ(info->softwareVersion, "4.7.0.1");
    EXPECT_EQ(info->hardwareVersion, "2.1");
    EXPECT_EQ(info->productId, "TZ-93E");
    EXPECT_FALSE(decodeDeviceInfo(frame(0xF0, 0x01, {0x47, 0x01})));

    const auto model = decodeModelInfo(frame(0x0F, 0x03, {0x12, 0x30, 'K', 'V'}));
    ASSERT_TRUE(model);
    EXPECT_EQ(model->softwareVersion, "1.2");
    EXPECT_EQ(model->hardwareVersion, "3.0");
    EXPECT_EQ(model->modelName, "KV");

    const auto clock = decodeDeviceClock(frame(0x0F, 0x06, {0x07, 0xE8, 12, 31, 23, 59, 59}));
    ASSERT_TRUE(clock);
    // The year is big-endian, unlike the pulse rate: 0x07, 0xE8 is 2024.
    EXPECT_EQ(clock->year, 2024);
    EXPECT_EQ(clock->second, 59);

    const auto temp = decodeTempReport(frame(0x3C, 0x01, {0x05, 0x0E, 0x74}));
    ASSERT_TRUE(temp);
    EXPECT_TRUE(temp->fahrenheit);
    EXPECT_EQ(temp->limitState, 2);
    // Big-endian again: 0x0E74 is 3700.
    EXPECT_EQ(temp->hundredths, 3700);

    const auto flow = decodeFlowSnoreReport(frame(0x2D, 0x01, {0x34, 0x12, 0x01, 0x00}));
    ASSERT_TRUE(flow);
    EXPECT_EQ(flow->flow, 0x1234);
    EXPECT_EQ(flow->snore, 1);
    EXPECT_FALSE(decodeFlowSnoreReport(frame(0x2D, 0x01, {0x34, 0x12, 0x01})));

    EXPECT_EQ(decodeTextAnswer(frame(0xE1, 0x01, {'A', 'B'}), 0xE1, 0x01), "AB");
    EXPECT_TRUE(decodeFamilyStatus(frame(0x51, 0x02, {0x08}))->probeOff);
    const auto wave = decodeWaveReport(frame(0x52, 0x01, {0x85, 0x05}));
    ASSERT_TRUE(wave);
    // The top bit marks a beat and is not part of the value, so 0x85 is a beat at 5.
    EXPECT_TRUE((*wave)[0].beat);
    EXPECT_EQ((*wave)[0].value, 5);
    EXPECT_FALSE((*wave)[1].beat);
}

// An alarm item's answer changes its one setting; a switch is on only at 1
// (the device's other bytes are no "on"), and an unknown item changes
// nothing.
TEST(FrameMessages, AlarmItemAnswerInTheSettings)
{
    const AlarmBlock before{true, 90, 50, 120, true, true};
    const struct {
        uint8_t item;
        uint8_t value;
        AlarmBlock after;
    } cases[] = {
        {1, 0, {false, 90, 50, 120, true, true}},
        {1, 1, {true, 90, 50, 120, true, true}},
        {1, 2, {false, 90, 50, 120, true, true}},
        {2, 88, {true, 88, 50, 120, true, true}},
        {3, 45, {true, 90, 45, 120, true, true}},
        {4, 140, {true, 90, 50, 140, true, true}},
        {5, 0, {true, 90, 50, 120, false, true}},
        {5, 7, {true, 90, 50, 120, false, true}},
        {0, 1, before},
        {6, 0, before},
    };
    for (const auto &c : cases) {
        const auto item = decodeAlarmItem(frame(0x0F, 0x11, {c.item, c.value}));
        ASSERT_TRUE(item);
        const AlarmBlock got = withAlarmItem(before, *item);
        const auto fields = [](const AlarmBlock &b) {
            return std::tuple{b.soundAlarm, b.spo2Low, b.prLow, b.prHigh, b.pulseSound, b.probeOffAlarm};
        };
        // Comparing all six fields also catches an answer that disturbs a neighbouring setting.
        // The casts print numbers, since a uint8_t would be streamed as a character.
        EXPECT_EQ(fields(got), fields(c.after)) << int(c.item) << " = " << int(c.value);
    }
}
