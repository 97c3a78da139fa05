/*
 * Checks the protocol functions against bytes written out in hexadecimal, without a device or
 * session. Commands are compared whole, while answers are decoded from buffers with stray bytes,
 * cut-off ends and values on either side of a limit. scanAnswer is not exercised here.
 */
#include "device/download/downloadcommand.h"

#include "hexbytes.h"

#include <gtest/gtest.h>

using namespace tl;
using namespace tl::download;
using tl::testsupport::hex;

// Covers high-byte-first record numbers (3000 is 0b b8) and plain binary dates: 2031-12-09 becomes
// 1f 0c 09, not BCD.
TEST(DownloadCommand, CommandBytes)
{
    const struct {
        QByteArray bytes;
        const char *expected;
    } cases[] = {
        {DownloadCommand::connect(), "55aa01"},
        {DownloadCommand::recordCount(), "55aa02"},
        {DownloadCommand::recordHeader(0x0102), "55aa030102"},
        {DownloadCommand::recordData(3000), "55aa040bb8"},
        {DownloadCommand::readClock(), "55aaf9"},
        {DownloadCommand::setDate(2031, 12, 9), "55aafa1f0c09"},
        {DownloadCommand::setTime(23, 59, 7), "55aafb173b07"},
        {DownloadCommand::askDelete(), "55aafc"},
        {DownloadCommand::deleteAll(), "55aafd"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.bytes, hex(c.expected)) << c.expected;
}

TEST(DownloadCommand, BcdDigitsReadAsDecimal)
{
    EXPECT_EQ(download::bcdValue(0x23), 23);
    EXPECT_EQ(download::bcdValue(0x00), 0);
    EXPECT_EQ(download::bcdValue(0x99), 99);
    // One bad digit is enough, whether low or high.
    EXPECT_EQ(download::bcdValue(0x1A), -1);
    EXPECT_EQ(download::bcdValue(0xA1), -1);
}

TEST(DownloadCommand, HeaderAnswerDecoding)
{
    // 2024-02-29 13:45:07, 4 s per sample (high nibble ignored), mode 3,
    // three-byte samples, 0x0123 bytes.
    const QByteArray answer = hex("0055aa03240229134507f4620123"
                                  "55aa0100");
    // The lead starts at offset 1, and the decoder looks only at the position it is given.
    EXPECT_FALSE(decodeHeaderAt(answer, 0));
    const auto h = decodeHeaderAt(answer, 1);
    ASSERT_TRUE(h);
    EXPECT_TRUE(h->dateValid);
    EXPECT_EQ(h->startTime, encodeDateTime(2024, 2, 29, 13, 45, 7));
    EXPECT_EQ(h->speed, 4);
    EXPECT_EQ(h->mode, 3);
    EXPECT_EQ(h->sampleWidth, 3);
    EXPECT_EQ(h->byteCount, 0x123);
    // 0x123 is 291 bytes, which makes 97 samples of three bytes.
    EXPECT_EQ(h->announcedSamples(), 0x123 / 3);

    // Status 01 is not accepted; 29 February of a common year is invalid.
    EXPECT_FALSE(decodeHeaderAt(hex("55aa03240229134507046201235"
                                    "5aa0101"),
                                0));
    const auto bad = decodeHeaderAt(hex("55aa03230229134507040100105"
                                        "5aa0100"),
                                    0);
    // The header is still accepted, so a record with a bad date keeps its size and format.
    ASSERT_TRUE(bad);
    EXPECT_FALSE(bad->dateValid);
    EXPECT_EQ(bad->startTime, 0.0);
    EXPECT_EQ(bad->dateDigitsText(), QStringLiteral("2023-02-29 13:45:07"));
    EXPECT_EQ(bad->sampleWidth, 2); // format 1 is two-byte
}

// The limit lies between 29 and 30 in both widths. In the wide form the high byte counts: 1 and 4
// give 260, while 0 and 29 stay below.
TEST(DownloadCommand, SamplesBelowThePulseLimitOrWithoutSpO2AreZero)
{
    const struct {
        std::array<uint8_t, 3> bytes;
        int width, spo2, pr;
    } cases[] = {
        {{97, 29, 0}, 2, 0, 0},   {{0, 80, 0}, 2, 0, 0},  {{1, 30, 0}, 2, 1, 30},
        {{95, 1, 4}, 3, 95, 260}, {{95, 0, 29}, 3, 0, 0}, {{95, 0, 30}, 3, 95, 30},
    };
    for (const auto &c : cases) {
        const Sample s = decodeSample(c.bytes.data(), c.width);
        EXPECT_EQ(s.spo2, c.spo2);
        EXPECT_EQ(s.pr, c.pr);
    }
}

// Stray bytes before an answer must not hide it, and an incomplete answer must not be reported.
TEST(DownloadCommand, CountClockAndShortAnswers)
{
    const auto count = findCountAnswer(hex("ff55aa020bb955aa0100"));
    ASSERT_TRUE(count);
    EXPECT_EQ(count->position, 1);
    // 0x0bb9 is 3001.
    EXPECT_EQ(count->count, 3001);
    EXPECT_EQ(count->status, 0);
    // Eight bytes: the closing status is cut off.
    EXPECT_FALSE(findCountAnswer(hex("55aa020bb955aa01")));

    // Year 5 is 2005; the answer needs 13 bytes from its start.
    EXPECT_FALSE(findClockAnswer(hex("55aaf9050c1f173b3b000000")));
    const auto clock = findClockAnswer(hex("0155aaf9050c1f173b3b00000000"));
    ASSERT_TRUE(clock);
    EXPECT_TRUE(clock->valid);
    EXPECT_EQ(clock->time, encodeDateTime(2005, 12, 31, 23, 59, 59));

    EXPECT_EQ(findShortAnswer(hex("0055aa0101")), 1);
    // Status 07 is neither Ack nor Nak, so the search goes on to the second lead.
    EXPECT_EQ(findShortAnswer(hex("55aa010755aa0100")), 0);
    EXPECT_EQ(findShortAnswer(hex("55aa01")), -1);
}
