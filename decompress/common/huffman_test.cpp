#include "huffman.h"
#include "kv71encode.h"

#include <gtest/gtest.h>

#include <array>
#include <random>

using namespace tl::decompress;
using tl::sim::kv71::encodeHuffman;
using tl::sim::kv71::encodeHuffmanWithLengths;
using tl::sim::kv71::HuffmanOptions;

namespace {

using Bytes = std::vector<uint8_t>;

HuffmanResult decode(const Bytes &body, Bytes &out, size_t limit = 40'960)
{
    out.clear();
    // Decode from an exact-size heap copy so the sanitizer sees any overread.
    const auto copy = std::make_unique<uint8_t[]>(body.size());
    std::copy(body.begin(), body.end(), copy.get());
    return DecodeHuffmanBlock(std::span(copy.get(), body.size()), out, limit);
}

} // namespace

TEST(HuffmanBlock, ReferenceBody)
{
    // No escape, M = 2, U = 6; A = 0, B = 10, C = 11. Ends on the second
    // valid bit of the last byte.
    const Bytes body{0x02, 0x06, 0x01, 0x02, 0x41, 0x42, 0x43, 0x5A, 0xC0};
    Bytes out;
    const HuffmanResult r = decode(body, out);
    EXPECT_EQ(r.status, HuffmanStatus::Ok);
    EXPECT_EQ(out, (Bytes{0x41, 0x42, 0x43, 0x41, 0x42, 0x43}));
    EXPECT_EQ(r.bytes, 6u);
    // Padding bits carry no meaning.
    Bytes noisyPadding = body;
    noisyPadding.back() |= 0x3F;
    EXPECT_EQ(decode(noisyPadding, out).status, HuffmanStatus::Ok);
    EXPECT_EQ(out.size(), 6u);
}

TEST(HuffmanBlock, HandMadeCases)
{
    struct Case {
        const char *name;
        Bytes body;
        HuffmanStatus status;
        Bytes out;
    };
    const Case cases[] = {
        // One length with one code: every 1-bit code is that symbol; U = 0.
        {"one code", {0x01, 0x00, 0x01, 0x7E, 0x00, 0x00}, HuffmanStatus::Ok, Bytes(16, 0x7E)},
        // U = 3: the last byte carries 5 bits; A=0 B=10 C=11 over 8 + 5 bits.
        {"U = 3",
         {0x02, 0x03, 0x01, 0x02, 'A', 'B', 'C', 0x5A, 0xB0},
         HuffmanStatus::Ok,
         Bytes{'A', 'B', 'C', 'A', 'B', 'B', 'C', 'A'}},
        // Escape mode: A = 0, escape = 1 (the only code of the longest length).
        // 0 | 1 10101010 | 0 | 1 01010101 | 0, literals across byte
        // boundaries, U = 3.
        {"escape",
         {0x81, 0x03, 0x02, 'A', 0x00, 0x6A, 0x95, 0x50},
         HuffmanStatus::Ok,
         Bytes{'A', 0xAA, 'A', 0x55, 'A'}},
        {"M above 32", {0x21, 0x00}, HuffmanStatus::CodeLenTooLong, {}},
        {"counts past body", {0x05, 0x00, 0x01}, HuffmanStatus::TableOutsideBody, {}},
        {"symbols past body", {0x01, 0x00, 0x02, 'A'}, HuffmanStatus::TableOutsideBody, {}},
        {"over-full", {0x01, 0x00, 0x03, 'A', 'B', 'C', 0x00, 0x00}, HuffmanStatus::OverfullTable, {}},
        {"one stream byte", {0x01, 0x00, 0x01, 'A', 0x00}, HuffmanStatus::StreamTooShort, {}},
        {"no stream", {0x01, 0x00, 0x01, 'A'}, HuffmanStatus::StreamTooShort, {}},
        {"padding above 7", {0x01, 0x08, 0x01, 'A', 0x00, 0x00}, HuffmanStatus::BadPadding, {}},
        // Only code "0" of length 1 exists: a 1 bit matches nothing.
        {"no match", {0x01, 0x00, 0x01, 'A', 0x80, 0x00}, HuffmanStatus::NoMatchingCode, {}},
        // The unmatched bits end exactly on the last valid bit: nothing runs past.
        {"no match at the end", {0x01, 0x00, 0x01, 'A', 0x00, 0x01}, HuffmanStatus::NoMatchingCode, {}},
        // Codes of 2 bits over 8 + 7 valid bits: the last code needs a bit more.
        {"past end", {0x02, 0x01, 0x00, 0x04, 'A', 'B', 'C', 'D', 0x1B, 0x1A}, HuffmanStatus::RunsPastEnd, {}},
        // Escape literal cut by the end of the stream.
        {"literal past end", {0x81, 0x04, 0x02, 'A', 0x00, 0x00, 0x30}, HuffmanStatus::RunsPastEnd, {}},
        {"no table", {0x00, 0x00, 0x00, 0x00}, HuffmanStatus::NoMatchingCode, {}},
    };
    // Two 1-bit codes fill the tree; a 32-bit code after them starts at
    // 2^32, which only 64-bit arithmetic sees as over-full.
    Bytes overfull32{0x20, 0x00, 0x02};
    overfull32.resize(2 + 32, 0x00);
    overfull32[2 + 31] = 0x01;
    overfull32.insert(overfull32.end(), {'A', 'B', 'C', 0x00, 0x00});
    Bytes overfullOut;
    EXPECT_EQ(decode(overfull32, overfullOut).status, HuffmanStatus::OverfullTable);

    for (const Case &c : cases) {
        Bytes out;
        const HuffmanResult r = decode(c.body, out);
        EXPECT_EQ(r.status, c.status) << c.name << ": " << describe(r.status);
        if (c.status == HuffmanStatus::Ok) {
            EXPECT_EQ(out, c.out) << c.name;
        }
    }
}

TEST(HuffmanBlock, OutputLimitIsNeverPassed)
{
    const Bytes body{0x01, 0x00, 0x01, 0x7E, 0x00, 0x00};
    Bytes out;
    EXPECT_EQ(decode(body, out, 16).status, HuffmanStatus::Ok);
    const HuffmanResult r = decode(body, out, 15);
    EXPECT_EQ(r.status, HuffmanStatus::OutputTooLarge);
    EXPECT_EQ(out.size(), 15u);
}

TEST(HuffmanBlock, LongCodesUpTo32Bits)
{
    // A skewed table whose longest codes take 32 bits (beyond the look-up
    // table), with and without escape.
    std::array<uint8_t, 256> lengths{};
    for (int k = 1; k <= 31; ++k)
        lengths[static_cast<size_t>(k)] = static_cast<uint8_t>(k);
    lengths[200] = 32;
    Bytes data;
    for (int rep = 0; rep < 3; ++rep)
        for (int k = 1; k <= 31; ++k)
            data.push_back(static_cast<uint8_t>(k));
    data.push_back(200);
    for (uint8_t escapeLength : {uint8_t{0}, uint8_t{32}}) {
        Bytes input = data;
        if (escapeLength)
            input.push_back(0xEE); // no code: goes out as an escape
        const auto body = encodeHuffmanWithLengths(input, lengths, escapeLength);
        ASSERT_TRUE(body);
        EXPECT_EQ((*body)[0] & 0x7F, 32);
        Bytes out;
        EXPECT_EQ(decode(*body, out).status, HuffmanStatus::Ok);
        EXPECT_EQ(out, input);
    }
}

TEST(HuffmanBlock, RandomRoundTripsCoverEveryPadding)
{
    std::mt19937 rng(11);
    std::array<int, 8> paddings{};
    for (int round = 0; round < 400; ++round) {
        const size_t size = 2 + static_cast<size_t>(rng() % 3000);
        const int alphabet = 1 + static_cast<int>(rng() % 256);
        Bytes data(size);
        std::geometric_distribution<int> skew(0.05 + (rng() % 50) / 100.0);
        for (auto &b : data)
            b = static_cast<uint8_t>(skew(rng) % alphabet);
        HuffmanOptions options;
        options.escapeMode = rng() % 2 == 0;
        options.rareCount = rng() % 4;
        const auto body = encodeHuffman(data, options);
        if (!body)
            continue; // fewer than 9 bits of stream
        ++paddings[(*body)[1]];
        Bytes out;
        ASSERT_EQ(decode(*body, out).status, HuffmanStatus::Ok) << round;
        ASSERT_EQ(out, data) << round;
    }
    for (int u = 0; u < 8; ++u)
        EXPECT_GT(paddings[static_cast<size_t>(u)], 0) << "U = " << u;
}

TEST(HuffmanBlock, RandomBodiesNeverCrash)
{
    // Robustness sweep over damaged and random bodies: any status, no
    // overread (sanitizer build), never more than the limit.
    std::mt19937 rng(3);
    Bytes data(500);
    for (auto &b : data)
        b = static_cast<uint8_t>(rng() % 20);
    const Bytes good = *encodeHuffman(data, {true, 1});
    for (int round = 0; round < 4000; ++round) {
        Bytes body;
        if (round % 2 == 0) {
            body = good;
            for (int flips = 0; flips < 3; ++flips)
                body[rng() % body.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
            body.resize(rng() % (body.size() + 1));
        } else {
            body.resize(rng() % 64);
            for (auto &b : body)
                b = static_cast<uint8_t>(rng());
        }
        Bytes out;
        const HuffmanResult r = decode(body, out, 4096);
        EXPECT_LE(out.size(), 4096u);
        EXPECT_EQ(r.bytes, out.size());
    }
}

namespace {

// The format read bit by bit, each length's codes tried in turn: slow, and
// plain enough to check by eye.
HuffmanResult referenceDecode(const Bytes &body, Bytes &out, size_t limit)
{
    out.clear();
    if (body.size() < 2)
        return {HuffmanStatus::TableOutsideBody, 0};
    const bool escapeMode = (body[0] & 0x80) != 0;
    const size_t m = body[0] & 0x7F;
    if (m > 32)
        return {HuffmanStatus::CodeLenTooLong, 0};
    if (2 + m > body.size())
        return {HuffmanStatus::TableOutsideBody, 0};
    std::array<uint64_t, 33> first{}, count{}, index{};
    uint64_t next = 0, symbolCount = 0;
    size_t longest = 0;
    for (size_t k = 1; k <= m; ++k) {
        count[k] = body[1 + k];
        if (count[k] == 0)
            continue;
        next <<= k - longest;
        if (next + count[k] > (uint64_t{1} << k))
            return {HuffmanStatus::OverfullTable, 0};
        first[k] = next;
        index[k] = symbolCount;
        next += count[k];
        symbolCount += count[k];
        longest = k;
    }
    if (2 + m + symbolCount > body.size())
        return {HuffmanStatus::TableOutsideBody, 0};
    if (body[1] > 7)
        return {HuffmanStatus::BadPadding, 0};
    const size_t streamStart = 2 + m + symbolCount;
    const uint64_t streamBits = 8 * (body.size() - streamStart);
    if (streamBits < 16)
        return {HuffmanStatus::StreamTooShort, 0};
    const uint64_t end = streamBits - body[1];
    const auto bit = [&](uint64_t i) -> uint64_t {
        return i < streamBits ? (body[streamStart + i / 8] >> (7 - i % 8)) & 1 : 0;
    };
    uint64_t pos = 0;
    do {
        uint64_t code = 0;
        size_t length = 0;
        for (size_t k = 1; k <= longest && length == 0; ++k) {
            code = (code << 1) | bit(pos + k - 1);
            if (code >= first[k] && code < first[k] + count[k])
                length = k;
        }
        if (length == 0)
            return {pos + longest > end ? HuffmanStatus::RunsPastEnd : HuffmanStatus::NoMatchingCode, out.size()};
        pos += length;
        uint64_t symbol = 0;
        if (escapeMode && length == longest && code == first[length] + count[length] - 1) {
            if (pos + 8 > end)
                return {HuffmanStatus::RunsPastEnd, out.size()};
            for (int i = 0; i < 8; ++i)
                symbol = (symbol << 1) | bit(pos++);
        } else {
            symbol = body[2 + m + index[length] + code - first[length]];
        }
        if (pos > end)
            return {HuffmanStatus::RunsPastEnd, out.size()};
        if (out.size() >= limit)
            return {HuffmanStatus::OutputTooLarge, out.size()};
        out.push_back(static_cast<uint8_t>(symbol));
    } while (pos != end);
    return {HuffmanStatus::Ok, out.size()};
}

struct BitWriter {
    Bytes bytes;
    int used = 8; // bits used in the last byte
    void put(uint64_t value, int length)
    {
        for (int i = length - 1; i >= 0; --i) {
            if (used == 8) {
                bytes.push_back(0);
                used = 0;
            }
            bytes.back() |= static_cast<uint8_t>(((value >> i) & 1) << (7 - used++));
        }
    }
};

// A random canonical table (sometimes over-full), its symbols and a stream
// of its codes, with random damage now and then.
Bytes randomBody(std::mt19937 &rng)
{
    const int m = 1 + static_cast<int>(rng() % 32);
    const bool escapeMode = rng() % 2 == 0;
    Bytes body{static_cast<uint8_t>(m | (escapeMode ? 0x80 : 0)), 0};
    struct Code {
        uint64_t value;
        int length;
    };
    std::vector<Code> codes;
    uint64_t next = 0;
    int previous = 0;
    for (int k = 1; k <= m; ++k) {
        const uint64_t room = (uint64_t{1} << k) - (next << (k - previous));
        // Mostly leave room for longer codes; rarely take more than fits.
        uint64_t c = rng() % 3 == 0 ? 0 : rng() % (std::min<uint64_t>(room, 255) / 2 + 1);
        if (k == m && rng() % 4 == 0)
            c = std::min<uint64_t>(room, 255);
        if (rng() % 200 == 0)
            c = std::min<uint64_t>(room + 1, 255);
        body.push_back(static_cast<uint8_t>(c));
        if (c == 0)
            continue;
        next <<= k - previous;
        for (uint64_t j = 0; j < c; ++j)
            codes.push_back({next + j, k});
        next += c;
        previous = k;
    }
    for (size_t i = 0; i < codes.size(); ++i)
        body.push_back(static_cast<uint8_t>(rng()));
    BitWriter stream;
    if (codes.empty() || rng() % 10 == 0) {
        stream.bytes.resize(rng() % 300);
        for (auto &b : stream.bytes)
            b = static_cast<uint8_t>(rng());
    } else {
        const size_t symbols = 1 + rng() % 2500;
        // Short codes more often than long ones, as a real table has them.
        std::geometric_distribution<size_t> pick(0.02 + (rng() % 30) / 100.0);
        for (size_t i = 0; i < symbols; ++i) {
            const Code &c = codes[pick(rng) % codes.size()];
            stream.put(c.value, c.length);
            if (escapeMode && c.length == previous && c.value == next - 1)
                stream.put(rng() & 0xFF, 8);
        }
        body[1] = static_cast<uint8_t>(8 - stream.used);
        stream.bytes.back() |= static_cast<uint8_t>((1u << body[1]) - 1) & static_cast<uint8_t>(rng());
    }
    body.insert(body.end(), stream.bytes.begin(), stream.bytes.end());
    switch (rng() % 8) {
    case 0: // cut
        body.resize(rng() % (body.size() + 1));
        break;
    case 1: // flipped bits
        for (int i = 0; i < 3; ++i)
            body[rng() % body.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
        break;
    case 2: // another padding
        body[1] = static_cast<uint8_t>(rng() % 9);
        break;
    default:
        break;
    }
    return body;
}

} // namespace

TEST(HuffmanBlock, MatchesTheReferenceDecoderOverRandomTables)
{
    // Every status, the bytes written before a failure and the output, over
    // tables up to 32-bit codes (past the look-up table), escapes, damaged
    // and cut streams and output limits that cut the decoding short.
    std::mt19937 rng(47);
    std::array<int, 9> statuses{};
    constexpr size_t kCanary = 16;
    for (int round = 0; round < 2000; ++round) {
        const Bytes body = randomBody(rng);
        const size_t limit = rng() % 3 == 0 ? rng() % 2000 : 40'960;
        Bytes expected;
        const HuffmanResult want = referenceDecode(body, expected, limit);
        ++statuses[static_cast<size_t>(want.status)];

        const auto copy = std::make_unique<uint8_t[]>(body.size());
        std::copy(body.begin(), body.end(), copy.get());
        Bytes out(limit + kCanary, 0xC5);
        const HuffmanResult got = DecodeHuffmanBlock(std::span(copy.get(), body.size()), std::span(out.data(), limit));
        ASSERT_EQ(got.status, want.status) << "round " << round << ": " << describe(got.status);
        ASSERT_EQ(got.bytes, want.bytes) << "round " << round;
        ASSERT_TRUE(std::equal(expected.begin(), expected.end(), out.begin())) << "round " << round;
        ASSERT_EQ(Bytes(out.end() - kCanary, out.end()), Bytes(kCanary, 0xC5)) << "round " << round;
    }
    for (size_t s = 0; s < statuses.size(); ++s)
        EXPECT_GT(statuses[s], 0) << describe(static_cast<HuffmanStatus>(s));
}

TEST(HuffmanBlock, StreamsCutInsideTheWidestRound)
{
    // Only 12-bit codes in escape mode: three codes and an escape with its
    // literal take the most bits one load of the stream can give. The stream
    // ends anywhere in the last such group.
    Bytes table{0x8C, 0x00};
    table.resize(2 + 12, 0x00);
    table.back() = 255;
    for (int s = 0; s < 255; ++s)
        table.push_back(static_cast<uint8_t>(s));
    std::mt19937 rng(5);
    for (int groups = 1; groups <= 40; groups += 3) {
        BitWriter stream;
        for (int g = 0; g < groups; ++g) {
            for (int i = 0; i < 3; ++i)
                stream.put(rng() % 254, 12);
            stream.put(254, 12);
            stream.put(rng() & 0xFF, 8);
        }
        const size_t whole = 56 * static_cast<size_t>(groups);
        for (size_t cut = 0; cut <= 24; ++cut) {
            const size_t bits = whole - cut;
            Bytes body = table;
            body[1] = static_cast<uint8_t>((8 - bits % 8) % 8);
            body.insert(body.end(), stream.bytes.begin(),
                        stream.bytes.begin() + static_cast<std::ptrdiff_t>((bits + 7) / 8));
            Bytes expected, out;
            const HuffmanResult want = referenceDecode(body, expected, 40'960);
            const HuffmanResult got = decode(body, out);
            EXPECT_EQ(got.status, want.status) << groups << " groups, cut " << cut;
            EXPECT_EQ(out, expected) << groups << " groups, cut " << cut;
        }
    }
}
