/*
 * Turns requests into frame bytes and accepted frames into typed values. The builders choose
 * token, command and parameters and leave Len, the cut to size and the CRC to encodeFrame. The
 * decoders first compare token and command, then check the parameter count, and only then read by
 * fixed offset; a mismatch gives nullopt, so a caller can offer a frame to one decoder after
 * another. Nothing here keeps state. Byte order differs between messages: the clock and the
 * temperature are sent high byte first, the readings fetched with le::get16 low byte first.
 */
#include "framemessages.h"

#include "tl/byteorder.h"

#include <array>

namespace tl::frames {

namespace {

std::vector<uint8_t> frame0(uint8_t t, uint8_t c) { return encodeFrame(t, c); }

// One parameter gives Len 3 and a frame of 7 bytes.
std::vector<uint8_t> frame1(uint8_t t, uint8_t c, uint8_t p0)
{
    const std::array<uint8_t, 1> p{p0};
    return encodeFrame(t, c, p);
}

// Says nothing about length, so each decoder has to check the parameter count itself before
// indexing.
bool is(const DeviceFrame &f, uint8_t t, uint8_t c) { return f.token == t && f.cmd == c; }

} // namespace

std::vector<uint8_t> getDeviceInfoFrame() { return frame0(0xF0, 0x81); }
std::vector<uint8_t> getSerialNumberFrame() { return frame0(0xF0, 0x82); }
std::vector<uint8_t> getBatteryFrame() { return frame0(0xF0, 0x83); }
std::vector<uint8_t> getBacklightFrame() { return frame0(0xF0, 0x84); }
std::vector<uint8_t> setBacklightFrame(uint8_t level) { return frame1(0xF0, 0x85, level); }
std::vector<uint8_t> getStatusTextFrame() { return frame0(0xF0, 0x86); }
std::vector<uint8_t> enterDiskModeFrame() { return frame0(0xF0, 0x87); }
std::vector<uint8_t> getUserIdFrame() { return frame0(0xE1, 0x81); }

std::vector<uint8_t> setUserIdFrame(std::string_view id)
{
    // The literal has static storage, so the view stays valid for the copy below.
    if (id.empty())
        id = " ";
    const std::vector<uint8_t> params(id.begin(), id.end());
    return encodeFrame(0xE1, 0x82, params);
}

std::vector<uint8_t> keepAliveFrame(uint8_t count) { return frame1(0x0F, 0x80, count); }
std::vector<uint8_t> getModelInfoFrame() { return frame0(0x0F, 0x83); }
std::vector<uint8_t> setParamStreamFrame(bool on) { return frame1(0x0F, 0x84, on ? 1 : 0); }
std::vector<uint8_t> setWaveStreamFrame(bool on) { return frame1(0x0F, 0x85, on ? 1 : 0); }
std::vector<uint8_t> getDeviceClockFrame() { return frame0(0x0F, 0x86); }

std::vector<uint8_t> setDeviceClockFrame(const DeviceClock &c)
{
    // The year is split high byte first: 2024 is 0x07E8 and goes out as 07 E8. The other fields
    // keep only their low byte, so the caller must pass values that are already in range.
    const std::array<uint8_t, 7> p{static_cast<uint8_t>(c.year >> 8), static_cast<uint8_t>(c.year),
                                   static_cast<uint8_t>(c.month),     static_cast<uint8_t>(c.day),
                                   static_cast<uint8_t>(c.hour),      static_cast<uint8_t>(c.minute),
                                   static_cast<uint8_t>(c.second)};
    return encodeFrame(0x0F, 0x87, p);
}

// Reading and writing share command 0x8C; the first parameter tells them apart, 0 here and 1 in
// setAlarmBlockFrame.
std::vector<uint8_t> getAlarmBlockFrame() { return frame1(0x0F, 0x8C, 0); }

std::vector<uint8_t> setAlarmBlockFrame(const AlarmBlock &b)
{
    // The leading 1 shifts the settings by one place against the answer: decodeAlarmBlock finds
    // the sound alarm at index 0, not 1.
    const std::array<uint8_t, 7> p{1,
                                   static_cast<uint8_t>(b.soundAlarm ? 1 : 0),
                                   b.spo2Low,
                                   b.prLow,
                                   b.prHigh,
                                   static_cast<uint8_t>(b.pulseSound ? 1 : 0),
                                   static_cast<uint8_t>(b.probeOffAlarm ? 1 : 0)};
    return encodeFrame(0x0F, 0x8C, p);
}

std::optional<std::vector<uint8_t>> getAlarmItemFrame(int item)
{
    // Checked before the cast, which would turn -1 into item 255.
    if (item < 0 || item > 5)
        return std::nullopt;
    return frame1(0x0F, 0x91, static_cast<uint8_t>(item));
}

std::optional<std::vector<uint8_t>> setAlarmItemFrame(int item, uint8_t value)
{
    if (item < 0 || item > 5)
        return std::nullopt;
    const std::array<uint8_t, 2> p{static_cast<uint8_t>(item), value};
    return encodeFrame(0x0F, 0x92, p);
}

std::vector<uint8_t> eraseMemoryFrame() { return frame0(0x4B, 0x81); }
std::vector<uint8_t> getDeviceNameFrame() { return frame0(0xFF, 0x01); }
std::vector<uint8_t> getFamilyInfoFrame() { return frame0(0x51, 0x01); }
std::vector<uint8_t> setFamilyStreamFrame(bool on) { return frame1(0x50, 0x02, on ? 1 : 0); }

std::string nibbleVersion(std::span<const uint8_t> bytes)
{
    std::string out;
    for (uint8_t b : bytes) {
        for (int v : {b >> 4, b & 0x0F}) {
            if (!out.empty())
                out += '.';
            out += std::to_string(v);
        }
    }
    return out;
}

std::optional<DeviceInfo> decodeDeviceInfo(const DeviceFrame &f)
{
    if (!is(f, 0xF0, 0x01) || f.params.size() < 3)
        return std::nullopt;
    const std::span<const uint8_t> p(f.params);
    // Two bytes of software version, one of hardware version, the rest text. With exactly three
    // parameters the product ID is empty.
    return DeviceInfo{nibbleVersion(p.subspan(0, 2)), nibbleVersion(p.subspan(2, 1)), f.text(3)};
}

std::optional<ModelInfo> decodeModelInfo(const DeviceFrame &f)
{
    if (!is(f, 0x0F, 0x03) || f.params.size() < 2)
        return std::nullopt;
    const std::span<const uint8_t> p(f.params);
    return ModelInfo{nibbleVersion(p.subspan(0, 1)), nibbleVersion(p.subspan(1, 1)), f.text(2)};
}

std::optional<FamilyInfo> decodeFamilyInfo(const DeviceFrame &f)
{
    // Exactly two parameters, where the other decoders here accept a longer frame and ignore or
    // use the rest.
    if (!is(f, 0x51, 0x01) || f.params.size() != 2)
        return std::nullopt;
    const std::span<const uint8_t> p(f.params);
    return FamilyInfo{nibbleVersion(p.subspan(0, 1)), nibbleVersion(p.subspan(1, 1))};
}

std::optional<std::string> decodeTextAnswer(const DeviceFrame &f, uint8_t t, uint8_t c)
{
    // A matching frame without text gives nothing, so a returned string has at least one
    // character.
    if (!is(f, t, c) || f.params.empty())
        return std::nullopt;
    return f.text(0);
}

std::optional<DeviceClock> decodeDeviceClock(const DeviceFrame &f)
{
    // Seven bytes: two for the year and one for each other field. The values are passed on without
    // a check that they form a real date.
    if (!is(f, 0x0F, 0x06) || f.params.size() < 7)
        return std::nullopt;
    const auto &p = f.params;
    return DeviceClock{be::get16(p.data()), p[2], p[3], p[4], p[5], p[6]};
}

std::optional<AlarmBlock> decodeAlarmBlock(const DeviceFrame &f)
{
    if (!is(f, 0x0F, 0x0C) || f.params.size() < 6)
        return std::nullopt;
    const auto &p = f.params;
    // The probe-off switch is on at exactly 1, while the other two are on at any non-zero value.
    return AlarmBlock{p[0] != 0, p[1], p[2], p[3], p[4] != 0, p[5] == 1};
}

std::optional<AlarmItem> decodeAlarmItem(const DeviceFrame &f)
{
    // The item number is not checked here; withAlarmItem ignores the ones it does not know.
    if (!(is(f, 0x0F, 0x11) || is(f, 0x0F, 0x12)) || f.params.size() < 2)
        return std::nullopt;
    return AlarmItem{f.params[0], f.params[1]};
}

// Works on its own copy, so the caller must store the result. A switch value of 2 counts as off
// here, although decodeAlarmBlock would read the sound alarm or pulse sound as on.
AlarmBlock withAlarmItem(AlarmBlock settings, const AlarmItem &item)
{
    switch (item.item) {
    case 1:
        settings.soundAlarm = item.value == 1;
        break;
    case 2:
        settings.spo2Low = item.value;
        break;
    case 3:
        settings.prLow = item.value;
        break;
    case 4:
        settings.prHigh = item.value;
        break;
    case 5:
        settings.pulseSound = item.value == 1;
        break;
    default:
        break;
    }
    return settings;
}

std::optional<ParamReport> decodeParamReport(const DeviceFrame &f)
{
    if (!(is(f, 0x0F, 0x01) || is(f, 0x53, 0x01)) || f.params.size() < 5)
        return std::nullopt;
    const auto &p = f.params;
    // Parameters 97, 72, 0, 35, 0x40 give SpO2 97, pulse rate 72 (low byte first), perfusion index
    // 3.5, a valid reading and measuring mode 1.
    ParamReport r;
    r.spo2 = p[0];
    r.pulseRate = le::get16(p.data() + 1);
    r.perfusionIndexTenths = p[3];
    r.noValidReading = (p[4] & 0x02) != 0;
    const int modeBits = (p[4] >> 6) & 0x03;
    // Bits 11 fall to mode 0 just like 00: 0x80 gives mode 2, 0xC0 gives 0.
    r.measuringMode = modeBits == 1 ? 1 : modeBits == 2 ? 2 : 0;
    // Len 8 means six parameters, the first size at which p[5] exists. In shorter reports both
    // battery fields stay empty, which differs from a reading of 0.
    if (f.len() > 7 && p.size() >= 6) {
        // 0x5E gives 30, that is 3.0 V. The whole byte is kept as well because the mask drops bits
        // 7-6, where a level may be sent instead.
        r.batteryTenthsVolt = static_cast<uint8_t>(p[5] & 0x1F);
        r.batteryByte = p[5];
    }
    return r;
}

std::optional<StatusReport> decodeStatusReport(const DeviceFrame &f)
{
    if (!is(f, 0x0F, 0x00) || f.params.empty())
        return std::nullopt;
    StatusReport r;
    // Four parameters are Len 6. A shorter report is still returned, with its flags unset, so the
    // caller can tell "not reported" from "off".
    if (f.params.size() >= 4) {
        r.probeOff = (f.params[1] & 0x02) != 0;
        r.waveStreamRunning = (f.params[2] & 0x20) != 0;
        r.paramStreamRunning = (f.params[3] & 0x01) != 0;
    }
    return r;
}

std::optional<std::vector<WaveSample>> decodeWaveReport(const DeviceFrame &f)
{
    if (!(is(f, 0x0F, 0x02) || is(f, 0x52, 0x01)) || f.params.empty())
        return std::nullopt;
    std::vector<WaveSample> samples;
    samples.reserve(f.params.size());
    // One sample per byte: 0x8B is value 11 with the beat mark, 10 is value 10 without it.
    for (uint8_t b : f.params)
        samples.push_back(WaveSample{static_cast<uint8_t>(b & 0x7F), (b & 0x80) != 0});
    return samples;
}

std::optional<FlowSnoreSample> decodeFlowSnoreReport(const DeviceFrame &f)
{
    if (!is(f, 0x2D, 0x01) || f.params.size() < 4)
        return std::nullopt;
    const auto &p = f.params;
    // Two 16-bit values, low byte first: flow in bytes 0 and 1, snore in 2 and 3.
    return FlowSnoreSample{le::get16(p.data()), le::get16(p.data() + 2)};
}

std::optional<uint8_t> decodeRespRateReport(const DeviceFrame &f)
{
    if (!is(f, 0x2D, 0x02) || f.params.empty())
        return std::nullopt;
    return f.params[0];
}

std::optional<TempReport> decodeTempReport(const DeviceFrame &f)
{
    if (!is(f, 0x3C, 0x01) || f.params.size() < 3)
        return std::nullopt;
    const auto &p = f.params;
    // Bit 0 is the unit and bits 1-2 the limit state, so 0x05 means Fahrenheit and above the high
    // limit. The value is high byte first: 0E 74 is 14 * 256 + 116 = 3700, or 37.00 degrees.
    return TempReport{(p[0] & 0x01) != 0, (p[0] >> 1) & 0x03, p[1] * 256 + p[2]};
}

std::optional<FamilyStatus> decodeFamilyStatus(const DeviceFrame &f)
{
    if (!is(f, 0x51, 0x02) || f.params.empty())
        return std::nullopt;
    // Only bit 3 is read; the other bits of the status byte are ignored.
    return FamilyStatus{(f.params[0] & 0x08) != 0};
}

} // namespace tl::frames
