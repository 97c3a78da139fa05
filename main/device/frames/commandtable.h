#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace tl::frames {

// Token groups of the device frame.
namespace token {
inline constexpr uint8_t kOximeter = 0x0F;
inline constexpr uint8_t kDevice = 0xF0;
inline constexpr uint8_t kUserId = 0xE1;
inline constexpr uint8_t kMemory = 0x4B;
inline constexpr uint8_t kRespiration = 0x2D;
inline constexpr uint8_t kTemperature = 0x3C;
inline constexpr uint8_t kFamilyName = 0xFF;
inline constexpr uint8_t kFamilyStream = 0x50;
inline constexpr uint8_t kFamilyInfo = 0x51;
inline constexpr uint8_t kFamilyWave = 0x52;
inline constexpr uint8_t kFamilyParam = 0x53;
} // namespace token

// A frame kind: the token and command that tell what a frame is. Receivers
// test frames against these names, never against raw codes.
struct FrameKind {
    uint8_t token = 0;
    uint8_t cmd = 0;

    constexpr bool operator==(const FrameKind &) const = default;
};

// Every kind of the command table, named after its row ("X answer" as
// kXAnswer). Requests carry the command with bit 7 set; the second device
// family keeps one code for request and answer.
namespace kind {
inline constexpr FrameKind kGetDeviceInfo{token::kDevice, 0x81};
inline constexpr FrameKind kGetDeviceInfoAnswer{token::kDevice, 0x01};
inline constexpr FrameKind kGetSerialNumber{token::kDevice, 0x82};
inline constexpr FrameKind kGetSerialNumberAnswer{token::kDevice, 0x02};
inline constexpr FrameKind kGetBattery{token::kDevice, 0x83};
inline constexpr FrameKind kGetBatteryAnswer{token::kDevice, 0x03};
inline constexpr FrameKind kGetBacklight{token::kDevice, 0x84};
inline constexpr FrameKind kGetBacklightAnswer{token::kDevice, 0x04};
inline constexpr FrameKind kSetBacklight{token::kDevice, 0x85};
inline constexpr FrameKind kGetStatusText{token::kDevice, 0x86};
inline constexpr FrameKind kGetStatusTextAnswer{token::kDevice, 0x06};
inline constexpr FrameKind kEnterDiskMode{token::kDevice, 0x87};
inline constexpr FrameKind kEnterDiskModeAnswer{token::kDevice, 0x07};
inline constexpr FrameKind kGetUserId{token::kUserId, 0x81};
inline constexpr FrameKind kGetUserIdAnswer{token::kUserId, 0x01};
inline constexpr FrameKind kSetUserId{token::kUserId, 0x82};
inline constexpr FrameKind kKeepAlive{token::kOximeter, 0x80};
inline constexpr FrameKind kGetModelInfo{token::kOximeter, 0x83};
inline constexpr FrameKind kGetModelInfoAnswer{token::kOximeter, 0x03};
inline constexpr FrameKind kSetParamStream{token::kOximeter, 0x84};
inline constexpr FrameKind kSetParamStreamAnswer{token::kOximeter, 0x04};
inline constexpr FrameKind kSetWaveStream{token::kOximeter, 0x85};
inline constexpr FrameKind kSetWaveStreamAnswer{token::kOximeter, 0x05};
inline constexpr FrameKind kGetDeviceClock{token::kOximeter, 0x86};
inline constexpr FrameKind kGetDeviceClockAnswer{token::kOximeter, 0x06};
inline constexpr FrameKind kSetDeviceClock{token::kOximeter, 0x87};
inline constexpr FrameKind kSetDeviceClockAnswer{token::kOximeter, 0x07};
inline constexpr FrameKind kGetAlarmBlock{token::kOximeter, 0x8C}; // Len 3
inline constexpr FrameKind kSetAlarmBlock{token::kOximeter, 0x8C}; // Len 9
inline constexpr FrameKind kGetAlarmBlockAnswer{token::kOximeter, 0x0C};
inline constexpr FrameKind kGetAlarmItem{token::kOximeter, 0x91};
inline constexpr FrameKind kGetAlarmItemAnswer{token::kOximeter, 0x11};
inline constexpr FrameKind kSetAlarmItem{token::kOximeter, 0x92};
inline constexpr FrameKind kSetAlarmItemAnswer{token::kOximeter, 0x12};
inline constexpr FrameKind kStatusReport{token::kOximeter, 0x00};
inline constexpr FrameKind kParamReport{token::kOximeter, 0x01};
inline constexpr FrameKind kFamilyParamReport{token::kFamilyParam, 0x01};
inline constexpr FrameKind kWaveReport{token::kOximeter, 0x02};
inline constexpr FrameKind kFamilyWaveReport{token::kFamilyWave, 0x01};
inline constexpr FrameKind kFlowSnoreReport{token::kRespiration, 0x01};
inline constexpr FrameKind kRespRateReport{token::kRespiration, 0x02};
inline constexpr FrameKind kTempReport{token::kTemperature, 0x01};
inline constexpr FrameKind kEraseMemory{token::kMemory, 0x81};
inline constexpr FrameKind kEraseMemoryAnswer{token::kMemory, 0x01};
inline constexpr FrameKind kGetDeviceName{token::kFamilyName, 0x01};
inline constexpr FrameKind kGetDeviceNameAnswer{token::kFamilyName, 0x01};
inline constexpr FrameKind kGetFamilyInfo{token::kFamilyInfo, 0x01};
inline constexpr FrameKind kGetFamilyInfoAnswer{token::kFamilyInfo, 0x01};
inline constexpr FrameKind kFamilyStatus{token::kFamilyInfo, 0x02};
inline constexpr FrameKind kSetFamilyStream{token::kFamilyStream, 0x02};
} // namespace kind

enum class Direction : uint8_t {
    Request = 1, // host to device
    Answer = 2,  // the device's answer to a request
    Report = 4,  // sent by the device on its own once a stream is on
};

// Which frames a receiver takes: a bit set of Direction values.
using DirectionMask = uint8_t;
inline constexpr DirectionMask kFromHost = static_cast<DirectionMask>(Direction::Request);
inline constexpr DirectionMask kFromDevice =
    static_cast<DirectionMask>(Direction::Answer) | static_cast<DirectionMask>(Direction::Report);
inline constexpr DirectionMask kAnyDirection = kFromHost | kFromDevice;

// Len rule of an entry: exactly `len`, or (moreThanTwo) any Len above 2.
struct LenRule {
    uint8_t len = 2;
    bool moreThanTwo = false;

    constexpr bool accepts(uint8_t value) const { return moreThanTwo ? value > 2 : value == len; }
};

inline constexpr LenRule exactly(uint8_t len) { return LenRule{len, false}; }
inline constexpr LenRule moreThanTwo() { return LenRule{3, true}; }

struct CommandEntry {
    std::string_view name; // request name, or "<request> answer" / report name
    Direction direction;
    uint8_t token;
    uint8_t cmd;
    LenRule len;
};

// Every frame the system sends or understands, one row per direction.
std::span<const CommandEntry> commandTable();

// The first entry of the table that matches token, command and Len within the
// given directions, or nullptr.
const CommandEntry *findCommand(uint8_t token, uint8_t cmd, uint8_t len, DirectionMask directions = kAnyDirection);

} // namespace tl::frames
