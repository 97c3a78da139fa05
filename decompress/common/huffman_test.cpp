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
