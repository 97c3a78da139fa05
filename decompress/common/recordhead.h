#pragma once

#include <cstddef>
#include <cstdint>

#include "tl/byteorder.h"

namespace tl::decompress {

// RecordHead: 64 bytes at the start of every stage file, copied unchanged by
// both steps. The fields the steps use (little-endian, not aligned):
//
//   offset  width   name
//   0       uint16  start_tag   0x55AA (bytes AA 55)
//   19      uint16  SegLen      bytes of one raw segment (one second)
//   21      uint32  SegCnt      seconds; a multiple of 60
inline constexpr size_t kRecordHeadSize = 64;
inline constexpr size_t kSegmentHeadSize = 55;
inline constexpr uint16_t kStartTag = 0x55AA;
inline constexpr uint32_t kSecondsPerBlock = 60;

// Buffers of the original recorder firmware's tools, kept as limits.
inline constexpr size_t kHuffmanBodyMax = 40'960; // body and decoded bytes of one block
inline constexpr size_t kDeltaCodeMax = 1'024;    // one delta code, and its samples
inline constexpr size_t kSegLenMax = 1'024;       // one raw segment in the verification
inline constexpr int CodeLenMax = 32;

struct RecordHead {
    uint16_t start_tag = 0;
    uint16_t SegLen = 0;
    uint32_t SegCnt = 0;

    static RecordHead parse(const uint8_t *head)
    {
        RecordHead h;
        h.start_tag = le::get16(head);
        h.SegLen = le::get16(head + 19);
        h.SegCnt = le::get32(head + 21);
        return h;
    }
};

} // namespace tl::decompress
