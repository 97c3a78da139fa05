#include "huffman.h"

#include "recordhead.h"

#include <array>
#include <bit>
#include <cstring>

namespace tl::decompress {

namespace {

constexpr int kLookupBits = 10;
constexpr uint16_t kEscapeSymbol = 0x100;

struct Entry {
    int length = 0;
    uint64_t count = 0;
    uint64_t first = 0; // first code of this length
    size_t symbolIndex = 0;
};

// Resolves codes of up to kLookupBits bits with one look-up; longer codes fall
// back to comparing against each longer length in turn, which gives the same
// symbol as the bit-by-bit search for any table that is not over-full.
struct Table {
    std::array<Entry, CodeLenMax> entries{};
    int entryCount = 0;
    bool escapeMode = false;
    std::span<const uint8_t> symbols;
    // Per look-up slot: symbol (or kEscapeSymbol) in the low 9 bits, code
    // length above; 0 = no code of up to kLookupBits bits starts here.
    std::array<uint16_t, 1u << kLookupBits> fast{};
    int firstLongEntry = 0;

    bool isEscape(int e, uint64_t code) const
    {
        return escapeMode && e == entryCount - 1 && code == entries[e].first + entries[e].count - 1;
    }
};

class BitReader
{
public:
    BitReader(std::span<const uint8_t> stream, uint64_t validBits) : m_stream(stream), m_valid(validBits) { }

