#include "huffman.h"

#include "recordhead.h"

#include <array>
#include <bit>
#include <cstring>

#include "tl/byteorder.h"

namespace tl::decompress {

namespace {

// Codes of up to kLookupBits bits resolve with one look-up, two at a time
// where both fit in the look-up's bits. At 12 bits the table (16 KiB) stays
// in the first-level cache; at 13 or 14 it does not, and a night decodes
// more slowly although it takes fewer look-ups. Longer codes belong to
// rare symbols (none in a generated night) and take the checked path.
constexpr int kLookupBits = 12;
constexpr uint32_t kLookupSize = 1u << kLookupBits;
constexpr uint16_t kEscapeSymbol = 0x100;

// One look-up slot:
//   bits 0..5    bits taken by the slot's symbols (the escape code's length
//                for an escape slot)
//   bits 6..7    symbols: 1 or 2; 0 for a slot that needs the slow path (the
//                prefix of a longer code, the escape code, or no code)
//   bits 8..15   first symbol, bits 16..23 second symbol
//   bits 24..29  length of the first symbol's code alone
//   bit 30       the escape code
constexpr uint32_t kCountShift = 6;
constexpr uint32_t kFirstLengthShift = 24;
constexpr uint32_t kEscapeFlag = 1u << 30;

constexpr uint32_t singleSlot(uint32_t symbol, uint32_t length)
{
    return length | (1u << kCountShift) | (symbol << 8) | (length << kFirstLengthShift);
}
constexpr uint32_t slotCount(uint32_t slot) { return (slot >> kCountShift) & 3; }
constexpr uint32_t slotFirstLength(uint32_t slot) { return (slot >> kFirstLengthShift) & 63; }

struct Entry {
    int length = 0;
    uint64_t count = 0;
    uint64_t first = 0; // first code of this length
    size_t symbolIndex = 0;
};

struct Table {
    std::array<Entry, CodeLenMax> entries{};
    int entryCount = 0;
    bool escapeMode = false;
    std::span<const uint8_t> symbols;
    int firstLongEntry = 0; // the first entry longer than kLookupBits
    int longest = 0;
    std::array<uint32_t, kLookupSize> lookup; // filled whole by buildTable

    bool isEscape(int e, uint64_t code) const
    {
        return escapeMode && e == entryCount - 1 && code == entries[e].first + entries[e].count - 1;
    }
};

uint64_t loadBigEndian64(const uint8_t *p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::little)
        v = __builtin_bswap64(v);
    return v;
}

// The stream's bits from bit `pos` on, left-aligned: at least 57 valid bits.
// Needs 8 bytes from byte pos / 8.
uint64_t windowAt(const uint8_t *stream, uint64_t pos) { return loadBigEndian64(stream + (pos >> 3)) << (pos & 7); }

// The next n (1..32) bits at pos; bits past the stream read as 0 (the caller
// checks the end).
uint64_t peekSafe(std::span<const uint8_t> stream, uint64_t pos, int n)
{
    const size_t byte = static_cast<size_t>(pos >> 3);
    uint64_t window = 0;
    if (byte + 8 <= stream.size()) {
        window = windowAt(stream.data(), pos);
    } else {
        for (size_t i = 0; i < 8; ++i)
            window = (window << 8) | (byte + i < stream.size() ? stream[byte + i] : 0u);
        window <<= (pos & 7);
    }
    return window >> (64 - n);
}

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
    t.longest = previous;

    // Canonical codes of up to kLookupBits bits fill the table from slot 0
    // on; the slots after them lead to longer codes or to none.
    uint32_t filled = 0;
    t.firstLongEntry = t.entryCount;
    for (int i = 0; i < t.entryCount; ++i) {
        const Entry &e = t.entries[static_cast<size_t>(i)];
        if (e.length > kLookupBits) {
            t.firstLongEntry = i;
            break;
        }
        const uint32_t spread = 1u << (kLookupBits - e.length);
        const auto length = static_cast<uint32_t>(e.length);
        for (uint64_t j = 0; j < e.count; ++j) {
            const uint64_t code = e.first + j;
            const uint32_t slot =
                t.isEscape(i, code) ? (length | kEscapeFlag) : singleSlot(t.symbols[e.symbolIndex + j], length);
            const auto start = static_cast<uint32_t>(code << (kLookupBits - e.length));
            for (uint32_t s = 0; s < spread; ++s)
                t.lookup[start + s] = slot;
            filled = start + spread;
        }
    }
    for (uint32_t s = filled; s < kLookupSize; ++s)
        t.lookup[s] = 0;

