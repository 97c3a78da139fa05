/*
 * Builds device frames and finds them again in a received byte stream. FrameScanner::feed appends
 * what was read; takeFrames then walks the buffer, asks examineFrame about the candidate at each
 * position and has frameAt decode the accepted ones. examineFrame judges from as few bytes as it
 * can, so a wrong candidate is dropped early while an undecided one waits in the buffer for a
 * later feed.
 */
#include "deviceframe.h"

#include "crc8maxim.h"

#include <algorithm>

namespace tl::frames {

std::optional<uint8_t> DeviceFrame::param(size_t i) const
{
    if (i >= params.size())
        return std::nullopt;
    return params[i];
}

std::string DeviceFrame::text(size_t from) const
{
    if (from >= params.size())
        return {};
    return std::string(params.begin() + static_cast<std::ptrdiff_t>(from), params.end());
}

std::vector<uint8_t> encodeFrame(uint8_t tokenValue, uint8_t cmd, std::span<const uint8_t> params)
{
    // Len is one byte and also counts Cmd and Crc: 253 + 2 = 255 is the most it can say.
    const size_t count = std::min(params.size(), kMaxParams);
    std::vector<uint8_t> out;
    out.reserve(count + kFrameOverhead);
    out.push_back(kFrameStart0);
    out.push_back(kFrameStart1);
    out.push_back(tokenValue);
    out.push_back(static_cast<uint8_t>(count + 2));
    out.push_back(cmd);
    out.insert(out.end(), params.begin(), params.begin() + static_cast<std::ptrdiff_t>(count));
    // The CRC covers everything pushed so far, start bytes included, so it must come last.
    out.push_back(Crc8Maxim(out.data(), out.size()));
    return out;
}

std::vector<uint8_t> encodeFrame(const DeviceFrame &frame) { return encodeFrame(frame.token, frame.cmd, frame.params); }

ScanStep examineFrame(std::span<const uint8_t> bytes, DirectionMask directions)
{
    const size_t n = bytes.size();
    if (n == 0)
        return {ScanStatus::NeedMore, 0};
    if (bytes[0] != kFrameStart0)
        return {ScanStatus::Malformed, 0};
    if (n < 2)
        return {ScanStatus::NeedMore, 0};
    if (bytes[1] != kFrameStart1)
        return {ScanStatus::Malformed, 0};
    if (n < 4)
        return {ScanStatus::NeedMore, 0};
    const uint8_t len = bytes[3];
    if (len < 2)
        return {ScanStatus::Malformed, 0};
    if (n < 5)
        return {ScanStatus::NeedMore, 0};
    // Token, command and Len are known: refuse early what the table does not
    // list, so a bogus Len of 255 does not hold back the frames behind it.
    if (findCommand(bytes[2], bytes[4], len, directions) == nullptr)
        return {ScanStatus::Malformed, 0};
    // Len leaves out the four bytes up to and including itself: Len 7 makes an 11-byte frame with
    // its CRC at index 10.
    const size_t length = static_cast<size_t>(len) + 4;
    if (n < length)
        return {ScanStatus::NeedMore, 0};
    if (Crc8Maxim(bytes.data(), length - 1) != bytes[length - 1])
        return {ScanStatus::Malformed, 0};
    return {ScanStatus::Frame, length};
}

DeviceFrame frameAt(std::span<const uint8_t> bytes, size_t length)
{
    DeviceFrame frame;
    // Keeps the fixed offsets below inside the span; a length that does not fit gives a default
    // frame.
    if (length < kFrameOverhead || bytes.size() < length)
        return frame;
    frame.token = bytes[2];
    frame.cmd = bytes[4];
    frame.params.assign(bytes.begin() + 5, bytes.begin() + static_cast<std::ptrdiff_t>(length - 1));
    return frame;
}

// The floor of 259 is the longest frame, 255 + 4; with less room a long candidate would lose its
// head before it could complete.
FrameScanner::FrameScanner(size_t capacity, DirectionMask directions)
    : m_capacity(std::max<size_t>(capacity, 259)), m_directions(directions)
{ }

void FrameScanner::feed(std::span<const uint8_t> bytes)
{
    if (bytes.size() >= m_capacity) {
        m_buffer.assign(bytes.end() - static_cast<std::ptrdiff_t>(m_capacity), bytes.end());
        return;
    }
    // Room is made before the insert: with 4000 bytes held, 200 new and a capacity of 4096, the
    // oldest 104 go.
    const size_t total = m_buffer.size() + bytes.size();
    if (total > m_capacity)
        m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(total - m_capacity));
    m_buffer.insert(m_buffer.end(), bytes.begin(), bytes.end());
}

std::vector<DeviceFrame> FrameScanner::takeFrames()
{
    std::vector<DeviceFrame> frames;
    const std::span<const uint8_t> all(m_buffer);
    // The scan stops at the first candidate that needs more bytes: deciding
    // about the bytes behind it first would make the result depend on where
    // a read ended (a valid frame inside a longer frame's parameters).
    size_t j = 0;
    while (j < all.size()) {
        const ScanStep step = examineFrame(all.subspan(j), m_directions);
        if (step.status == ScanStatus::NeedMore)
            break;
        if (step.status == ScanStatus::Frame) {
            frames.push_back(frameAt(all.subspan(j), step.length));
            j += step.length;
            continue;
        }
        ++j;
    }
    // j stands at the waiting candidate or at the end, so only decided bytes go. `all` views
    // m_buffer and must not be used after this.
    m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(j));
    return frames;
}

} // namespace tl::frames
