/*
 * Rebuilds the 24-bit samples of one segment by adding each difference to a running sum. On a
 * failure after the first sample, the result still counts the bytes written so far, so callers
 * must check the status too.
 */
#include "delta.h"

#include "tl/byteorder.h"

namespace tl::decompress {

const char *describe(DeltaStatus status)
{
    switch (status) {
    case DeltaStatus::Ok:
        return "ok";
    case DeltaStatus::TooShort:
        return "delta code shorter than its first sample";
    case DeltaStatus::CutDifference:
        return "delta code ends inside a difference";
    case DeltaStatus::OutputTooLarge:
        return "segment samples larger than 1024 bytes";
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
    uint32_t value = le::get24(code.data());
    out[0] = code[0];
    out[1] = code[1];
    out[2] = code[2];
    size_t written = 3;
    size_t at = 3;
    while (at < d) {
        uint32_t diff;
        if ((code[at] & 0x80) == 0) {
            // The length is checked before the bytes are fetched, so a cut difference is never
            // read past the end.
            if (at + 2 > d)
                return {DeltaStatus::CutDifference, written};
            const uint32_t raw = be::get16(code.data() + at);
            // Sign-extend 15 bits to 24 (the sum is kept modulo 2^24).
            diff = (raw & 0x4000) ? (raw | 0xFF8000u) : raw;
            at += 2;
        } else {
            if (at + 3 > d)
                return {DeltaStatus::CutDifference, written};
            // The mask drops the marker bit: FF FF FF becomes 7FFFFF, bit 22 is set, and extension
            // gives FFFFFF, which is -1.
            const uint32_t raw = be::get24(code.data() + at) & 0x7FFFFFu;
            diff = (raw & 0x400000) ? (raw | 0x800000u) : raw;
            at += 3;
        }
        // Only whole samples are written; a 1,024-byte output stops at 1,023.
        if (written + 3 > out.size())
            return {DeltaStatus::OutputTooLarge, written};
        value = (value + diff) & 0xFFFFFFu;
        le::put24(out.data() + written, value);
        written += 3;
    }
    return {DeltaStatus::Ok, written};
}

} // namespace tl::decompress