    // A second symbol joins a slot when its code fits in the bits left. The
    // bits after a first code of length k are the same for every code of
    // that length, so what they add is worked out once per length and then
    // added to each of its codes' slots.
    std::array<uint32_t, kLookupSize / 2> second;
    for (int i = 0; i < t.firstLongEntry; ++i) {
        const Entry &e = t.entries[static_cast<size_t>(i)];
        const auto length = static_cast<uint32_t>(e.length);
        const uint32_t spread = 1u << (kLookupBits - length);
        for (uint32_t r = 0; r < spread; ++r) {
            const uint32_t next = t.lookup[r << length];
            const uint32_t nextLength = slotFirstLength(next);
            second[r] = slotCount(next) != 0 && length + nextLength <= kLookupBits
                            ? nextLength | (1u << kCountShift) | ((next & 0xFF00u) << 8)
                            : 0;
        }
        for (uint64_t j = 0; j < e.count; ++j) {
            const auto start = static_cast<uint32_t>((e.first + j) << (kLookupBits - length));
            const uint32_t first = t.lookup[start];
            if (slotCount(first) == 0)
                continue; // the escape code
            for (uint32_t r = 0; r < spread; ++r)
                t.lookup[start + r] = first + second[r];
        }
    }
    return HuffmanStatus::Ok;
}

// One symbol at `pos`, checked against every limit: the path for the last
// bits of the stream and for codes the look-up does not resolve.
HuffmanStatus decodeOne(const Table &t, std::span<const uint8_t> stream, uint64_t end, uint64_t &pos,
                        std::span<uint8_t> out, size_t &written)
{
    int length = 0;
    uint16_t symbol = 0;
    const uint32_t slot = t.lookup[static_cast<size_t>(peekSafe(stream, pos, kLookupBits))];
    if (slotCount(slot) != 0) {
        length = static_cast<int>(slotFirstLength(slot));
        symbol = static_cast<uint16_t>((slot >> 8) & 0xFF);
    } else if (slot & kEscapeFlag) {
        length = static_cast<int>(slot & 63);
        symbol = kEscapeSymbol;
    } else {
        // Codes are prefix-free, so at most one longer code matches.
        for (int i = t.firstLongEntry; i < t.entryCount; ++i) {
            const Entry &e = t.entries[static_cast<size_t>(i)];
            const uint64_t code = peekSafe(stream, pos, e.length);
            if (code >= e.first && code - e.first < e.count) {
                length = e.length;
                symbol = t.isEscape(i, code) ? kEscapeSymbol : t.symbols[e.symbolIndex + (code - e.first)];
                break;
            }
        }
        if (length == 0) {
            // Past the valid bits the zero fill may hide a real code.
            return pos + static_cast<uint64_t>(t.longest) > end ? HuffmanStatus::RunsPastEnd
                                                                : HuffmanStatus::NoMatchingCode;
        }
    }
    pos += static_cast<uint64_t>(length);
    if (symbol == kEscapeSymbol) {
        if (pos + 8 > end)
            return HuffmanStatus::RunsPastEnd;
        symbol = static_cast<uint16_t>(peekSafe(stream, pos, 8));
        pos += 8;
    }
    if (pos > end)
        return HuffmanStatus::RunsPastEnd;
    if (written >= out.size())
        return HuffmanStatus::OutputTooLarge;
    out[written++] = static_cast<uint8_t>(symbol);
    return HuffmanStatus::Ok;
}

// Look-ups per refill of the bit buffer: a refill leaves at least 56 bits,
// enough for four codes of kLookupBits, or three and an escape's code and
// literal.
constexpr int kLookupsPerRefill = 4;
static_assert(kLookupsPerRefill * kLookupBits + 8 <= 56);
constexpr size_t kFastBytesOut = 2 * kLookupsPerRefill;

