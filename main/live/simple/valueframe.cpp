/*
 * Builds and recognises the value frames and builds the answers to them, with one CRC routine
 * serving both directions. The scan keeps no state between calls, so a frame cut off at the end of
 * the buffer is found only when its bytes are passed in again with the rest.
 */
#include "valueframe.h"

#include "crc8maxim.h"

namespace tl::live::simple {

namespace {

constexpr uint8_t kHead = 0xA5;
constexpr uint8_t kFrameLen = 0x05;
constexpr uint8_t kAnswerLen = 0x04;
constexpr uint8_t kKind = 0x04;
constexpr uint8_t kSub = 0x01;

} // namespace

QByteArray encodeValueFrame(uint8_t spo2, uint8_t pulseRate)
{
    const uint8_t b[6] = {kHead, kFrameLen, kKind, kSub, spo2, pulseRate};
    QByteArray out(reinterpret_cast<const char *>(b), 6);
    out += char(frames::Crc8MaximAlt(b, 6));
    return out;
}

QByteArray valueAnswer(bool accepted)
{
    const uint8_t b[5] = {kHead, kAnswerLen, kKind, kSub, uint8_t(accepted ? 0 : 1)};
    QByteArray out(reinterpret_cast<const char *>(b), 5);
    out += char(frames::Crc8MaximAlt(b, 5));
    return out;
}

ValueFrameScan scanValueFrames(const uint8_t *bytes, size_t count)
{
    ValueFrameScan scan;
    if (count < size_t(kValueFrameSize))
        return scan;
    // With 7 bytes only i = 0 is tried, which keeps f[6] inside the buffer.
    for (size_t i = 0; i + kValueFrameSize <= count; ++i) {
        const uint8_t *f = bytes + i;
        if (f[0] != kHead || f[1] != kFrameLen || f[2] != kKind || f[3] != kSub)
            continue;
        ValueFrameEvent e;
        e.offset = int(i);
        e.accepted = frames::Crc8MaximAlt(f, 6) == f[6];
        // A refused event keeps both values at 0.
        if (e.accepted) {
            e.spo2 = f[4];
            e.pulseRate = f[5];
            scan.consumed = int(i) + kValueFrameSize;
        }
        scan.events.push_back(e);
    }
    return scan;
}

} // namespace tl::live::simple
