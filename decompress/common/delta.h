#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tl::decompress {

// Delta code of one segment (D bytes): the first sample as 3 bytes (24-bit
// two's complement, little-endian), then one big-endian difference per
// further sample, marked by bit 7 of its first byte:
//   clear: 2 bytes, 15-bit two's complement (-16,384..16,383)
//   set:   3 bytes, 23-bit two's complement (-4,194,304..4,194,303)
// Samples are the low 24 bits of the running sum, 3 bytes little-endian.

enum class DeltaStatus {
    Ok,
    TooShort,       // shorter than the first sample
    CutDifference,  // the last difference runs past the end of the code
    OutputTooLarge, // more sample bytes than the output holds
};

const char *describe(DeltaStatus status);

struct DeltaResult {
    DeltaStatus status = DeltaStatus::Ok;
    size_t bytes = 0; // 3 per sample
};

DeltaResult DecodeDeltaBlock(std::span<const uint8_t> code, std::span<uint8_t> out);

} // namespace tl::decompress
