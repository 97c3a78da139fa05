/*
 * Checks the delta decoder with hand-made codes, with malformed ones, and with random samples
 * passed through the simulator's encoder and back. The tests share two helpers: one runs the
 * decoder and keeps only the bytes it reports, the other joins those bytes into numbers.
 */
#include "delta.h"
#include "kv71encode.h"

#include <gtest/gtest.h>

#include <array>
#include <random>

using namespace tl::decompress;

namespace {

using Bytes = std::vector<uint8_t>;

struct Decoded {
    DeltaStatus status;
    Bytes bytes;
};

Decoded decode(const Bytes &code, size_t capacity = 1024)
{
    const auto copy = std::make_unique<uint8_t[]>(code.size() + 1);
    std::copy(code.begin(), code.end(), copy.get());
    Bytes out(capacity);
    const DeltaResult r = DecodeDeltaBlock(std::span(copy.get(), code.size()), out);
    // Trimmed to the reported count also on failure, so tests can look at what was written before
    // the stop.
    out.resize(r.bytes);
    return {r.status, out};
}

std::vector<int32_t> samplesOf(const Bytes &raw)
{
    std::vector<int32_t> v;
    // Samples come out as unsigned 24-bit values: FF FF FF gives 16,777,215, not -1. Expected
    // values are therefore masked to 24 bits.
    for (size_t i = 0; i + 2 < raw.size(); i += 3)
        v.push_back(raw[i] | (raw[i + 1] << 8) | (raw[i + 2] << 16));
    return v;
}

} // namespace

TEST(DeltaBlock, ReferenceCode)
{
    // Traced: 16, then 00 05 adds 5 (0x15), 7F FF adds -1 (0x14), and 80 01 00 adds 256 (0x114,
    // stored as 14 01 00).
    const Decoded d = decode({0x10, 0x00, 0x00, 0x00, 0x05, 0x7F, 0xFF, 0x80, 0x01, 0x00});
    EXPECT_EQ(d.status, DeltaStatus::Ok);
    EXPECT_EQ(d.bytes, (Bytes{0x10, 0x00, 0x00, 0x15, 0x00, 0x00, 0x14, 0x00, 0x00, 0x14, 0x01, 0x00}));
}

TEST(DeltaBlock, DifferenceForms)
{
    struct Case {
        Bytes difference;
        int32_t added; // modulo 2^24
    };
    // The 3-byte form's sign is bit 22 (bit 6 of its first byte), as in the
    // 2-byte form bit 14: BF FF FF is its largest step, FF FF FF is -1.
    const Case cases[] = {
        {{0x7F, 0xFF}, -1},       {{0x3F, 0xFF}, 16'383},          {{0x40, 0x00}, -16'384},
        {{0xFF, 0xFF, 0xFF}, -1}, {{0xBF, 0xFF, 0xFF}, 4'194'303}, {{0xC0, 0x00, 0x00}, -4'194'304},
        {{0x80, 0x00, 0x00}, 0},
    };
    for (const Case &c : cases) {
        // This start leaves room both ways: the lowest step gives 0 and the highest 0x7FFFFF, so
        // no case wraps.
        Bytes code{0x00, 0x00, 0x40}; // first sample 0x400000
        code.insert(code.end(), c.difference.begin(), c.difference.end());
        const Decoded d = decode(code);
        ASSERT_EQ(d.status, DeltaStatus::Ok);
        ASSERT_EQ(d.bytes.size(), 6u);
        EXPECT_EQ(samplesOf(d.bytes)[1], (0x400000 + c.added) & 0xFFFFFF) << int(c.difference[0]);
    }
    // FF FF FF is -1; sums are written as their low 24 bits.
    const Decoded wrap = decode({0xFF, 0xFF, 0xFF, 0x00, 0x02});
    EXPECT_EQ(wrap.bytes, (Bytes{0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x00}));
}

TEST(DeltaBlock, MalformedCodesAndLimits)
{
    EXPECT_EQ(decode({}).status, DeltaStatus::TooShort);
    EXPECT_EQ(decode({0x01, 0x02}).status, DeltaStatus::TooShort);
    EXPECT_EQ(decode({0x01, 0x02, 0x03, 0x00}).status, DeltaStatus::CutDifference);
    EXPECT_EQ(decode({0x01, 0x02, 0x03, 0x80, 0x00}).status, DeltaStatus::CutDifference);
    EXPECT_EQ(decode({0x01, 0x02, 0x03}).bytes.size(), 3u);
    // 1,024 code bytes of 2-byte differences would give 1,533 sample bytes.
    Bytes longCode(1024, 0x00);
    // The output fills up after 341 samples (1,023 bytes), long before the odd last code byte is
    // reached.
    const Decoded d = decode(longCode);
    EXPECT_EQ(d.status, DeltaStatus::OutputTooLarge);
    EXPECT_LE(d.bytes.size(), 1024u);
    // The first sample takes 3 of the 5 bytes, and the second would need 6.
    EXPECT_EQ(decode({0x01, 0x02, 0x03, 0x00, 0x01}, 5).status, DeltaStatus::OutputTooLarge);
}

TEST(DeltaBlock, EncoderRoundTripAndRefusal)
{
    std::mt19937 rng(5);
    for (int round = 0; round < 300; ++round) {
        std::vector<uint32_t> samples(1 + rng() % 200);
        uint32_t v = rng() & 0xFFFFFF;
        for (auto &s : samples) {
            // Common steps reach 20,000 either way, past the 2-byte limit of 16,383, so both forms
            // are needed; the rare large ones stay within the 3-byte range.
            const int step = (rng() % 10 == 0) ? static_cast<int>(rng() % 8'000'000) - 4'000'000
                                               : static_cast<int>(rng() % 40'000) - 20'000;
            v = (v + static_cast<uint32_t>(step)) & 0xFFFFFF;
            s = v;
        }
        const auto code = tl::sim::kv71::encodeDelta(samples, [&](size_t) { return rng() % 7 == 0; });
        ASSERT_TRUE(code);
        // The output is exactly as large as the samples, so filling it to the last byte must still
        // be Ok.
        const Decoded d = decode(*code, 3 * samples.size());
        ASSERT_EQ(d.status, DeltaStatus::Ok);
        const auto back = samplesOf(d.bytes);
        ASSERT_EQ(back.size(), samples.size());
        for (size_t i = 0; i < samples.size(); ++i)
            ASSERT_EQ(static_cast<uint32_t>(back[i]), samples[i]);
    }
    const std::array<uint32_t, 2> tooFar{0, 4'194'304};
    EXPECT_FALSE(tl::sim::kv71::encodeDelta(tooFar));
    const std::array<uint32_t, 2> justFits{0, 4'194'303};
    EXPECT_TRUE(tl::sim::kv71::encodeDelta(justFits));
}
