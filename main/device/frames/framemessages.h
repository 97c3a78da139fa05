#pragma once

#include "deviceframe.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tl::frames {

// ---- Requests (whole frame bytes) ----------------------------------------

std::vector<uint8_t> getDeviceInfoFrame();   // AA 55 F0 02 81 19
std::vector<uint8_t> getSerialNumberFrame(); // AA 55 F0 02 82 FB
std::vector<uint8_t> getBatteryFrame();
std::vector<uint8_t> getBacklightFrame(); // AA 55 F0 02 84 26
std::vector<uint8_t> setBacklightFrame(uint8_t level);
std::vector<uint8_t> getStatusTextFrame(); // AA 55 F0 02 86 9A
std::vector<uint8_t> enterDiskModeFrame(); // AA 55 F0 02 87 C4
std::vector<uint8_t> getUserIdFrame();     // AA 55 E1 02 81 F8
// An empty ID is sent as one blank; IDs longer than a frame holds are cut.
std::vector<uint8_t> setUserIdFrame(std::string_view id);
std::vector<uint8_t> keepAliveFrame(uint8_t count);
std::vector<uint8_t> getModelInfoFrame();
std::vector<uint8_t> setParamStreamFrame(bool on);
std::vector<uint8_t> setWaveStreamFrame(bool on);
std::vector<uint8_t> getDeviceClockFrame(); // AA 55 0F 02 86 48

struct DeviceClock {
    int year = 2000;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
};
std::vector<uint8_t> setDeviceClockFrame(const DeviceClock &clock);

struct AlarmBlock {
    bool soundAlarm = false;
    uint8_t spo2Low = 0;
    uint8_t prLow = 0;
    uint8_t prHigh = 0;
    bool pulseSound = false;
    bool probeOffAlarm = false;
};
std::vector<uint8_t> getAlarmBlockFrame();
std::vector<uint8_t> setAlarmBlockFrame(const AlarmBlock &block);
// Items 0..5; anything else sends nothing.
std::optional<std::vector<uint8_t>> getAlarmItemFrame(int item);
std::optional<std::vector<uint8_t>> setAlarmItemFrame(int item, uint8_t value);
std::vector<uint8_t> eraseMemoryFrame();
std::vector<uint8_t> getDeviceNameFrame();
std::vector<uint8_t> getFamilyInfoFrame();
std::vector<uint8_t> setFamilyStreamFrame(bool on);

// ---- Answers and reports ---------------------------------------------------
// Each decoder checks token, command and that the frame carries every byte it
// reads; a short frame gives nothing.

// "a.b" or "a.b.c.d": the decimal value of each nibble joined by ".".
std::string nibbleVersion(std::span<const uint8_t> bytes);

struct DeviceInfo {              // F0 01
    std::string softwareVersion; // four nibbles
    std::string hardwareVersion; // two nibbles
    std::string productId;
};
std::optional<DeviceInfo> decodeDeviceInfo(const DeviceFrame &frame);

struct ModelInfo { // 0F 03
    std::string softwareVersion;
    std::string hardwareVersion;
    std::string modelName;
};
std::optional<ModelInfo> decodeModelInfo(const DeviceFrame &frame);

struct FamilyInfo { // 51 01
    std::string softwareVersion;
    std::string hardwareVersion;
};
std::optional<FamilyInfo> decodeFamilyInfo(const DeviceFrame &frame);

// Text answers: serial number F0 02, status text F0 06, user ID E1 01,
// device name FF 01.
std::optional<std::string> decodeTextAnswer(const DeviceFrame &frame, uint8_t tokenValue, uint8_t cmd);

std::optional<DeviceClock> decodeDeviceClock(const DeviceFrame &frame); // 0F 06
std::optional<AlarmBlock> decodeAlarmBlock(const DeviceFrame &frame);   // 0F 0C

struct AlarmItem { // 0F 11 (value) and 0F 12 (status)
    uint8_t item = 0;
    uint8_t value = 0;
};
std::optional<AlarmItem> decodeAlarmItem(const DeviceFrame &frame);
// The settings with one item's answer in: 1 alarm sound, 2 SpO2 low, 3 PR
// low, 4 PR high, 5 pulse sound (a switch is on at 1 only); any other item
// changes nothing.
AlarmBlock withAlarmItem(AlarmBlock settings, const AlarmItem &item);

struct ParamReport { // 0F 01 or 53 01
    uint8_t spo2 = 0;
    uint16_t pulseRate = 0;
    uint8_t perfusionIndexTenths = 0;
    bool noValidReading = false;              // status bit 1: alarms are suspended
    int measuringMode = 0;                    // status bits 6..7: 01 -> 1, 10 -> 2, else 0
    std::optional<uint8_t> batteryTenthsVolt; // when Len > 7
    std::optional<uint8_t> batteryByte;       // when Len > 7: tenths of a volt in bits 4-0, else a level in 7-6
};
std::optional<ParamReport> decodeParamReport(const DeviceFrame &frame);

struct StatusReport { // 0F 00
    // Present only when Len >= 6.
    std::optional<bool> probeOff;
    std::optional<bool> waveStreamRunning;
    std::optional<bool> paramStreamRunning;
};
std::optional<StatusReport> decodeStatusReport(const DeviceFrame &frame);

struct WaveSample {
    uint8_t value = 0; // low seven bits
    bool beat = false; // bit 7
};
std::optional<std::vector<WaveSample>> decodeWaveReport(const DeviceFrame &frame); // 0F 02 or 52 01

struct FlowSnoreSample { // 2D 01
    uint16_t flow = 0;
    uint16_t snore = 0;
};
std::optional<FlowSnoreSample> decodeFlowSnoreReport(const DeviceFrame &frame);
std::optional<uint8_t> decodeRespRateReport(const DeviceFrame &frame); // 2D 02

struct TempReport { // 3C 01
    bool fahrenheit = false;
    int limitState = 0; // 1 below the low limit, 2 above the high limit
    int hundredths = 0; // temperature x 100
};
std::optional<TempReport> decodeTempReport(const DeviceFrame &frame);

struct FamilyStatus { // 51 02
    bool probeOff = false;
};
std::optional<FamilyStatus> decodeFamilyStatus(const DeviceFrame &frame);

} // namespace tl::frames
