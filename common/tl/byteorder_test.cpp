/*
 * Pins the fixed-width byte readers and writers to literal values in both byte orders, then
 * round-trips doubles and checks the appending writers.
 */
#include "tl/byteorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace tl {
namespace {

TEST(ByteOrder, ReadersAndWritersAgreeInBothOrders)
{
    // Bytes with the top bit set (0x82, 0xF4, 0x88) end up highest in the little-endian 16, 32 and
    // 64-bit values, so a sign carried along while widening would change the result.
    const uint8_t bytes[8] = {0x01, 0x82, 0x43, 0xF4, 0x05, 0x06, 0x07, 0x88};
    EXPECT_EQ(le::get16(bytes), 0x8201);
    EXPECT_EQ(le::get24(bytes), 0x438201u);
    EXPECT_EQ(le::get32(bytes), 0xF4438201u);
    EXPECT_EQ(le::getI32(bytes), int32_t(0xF4438201u));
    EXPECT_EQ(le::get64(bytes), 0x88070605F4438201ull);
    EXPECT_EQ(be::get16(bytes), 0x0182);
    EXPECT_EQ(be::get24(bytes), 0x018243u);
    EXPECT_EQ(be::get32(bytes), 0x018243F4u);

    uint8_t out[8] = {};
    le::put32(out, 0xF4438201u);
    le::put32(out + 4, 0x88070605u);
    EXPECT_EQ(std::memcmp(out, bytes, 8), 0);
    be::put32(out, 0x018243F4u);
    EXPECT_EQ(std::memcmp(out, bytes, 4), 0);
    be::put16(out, 0xABCD);
    EXPECT_EQ(be::get16(out), 0xABCD);
    le::put24(out, 0x123456);
    EXPECT_EQ(le::get24(out), 0x123456u);

    // EXPECT_EQ compares with ==, which suits infinity but would fail for a NaN.
    for (const double v : {0.0, -1.5, 45361.123456789, 1e19, -HUGE_VAL}) {
        le::putDouble(out, v);
        EXPECT_EQ(le::getDouble(out), v);
    }
    std::vector<uint8_t> appended;
    le::append16(appended, 0x1234);
    be::append16(appended, 0x1234);
    le::append24(appended, 0xABCDEF);
    be::append24(appended, 0xABCDEF);
    EXPECT_EQ(appended, (std::vector<uint8_t>{0x34, 0x12, 0x12, 0x34, 0xEF, 0xCD, 0xAB, 0xAB, 0xCD, 0xEF}));
}

} // namespace
} // namespace tl