// Decodes whole rounds of look-ups from bit `pos` on while they stay inside
// the stream's bytes and below `fastOutEnd` in the output, so none of the
// checks decodeOne makes are needed; stops at the first slot that needs
// them. A round refills the buffer from the 8 bytes at `next` (which must be
// inside the stream) and then takes at most the `count` bits it holds, so
// it ends before byte next + 7, before the last byte of the stream, and so
// before the valid bits end (U <= 7). The refill's load depends only on the
// previous refill, so it runs ahead of the look-ups.
void decodeFast(const uint32_t *lookup, std::span<const uint8_t> stream, uint8_t *out, size_t fastOutEnd, uint64_t &pos,
                size_t &written)
{
    size_t next = static_cast<size_t>(pos >> 3);
    if (next + 15 > stream.size() || written > fastOutEnd)
        return;
    // Bits below the `count` valid ones are the stream's next bits or 0, so
    // OR-ing a refill over them is safe.
    uint64_t bits = loadBigEndian64(stream.data() + next) << (pos & 7);
    auto count = static_cast<uint32_t>(56 - (pos & 7));
    next += 7;
    size_t w = written;
    while (next + 8 <= stream.size() && w <= fastOutEnd) {
        bits |= loadBigEndian64(stream.data() + next) >> count;
        next += (63 - count) >> 3;
        count |= 56;
        uint32_t slot = 0;
#pragma GCC unroll 4
        for (int k = 0; k < kLookupsPerRefill; ++k) {
            slot = lookup[bits >> (64 - kLookupBits)];
            if (slotCount(slot) == 0)
                break;
            le::put16(out + w, static_cast<uint16_t>(slot >> 8));
            w += slotCount(slot);
            bits <<= (slot & 63);
            count -= slot & 63;
        }
        if (slotCount(slot) != 0)
            continue;
        if ((slot & kEscapeFlag) == 0)
            break; // a longer code, or none
        const uint32_t length = slot & 63;
        bits <<= length;
        out[w++] = static_cast<uint8_t>(bits >> 56);
        bits <<= 8;
        count -= length + 8;
    }
    pos = 8 * static_cast<uint64_t>(next) - count;
    written = w;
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

HuffmanResult DecodeHuffmanBlock(std::span<const uint8_t> body, std::span<uint8_t> out)
{
    if (body.size() < 2)
        return {HuffmanStatus::TableOutsideBody, 0};

    Table table;
    size_t streamOffset = 0;
    if (const HuffmanStatus s = buildTable(body, table, streamOffset); s != HuffmanStatus::Ok)
        return {s, 0};
    const uint8_t padding = body[1];
    if (padding > 7)
        return {HuffmanStatus::BadPadding, 0};
    const std::span<const uint8_t> stream = body.subspan(streamOffset);
    // The last byte counts only when it is loaded after the first, so a
    // one-byte stream never reaches its end.
    if (stream.size() < 2)
        return {HuffmanStatus::StreamTooShort, 0};

    const uint64_t end = 8 * static_cast<uint64_t>(stream.size()) - padding;
    const size_t fastOutEnd = out.size() >= kFastBytesOut ? out.size() - kFastBytesOut : 0;
    const bool anyFast = out.size() >= kFastBytesOut;
    uint64_t pos = 0;
    size_t written = 0;
    do {
        if (anyFast)
            decodeFast(table.lookup.data(), stream, out.data(), fastOutEnd, pos, written);
        if (pos == end)
            break;
        if (const HuffmanStatus s = decodeOne(table, stream, end, pos, out, written); s != HuffmanStatus::Ok)
            return {s, written};
    } while (pos != end);
    return {HuffmanStatus::Ok, written};
}

HuffmanResult DecodeHuffmanBlock(std::span<const uint8_t> body, std::vector<uint8_t> &out, size_t outLimit)
{
    const size_t start = out.size();
    out.resize(start + outLimit);
    const HuffmanResult r = DecodeHuffmanBlock(body, std::span(out).subspan(start));
    out.resize(start + r.bytes);
    return r;
}

} // namespace tl::decompress
