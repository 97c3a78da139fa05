#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tl::decompress {

// HuffmanBlock body (L bytes), decoding to the delta-stage bytes of 60 s:
//
//   offset     width    content
//   0          1        bit 7 escape mode; bits 0..6 M, the longest code length (<= 32)
//   1          1        U: padding bits at the low end of the last byte
//   2          M        C[1..M]: number of codes of each length
//   2 + M      S        symbols in code order, S = C[1] + ... + C[M]
//   2 + M + S  rest     code stream, most significant bit first
//
// Codes are canonical: the first length in use starts at code 0, each next
// length k at (F[p] + C[p]) << (k - p). The first stream byte always gives 8
// bits; the last one (loaded after the first) gives 8 - U. In escape mode the
// highest code of the longest length is followed by an 8-bit literal.
// Decoding ends when a symbol ends exactly on the last valid bit.

enum class HuffmanStatus {
    Ok,
    CodeLenTooLong,   // M above 32 ("Real_Code_Len_Max > CODE_LEN_MAX")
    TableOutsideBody, // the counts or symbols run past the body
    OverfullTable,    // more codes of a length than the length can hold
    BadPadding,       // U above 7
    StreamTooShort,   // fewer than two stream bytes: the stream cannot end
    NoMatchingCode,
    RunsPastEnd,    // a code or literal does not end inside the body
    OutputTooLarge, // decoded bytes beyond the 40,960-byte buffer
};

const char *describe(HuffmanStatus status);

struct HuffmanResult {
    HuffmanStatus status = HuffmanStatus::Ok;
    size_t bytes = 0; // bytes appended to out
};

// Decodes one body into `out`, never more than out.size() bytes; bytes is
// what was written, also on failure.
HuffmanResult DecodeHuffmanBlock(std::span<const uint8_t> body, std::span<uint8_t> out);
// Appends the decoded bytes of one body to `out`, never more than
// `outLimit` bytes in all.
HuffmanResult DecodeHuffmanBlock(std::span<const uint8_t> body, std::vector<uint8_t> &out, size_t outLimit = 40'960);

} // namespace tl::decompress
