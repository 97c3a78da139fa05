#include "delta.h"

namespace tl::decompress {

const char *describe(DeltaStatus status)
{
    switch (status) {
    case DeltaStatus::Ok: return "ok";
    case DeltaStatus::TooShort: return "delta code shorter than its first sample";
    case DeltaStatus::CutDifference: return "delta code ends inside a difference";
    case DeltaStatus::OutputTooLarge: return "segment samples larger than 1024 bytes";
    }
    return "unknown";
}

DeltaResult DecodeDeltaBlock(std::span<const uint8_t> code, std::span<uint8_t> out)
{
    const size_t d = code.size();
    if (d < 3)
        return {DeltaStatus::TooShort, 0};
    if (out.size() < 3)
        return {DeltaStatus::OutputTooLarge, 0};
    uint32_t value = static_cast<uint32_t>(code[0]) | (static_cast<uint32_t>(code[1]) << 8)
                     | (static_cast<uint32_t>(code[2]) << 16);
    out[0] = code[0];
    out[1] = code[1];
    out[2] = code[2];
    size_t written = 3;
    size_t at = 3;
    while (at < d) {
        uint32_t diff;
        if ((code[at] & 0x80) == 0) {
            if (at + 2 > d)
                return {DeltaStatus::CutDifference, written};
            const uint32_t raw = (static_cast<uint32_t>(code[at]) << 8) | code[at + 1];
            // Sign-extend 15 bits to 24 (the sum is kept modulo 2^24).
            diff = (raw & 0x4000) ? (raw | 0xFF8000u) : raw;
            at += 2;
        } else {
            if (at + 3 > d)
                return {DeltaStatus::CutDifference, written};
            const uint32_t raw = ((static_cast<uint32_t>(code[at]) & 0x7F) << 16)
                                 | (static_cast<uint32_t>(code[at + 1]) << 8) | code[at + 2];
            diff = (raw & 0x400000) ? (raw | 0x800000u) : raw;
            at += 3;
        }
        if (written + 3 > out.size())
            return {DeltaStatus::OutputTooLarge, written};
        value = (value + diff) & 0xFFFFFFu;
        out[written] = static_cast<uint8_t>(value);
        out[written + 1] = static_cast<uint8_t>(value >> 8);
        out[written + 2] = static_cast<uint8_t>(value >> 16);
        written += 3;
    }
    return {DeltaStatus::Ok, written};
}

} // namespace tl::decompress
