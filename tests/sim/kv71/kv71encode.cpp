/*
 * Encodes test data in two compressed forms: 24-bit samples as differences, and bytes as a
 * canonical Huffman body. The two Huffman entry points differ only in where the code lengths come
 * from, byte counts or the caller; buildBody then adjusts the lengths, assigns the codes and
 * writes header and bit stream. Input that a form can't express gives nullopt, never partial
 * output.
 */
#include "kv71encode.h"

#include "tl/byteorder.h"

#include <algorithm>
#include <array>
#include <queue>

namespace tl::sim::kv71 {

// The first sample is stored whole, low byte first; the differences after it are high byte first,
// and their top bit tells two bytes (clear) from three (set). longForm gets the sample's index and
// can force three bytes on a difference that would fit in two.
std::optional<std::vector<uint8_t>> encodeDelta(std::span<const uint32_t> samples,
                                                const std::function<bool(size_t)> &longForm)
{
    if (samples.empty())
        return std::nullopt;
    std::vector<uint8_t> out;
    out.reserve(3 + 3 * samples.size());
    const uint32_t first = samples[0] & 0xFFFFFF;
    le::append24(out, first);
    for (size_t i = 1; i < samples.size(); ++i) {
        // The difference is taken modulo 2^24 and then sign-extended, so a step from 0xFFFFFF to 0
        // is +1 and the reverse is -1.
        const uint32_t raw = (samples[i] - samples[i - 1]) & 0xFFFFFF;
        const int32_t diff = (raw & 0x800000) ? static_cast<int32_t>(raw) - 0x1000000 : static_cast<int32_t>(raw);
        const bool forceLong = longForm && longForm(i);
        if (!forceLong && diff >= -16'384 && diff <= 16'383) {
            // 15 bits in two's complement: +5 is 00 05 and -1 is 7F FF.
            be::append16(out, static_cast<uint16_t>(static_cast<uint32_t>(diff) & 0x7FFF));
        } else if (diff >= -4'194'304 && diff <= 4'194'303) {
            // 23 bits below the marker bit: +20,000 is 80 4E 20.
            be::append24(out, 0x800000u | (static_cast<uint32_t>(diff) & 0x7FFFFF));
        } else {
            return std::nullopt;
        }
    }
    return out;
}

namespace {

constexpr int kEscape = 256;

// Huffman code lengths for the given weights (index 256 = escape).
std::array<int, 257> codeLengths(const std::array<uint64_t, 257> &weight, const std::array<bool, 257> &used)
{
    std::array<int, 257> length{};
    // Children are indexes into nodes, which stay good when the vector grows. Inner nodes have
    // symbol -1.
    struct Node {
        uint64_t w;
        int left, right, symbol;
    };
    std::vector<Node> nodes;
    using Item = std::pair<uint64_t, int>;
    // Lightest first; equal weights go by node index, so the same input gives the same lengths.
    std::priority_queue<Item, std::vector<Item>, std::greater<>> queue;
    for (int s = 0; s < 257; ++s) {
        if (!used[static_cast<size_t>(s)])
            continue;
        nodes.push_back({weight[static_cast<size_t>(s)], -1, -1, s});
        queue.push({nodes.back().w, static_cast<int>(nodes.size() - 1)});
    }
    // A lone symbol would sit at depth 0, but its code needs one bit.
    if (nodes.size() == 1) {
        length[static_cast<size_t>(nodes[0].symbol)] = 1;
        return length;
    }
    // Joins the two lightest nodes until one root is left; a symbol's depth below it is its code
    // length. Weights 1, 1 and 2 give lengths 2, 2 and 1.
    while (queue.size() > 1) {
        const auto [wa, a] = queue.top();
        queue.pop();
        const auto [wb, b] = queue.top();
        queue.pop();
        nodes.push_back({wa + wb, a, b, -1});
        queue.push({wa + wb, static_cast<int>(nodes.size() - 1)});
    }
    std::vector<std::pair<int, int>> stack{{queue.top().second, 0}};
    while (!stack.empty()) {
        const auto [n, depth] = stack.back();
        stack.pop_back();
        const Node &node = nodes[static_cast<size_t>(n)];
        if (node.symbol >= 0) {
            length[static_cast<size_t>(node.symbol)] = depth;
        } else {
            stack.push_back({node.left, depth + 1});
            stack.push_back({node.right, depth + 1});
        }
    }
    return length;
}

// Packs codes highest bit first. finish fills the last byte with zero bits, reports how many, and
// moves the bytes out, so it comes last: the bits 101 alone give A0 with padding 5.
class BitWriter
{
public:
    void put(uint64_t value, int bits)
    {
        for (int i = bits - 1; i >= 0; --i) {
            m_current = static_cast<uint8_t>((m_current << 1) | ((value >> i) & 1));
            if (++m_fill == 8) {
                m_bytes.push_back(m_current);
                m_current = 0;
                m_fill = 0;
            }
        }
        m_bits += static_cast<uint64_t>(bits);
    }
    uint64_t bits() const { return m_bits; }
    std::vector<uint8_t> finish(uint8_t &padding)
    {
        padding = 0;
        if (m_fill > 0) {
            padding = static_cast<uint8_t>(8 - m_fill);
            m_bytes.push_back(static_cast<uint8_t>(m_current << padding));
        }
        return std::move(m_bytes);
    }

private:
    std::vector<uint8_t> m_bytes;
    uint8_t m_current = 0;
    int m_fill = 0;
    uint64_t m_bits = 0;
};

// Canonical body from lengths (index 256 = escape, 0 = unused).
std::optional<std::vector<uint8_t>> buildBody(std::span<const uint8_t> data, std::array<int, 257> length)
{
    int maxLen = 0;
    for (int l : length)
        maxLen = std::max(maxLen, l);
    if (maxLen == 0 || maxLen > 32)
        return std::nullopt;
    const bool escapeMode = length[kEscape] > 0;
    // A count is one byte: move codes beyond 255 of one length one bit
    // longer (that only lowers the Kraft sum).
    for (int l = 1; l <= maxLen && l <= 32; ++l) {
        // With 256 bytes of length 8, byte 255 moves to length 9. maxLen grows along, so the loop
        // also visits the new length.
        int n = 0;
        for (int s = 0; s < 257; ++s)
            n += length[static_cast<size_t>(s)] == l ? 1 : 0;
        for (int s = 255; s >= 0 && n > 255; --s) {
            if (length[static_cast<size_t>(s)] == l) {
                length[static_cast<size_t>(s)] = l + 1;
                maxLen = std::max(maxLen, l + 1);
                --n;
            }
        }
    }
    if (maxLen > 32)
        return std::nullopt;
    // The escape must be the highest code of the longest length: trade
    // lengths with a symbol of that length (the total stays a prefix code).
    if (escapeMode && length[kEscape] != maxLen) {
        // Swapping leaves the number of codes of each length as it was.
        for (int s = 255; s >= 0; --s) {
            if (length[static_cast<size_t>(s)] == maxLen) {
                std::swap(length[static_cast<size_t>(s)], length[kEscape]);
                break;
            }
        }
    }
    // Order: by length, then by byte value, the escape last of its length.
    std::vector<int> order;
    for (int s = 0; s < 257; ++s)
        if (length[static_cast<size_t>(s)] > 0)
            order.push_back(s);
    // Symbols were added in rising order and the sort is stable, so index 256 ends up last of its
    // length.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return length[static_cast<size_t>(a)] < length[static_cast<size_t>(b)]; });

    std::array<uint64_t, 257> code{};
    std::array<uint8_t, 33> count{};
    uint64_t next = 0;
    int previous = length[static_cast<size_t>(order[0])];
    for (int s : order) {
        const int l = length[static_cast<size_t>(s)];
        // Each code is the previous one plus 1, with zero bits appended when the length grows:
        // lengths 1, 2, 2 give 0, 10, 11. A third code of length 1 would be 2, which doesn't fit
        // and is refused.
        next <<= (l - previous);
        previous = l;
        if (next >= (uint64_t{1} << l) || count[static_cast<size_t>(l)] == 255)
            return std::nullopt; // over-full or more codes than a count byte holds
        code[static_cast<size_t>(s)] = next++;
        ++count[static_cast<size_t>(l)];
    }

    std::vector<uint8_t> body;
    body.push_back(static_cast<uint8_t>((escapeMode ? 0x80 : 0) | maxLen));
    body.push_back(0); // U, set below
    for (int k = 1; k <= maxLen; ++k)
        body.push_back(count[static_cast<size_t>(k)]);
    // The escape has no byte value, so a 0 holds its place as the last entry.
    for (int s : order)
        body.push_back(s == kEscape ? 0 : static_cast<uint8_t>(s));

    BitWriter writer;
    for (uint8_t b : data) {
        if (length[b] > 0) {
            writer.put(code[b], length[b]);
        } else if (escapeMode) {
            // A byte without a code follows the escape as 8 plain bits.
            writer.put(code[kEscape], length[kEscape]);
            writer.put(b, 8);
        } else {
            return std::nullopt;
        }
    }
    // The first stream byte always counts whole: the stream needs two bytes.
    if (writer.bits() < 9)
        return std::nullopt;
    uint8_t padding = 0;
    const std::vector<uint8_t> stream = writer.finish(padding);
    // The padding is known only once the stream is finished.
    body[1] = padding;
    body.insert(body.end(), stream.begin(), stream.end());
    return body;
}

} // namespace

std::optional<std::vector<uint8_t>> encodeHuffman(std::span<const uint8_t> data, const HuffmanOptions &options)
{
    if (data.empty())
        return std::nullopt;
    std::array<uint64_t, 257> weight{};
    for (uint8_t b : data)
        ++weight[b];
    std::array<bool, 257> used{};
    for (int s = 0; s < 256; ++s) {
        const uint64_t w = weight[static_cast<size_t>(s)];
        if (w == 0)
            continue;
        // Rare bytes get no code and lend their weight to the escape. With rareCount 2 and counts
        // 5, 2 and 1, the escape weighs 3 beside one coded byte.
        if (options.escapeMode && w <= options.rareCount) {
            weight[kEscape] += w;
        } else {
            used[static_cast<size_t>(s)] = true;
        }
    }
    if (options.escapeMode) {
        used[kEscape] = true;
        // The escape gets a code even when no byte is rare.
        weight[kEscape] = std::max<uint64_t>(weight[kEscape], 1);
    }
    return buildBody(data, codeLengths(weight, used));
}

// A length of 0 means no code, and a nonzero escapeLength turns escape mode on. buildBody may
// still shift or swap lengths, and refuses a set that is over-full or, without an escape, lacks a
// byte found in data.
std::optional<std::vector<uint8_t>>
encodeHuffmanWithLengths(std::span<const uint8_t> data, std::span<const uint8_t, 256> lengths, uint8_t escapeLength)
{
    std::array<int, 257> length{};
    for (size_t s = 0; s < 256; ++s)
        length[s] = lengths[s];
    length[kEscape] = escapeLength;
    return buildBody(data, length);
}

} // namespace tl::sim::kv71
