#pragma once

// Test-side inverse of the two decompression stages: a delta encoder and a
// canonical Huffman encoder per 60-second block.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace tl::sim::kv71 {

// First sample as 3 bytes, then each difference (modulo 2^24) as the 2-byte
// 15-bit form when it fits, else the 3-byte 23-bit form. `longForm(i)` may
// force the 3-byte form for sample i. Nothing when a difference fits neither.
std::optional<std::vector<uint8_t>> encodeDelta(std::span<const uint32_t> samples,
                                                const std::function<bool(size_t)> &longForm = {});

struct HuffmanOptions {
    bool escapeMode = false;
    // In escape mode, bytes seen at most this often in the block are written
    // as the escape code and an 8-bit literal.
    size_t rareCount = 2;
};

// A HuffmanBlock body for `data`: canonical code lengths of up to 32 bits,
// the escape (in escape mode) as the highest code of the longest length, and
// the padding count U of the last byte. Nothing when the codes would be
// longer than 32 bits or the stream shorter than two bytes.
std::optional<std::vector<uint8_t>> encodeHuffman(std::span<const uint8_t> data, const HuffmanOptions &options = {});

// Builds a body from explicit code lengths (lengths[b] = 0: byte b has no
// code) for hand-made tables; the escape, when given a length, sorts last in
// its length. Writes the bits of `data` and pads the last byte.
std::optional<std::vector<uint8_t>> encodeHuffmanWithLengths(std::span<const uint8_t> data,
                                                             std::span<const uint8_t, 256> lengths,
                                                             uint8_t escapeLength = 0);

} // namespace tl::sim::kv71