    // The next n (1..32) bits without consuming them; bits past the stream
    // read as 0 (the caller checks the end).
    uint64_t peek(int n) const
    {
        const size_t byte = static_cast<size_t>(m_pos >> 3);
        uint64_t window = 0;
        if (byte + 8 <= m_stream.size()) {
            std::memcpy(&window, m_stream.data() + byte, 8);
            if constexpr (std::endian::native == std::endian::little)
                window = __builtin_bswap64(window);
        } else {
            for (size_t i = 0; i < 8; ++i)
                window = (window << 8) | (byte + i < m_stream.size() ? m_stream[byte + i] : 0u);
        }
        window <<= (m_pos & 7);
        return window >> (64 - n);
    }
    void skip(int n) { m_pos += static_cast<uint64_t>(n); }
    uint64_t position() const { return m_pos; }
    uint64_t validBits() const { return m_valid; }

private:
    std::span<const uint8_t> m_stream;
    uint64_t m_valid;
    uint64_t m_pos = 0;
};

HuffmanStatus buildTable(std::span<const uint8_t> body, Table &t, size_t &streamOffset)
{
    const int m = body[0] & 0x7F;
    t.escapeMode = (body[0] & 0x80) != 0;
    if (m > CodeLenMax)
        return HuffmanStatus::CodeLenTooLong;
    if (2 + static_cast<size_t>(m) > body.size())
        return HuffmanStatus::TableOutsideBody;

    size_t symbolCount = 0;
    int previous = 0;
    for (int k = 1; k <= m; ++k) {
        const uint64_t c = body[1 + static_cast<size_t>(k)];
        if (c == 0)
            continue;
        Entry e;
        e.length = k;
        e.count = c;
        if (t.entryCount > 0) {
            const Entry &p = t.entries[static_cast<size_t>(t.entryCount - 1)];
            e.first = (p.first + p.count) << (k - previous);
            e.symbolIndex = p.symbolIndex + p.count;
        }
        if (e.first + e.count > (uint64_t{1} << k))
            return HuffmanStatus::OverfullTable;
        t.entries[static_cast<size_t>(t.entryCount++)] = e;
        symbolCount += c;
        previous = k;
    }
    streamOffset = 2 + static_cast<size_t>(m) + symbolCount;
    if (streamOffset > body.size())
        return HuffmanStatus::TableOutsideBody;
    t.symbols = body.subspan(2 + static_cast<size_t>(m), symbolCount);

    t.firstLongEntry = t.entryCount;
    for (int i = 0; i < t.entryCount; ++i) {
        const Entry &e = t.entries[static_cast<size_t>(i)];
        if (e.length > kLookupBits) {
            t.firstLongEntry = i;
            break;
        }
        for (uint64_t j = 0; j < e.count; ++j) {
            const uint64_t code = e.first + j;
            const uint16_t symbol = t.isEscape(i, code) ? kEscapeSymbol : t.symbols[e.symbolIndex + j];
            const uint16_t slot = static_cast<uint16_t>(symbol | (e.length << 9));
            const int spread = kLookupBits - e.length;
            const uint64_t start = code << spread;
            for (uint64_t s = 0; s < (uint64_t{1} << spread); ++s)
                t.fast[static_cast<size_t>(start + s)] = slot;
        }
    }
    return HuffmanStatus::Ok;
}

} // namespace

const char *describe(HuffmanStatus status)
{
    switch (status) {
    case HuffmanStatus::Ok:
        return "ok";
    case HuffmanStatus::CodeLenTooLong:
        return "longest code length above 32";
    case HuffmanStatus::TableOutsideBody:
        return "code table runs past the block body";
    case HuffmanStatus::OverfullTable:
        return "code table is over-full";
    case HuffmanStatus::BadPadding:
        return "padding bit count above 7";
    case HuffmanStatus::StreamTooShort:
        return "code stream shorter than two bytes";
    case HuffmanStatus::NoMatchingCode:
        return "a code matches no length";
    case HuffmanStatus::RunsPastEnd:
        return "code stream runs past the end of the block body";
    case HuffmanStatus::OutputTooLarge:
        return "decoded block larger than 40960 bytes";
    }
    return "unknown";
}

HuffmanResult DecodeHuffmanBlock(std::span<const uint8_t> body, std::vector<uint8_t> &out, size_t outLimit)
{
    const size_t startSize = out.size();
    auto fail = [&](HuffmanStatus s) { return HuffmanResult{s, out.size() - startSize}; };
    if (body.size() < 2)
        return fail(HuffmanStatus::TableOutsideBody);

    Table table;
    size_t streamOffset = 0;
    if (const HuffmanStatus s = buildTable(body, table, streamOffset); s != HuffmanStatus::Ok)
        return fail(s);
    const uint8_t padding = body[1];
    if (padding > 7)
        return fail(HuffmanStatus::BadPadding);
    const std::span<const uint8_t> stream = body.subspan(streamOffset);
    // The last byte counts only when it is loaded after the first, so a
    // one-byte stream never reaches its end.
    if (stream.size() < 2)
        return fail(HuffmanStatus::StreamTooShort);

    BitReader bits(stream, 8 * static_cast<uint64_t>(stream.size()) - padding);
    const uint64_t end = bits.validBits();
    do {
        int length = 0;
        uint16_t symbol = 0;
        const uint16_t slot = table.fast[static_cast<size_t>(bits.peek(kLookupBits))];
        if (slot != 0) {
            length = slot >> 9;
            symbol = slot & 0x1FF;
        } else {
            for (int i = table.firstLongEntry; i < table.entryCount; ++i) {
                const Entry &e = table.entries[static_cast<size_t>(i)];
                const uint64_t code = bits.peek(e.length);
                if (code >= e.first && code - e.first < e.count) {
                    length = e.length;
                    symbol = table.isEscape(i, code) ? kEscapeSymbol : table.symbols[e.symbolIndex + (code - e.first)];
                    break;
                }
            }
            if (length == 0) {
                // Past the valid bits the zero fill may hide a real code.
                const int longest =
                    table.entryCount > 0 ? table.entries[static_cast<size_t>(table.entryCount - 1)].length : 0;
                return fail(bits.position() + static_cast<uint64_t>(longest) > end ? HuffmanStatus::RunsPastEnd
                                                                                   : HuffmanStatus::NoMatchingCode);
            }
        }
        bits.skip(length);
        if (symbol == kEscapeSymbol) {
            if (bits.position() + 8 > end)
                return fail(HuffmanStatus::RunsPastEnd);
            symbol = static_cast<uint16_t>(bits.peek(8));
            bits.skip(8);
        }
        if (bits.position() > end)
            return fail(HuffmanStatus::RunsPastEnd);
        if (out.size() - startSize >= outLimit)
            return fail(HuffmanStatus::OutputTooLarge);
        out.push_back(static_cast<uint8_t>(symbol));
    } while (bits.position() != end);
    return HuffmanResult{HuffmanStatus::Ok, out.size() - startSize};
}

} // namespace tl::decompress
