// The value frames byte for byte: the changed CRC table, the two answers,
// and the scan over buffers holding several frames, refused ones and
// leftovers.
#include "valueframe.h"

#include "crc8maxim.h"

#include <gtest/gtest.h>

namespace tl::live::simple {
namespace {

QByteArray hex(const char *text) { return QByteArray::fromHex(text); }
// The result holds offsets and copied values, no pointers into b, so passing a temporary is fine.
ValueFrameScan scan(const QByteArray &b)
{
    return scanValueFrames(reinterpret_cast<const uint8_t *>(b.constData()), size_t(b.size()));
}

// A single-byte message needs a single table lookup, so running through all 256 byte values
// compares every entry of the two tables.
TEST(ValueFrame, TheChangedTableAndTheAnswers)
{
    // Only lookups of entries 27 and 241 differ from CRC-8/MAXIM.
    for (int i = 0; i < 256; ++i) {
        const uint8_t b = uint8_t(i);
        const uint8_t alt = frames::Crc8MaximAlt(&b, 1);
        const uint8_t maxim = frames::Crc8Maxim(&b, 1);
        if (i == 27)
            EXPECT_EQ(alt, 0xBE);
        else if (i == 241)
            EXPECT_EQ(alt, 0x2B);
        else
            EXPECT_EQ(alt, maxim) << i;
    }
    EXPECT_EQ(valueAnswer(true), hex("a504040100b5"));
    EXPECT_EQ(valueAnswer(false), hex("a5040401"
                                      "01eb"));
    // The last lookup decides the CRC byte: the CRC before the pulse rate is 0x23, and 0x23 ^ 0x38
    // = 27, one of the changed entries. It gives BE where CRC-8/MAXIM gives BD.
    EXPECT_EQ(encodeValueFrame(0x58, 0x38), hex("a505040158"
                                                "38be"))
        << "SpO2 88, pulse rate 56";
    // Here the CRC before the last byte is 0x9F, and 0x9F ^ 0x6E = 241 reaches the other changed
    // entry.
    EXPECT_EQ(encodeValueFrame(0x5A, 0x6E), hex("a50504015a6e2b"));
}

TEST(ValueFrame, ScanTable)
{
    const struct {
        const char *name;
        const char *bytes;
        // Per header found: offset, accepted, SpO2, pulse rate.
        std::vector<ValueFrameEvent> events;
        // Offset of the last accepted frame plus 7. Behind a stray byte and a refused frame the
        // good one stands at 8, so 15 bytes count as consumed, the refused ones among them.
        int consumed;
    } cases[] = {
        {"the device's frame",
         "a505040158"
         "38be",
         {{0, true, 88, 56}},
         7},
        {"the same frame with the CRC-8/MAXIM byte",
         "a505040158"
         "38bd",
         {{0, false, 0, 0}},
         0},
        {"the frame that looks up entry 241", "a50504015a6e2b", {{0, true, 90, 110}}, 7},
        {"two frames in one chunk",
         "a505040158"
         "38be"
         "a50504015a6e2b",
         {{0, true, 88, 56}, {7, true, 90, 110}},
         14},
        {"a refused frame before a good one, behind a stray byte",
         "00"
         "a505040158"
         "38bd"
         "a50504015a6e2b",
         {{1, false, 0, 0}, {8, true, 90, 110}},
         15},
        {"a good frame and the start of the next",
         "a505040158"
         "38be"
         "a50504",
         {{0, true, 88, 56}},
         7},
        {"six bytes are not a frame yet",
         "a505040158"
         "38",
         {},
         0},
        {"a header inside a refused frame",
         "a5050401"
         "a5050401"
         "5838be",
         {{0, false, 0, 0}, {4, true, 88, 56}},
         11},
        {"another kind",
         "a505040258"
         "38be",
         {},
         0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const ValueFrameScan s = scan(hex(c.bytes));
        // Must be an ASSERT: the loop below indexes both lists by the scan's size, so going on
        // after a mismatch could read past the end of the expected events.
        ASSERT_EQ(s.events.size(), c.events.size());
        for (size_t i = 0; i < s.events.size(); ++i) {
            EXPECT_EQ(s.events[i].offset, c.events[i].offset);
            EXPECT_EQ(s.events[i].accepted, c.events[i].accepted);
            // Compared for refused events too, which pins their values to 0 instead of the
            // unverified bytes.
            EXPECT_EQ(s.events[i].spo2, c.events[i].spo2);
            EXPECT_EQ(s.events[i].pulseRate, c.events[i].pulseRate);
        }
        EXPECT_EQ(s.consumed, c.consumed);
    }
}

} // namespace
} // namespace tl::live::simple
