#pragma once

#include "commandtable.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tl::frames {

// Device frame, multi-byte parameters big-endian unless a report says otherwise:
//
//   offset    width      field
//   0         1          0xAA
//   1         1          0x55
//   2         1          Token   function group
//   3         1          Len     bytes after this one: Cmd + Params + Crc
//   4         1          Cmd
//   5         Len - 2    Params
//   Len + 3   1          Crc     Crc8Maxim of bytes 0 .. Len + 2
//
// A frame is Len + 4 bytes; the smallest (no parameters) is 6.
struct DeviceFrame {
    uint8_t token = 0;
    uint8_t cmd = 0;
    std::vector<uint8_t> params;

    uint8_t len() const { return static_cast<uint8_t>(params.size() + 2); }
    // Parameter i, or nothing when the frame is too short for it.
    std::optional<uint8_t> param(size_t i) const;
    // Parameters from `from` to the end as raw 8-bit characters.
    std::string text(size_t from) const;

    bool operator==(const DeviceFrame &) const = default;
};

// Whether a frame is of the given kind (token and command; Len is not looked at).
inline bool isKind(const DeviceFrame &frame, FrameKind k) { return frame.token == k.token && frame.cmd == k.cmd; }

inline constexpr uint8_t kFrameStart0 = 0xAA;
inline constexpr uint8_t kFrameStart1 = 0x55;
inline constexpr size_t kFrameOverhead = 6;
inline constexpr size_t kMaxParams = 253; // Len is one byte

// Whole frame bytes, CRC included. Parameters beyond 253 bytes cannot be
// framed; they are cut (callers build only short frames).
std::vector<uint8_t> encodeFrame(const DeviceFrame &frame);
std::vector<uint8_t> encodeFrame(uint8_t tokenValue, uint8_t cmd, std::span<const uint8_t> params = {});

// What lies at the start of a byte run.
enum class ScanStatus {
    NeedMore,  // could still become a frame once more bytes arrive
    Malformed, // can never be an accepted frame: drop one byte and look again
    Frame,     // an accepted frame of `length` bytes
};

struct ScanStep {
    ScanStatus status = ScanStatus::NeedMore;
    size_t length = 0;
};

// Examines the candidate at bytes[0]. A frame is accepted when its start,
// CRC and a command-table entry within `directions` (token, command, Len
// rule) all match.
ScanStep examineFrame(std::span<const uint8_t> bytes, DirectionMask directions = kAnyDirection);

// Decodes an accepted frame of examineFrame (no checks repeated).
DeviceFrame frameAt(std::span<const uint8_t> bytes, size_t length);

// Receive buffer of one link. Scans from the start; an accepted frame moves
// the scan past it, anything else one byte on; an incomplete candidate stays
// until more bytes arrive. The buffer never grows past its capacity: when new
// bytes would overflow it, the oldest bytes are dropped.
class FrameScanner
{
public:
    explicit FrameScanner(size_t capacity = 4096, DirectionMask directions = kFromDevice);

    void feed(std::span<const uint8_t> bytes);
    // Every frame accepted by the scan, in order; consumed bytes are removed.
    std::vector<DeviceFrame> takeFrames();
    size_t pending() const { return m_buffer.size(); }
    void clear() { m_buffer.clear(); }

private:
    std::vector<uint8_t> m_buffer;
    size_t m_capacity;
    DirectionMask m_directions;
};

} // namespace tl::frames
