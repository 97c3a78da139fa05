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
