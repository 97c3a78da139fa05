#pragma once

// The value frames of the simple wireless SpO2 device and the host's
// answers:
//
//   offset  value frame (device to host)       answer (host to device)
//   0       0xA5                               0xA5
//   1       Len 0x05 (bytes after it, CRC in)  Len 0x04
//   2       0x04                               0x04
//   3       0x01                               0x01
//   4       SpO2 in percent                    status: 0 accepted, 1 CRC error
//   5       pulse rate in beats per minute     CRC
//   6       CRC                                -
//
// The CRC is Crc8MaximAlt over every byte before it, so the two answers
// are always A5 04 04 01 00 B5 and A5 04 04 01 01 EB.

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tl::live::simple {

inline constexpr int kValueFrameSize = 7;
inline constexpr int kAnswerSize = 6;

// One value frame with its CRC (the simulator's side).
QByteArray encodeValueFrame(uint8_t spo2, uint8_t pulseRate);
// The host's answer to a frame.
QByteArray valueAnswer(bool accepted);

// What a scan of the receive buffer found, in buffer order: every place
// where a frame header stands, accepted when its CRC matches.
struct ValueFrameEvent {
    int offset = 0;
    bool accepted = false;
    uint8_t spo2 = 0;
    uint8_t pulseRate = 0;
};
struct ValueFrameScan {
    std::vector<ValueFrameEvent> events;
    // Bytes up to the end of the last accepted frame; 0 when none was.
    int consumed = 0;
};

// Looks at every position that still has a whole frame after it (the scan
// goes on one byte after each header, accepted or not). Bytes before and
// inside a refused frame stay unless an accepted frame follows, so a
// refused frame is answered again at the next scan.
ValueFrameScan scanValueFrames(const uint8_t *bytes, size_t count);

} // namespace tl::live::simple
