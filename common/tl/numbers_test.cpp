/*
 * Compares the text of writeDecimal with that of std::to_chars, the reference here, and checks
 * that it keeps to its ten characters. Two helpers produce the string by either route.
 */
#include "tl/numbers.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <string>

namespace {

std::string viaTable(uint32_t v)
{
    // Ten characters just hold the longest value, 4294967295. There is no terminating zero, so the
    // string is built from its two ends.
    char text[10];
    return std::string(text, tl::writeDecimal(text, v));
}

std::string viaLibrary(uint32_t v)
{
    char text[10];
    return std::string(text, std::to_chars(text, text + sizeof text, v).ptr);
}

} // namespace

// Every digit count and both sides of each table boundary, then a sweep.
TEST(WriteDecimal, SameTextAsTheLibrary)
{
    for (uint32_t v : {0u,
                       1u,
                       9u,
                       10u,
                       99u,
                       100u,
                       999u,
                       1000u,
                       9999u,
                       10'000u,
                       10'001u,
                       99'999u,
                       100'000u,
                       1'000'000u,
                       9'999'999u,
                       10'000'000u,
                       16'777'215u,
                       99'999'999u,
                       100'000'000u,
                       999'999'999u,
                       1'000'000'000u,
                       4'294'967'295u})
        EXPECT_EQ(viaTable(v), viaLibrary(v)) << v;
    // The step 997 shares no factor with 10000, so the sweep meets every last group of four digits
    // from 0000 to 9999.
    for (uint32_t v = 0; v < 30'000'000; v += 997)
        ASSERT_EQ(viaTable(v), viaLibrary(v)) << v;
}

// Nothing is written past the room of ten characters, whatever the length.
TEST(WriteDecimal, StaysInItsRoom)
{
    for (uint32_t v : {0u, 7u, 42u, 999u, 12'345u, 1'234'567u, 99'999'999u, 4'294'967'295u}) {
        char text[12];
        // A 7 writes four characters but returns the end after one, so scratch past the end is
        // expected; only the two marks beyond the room must survive.
        std::memset(text, '#', sizeof text);
        char *end = tl::writeDecimal(text, v);
        EXPECT_EQ(std::string(text, size_t(end - text)), viaLibrary(v));
        EXPECT_EQ(text[10], '#') << v;
        EXPECT_EQ(text[11], '#') << v;
    }
}
