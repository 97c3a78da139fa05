/*
 * Tests the frame layer from the CRC up to the stream scanner. Request builders are compared with
 * fixed bytes, examineFrame is given whole, cut and damaged frames, and FrameScanner is fed
 * streams that mix valid frames with noise. Scanner results are mostly compared by encoding the
 * decoded frames again, which also checks that decoding and encoding are inverse. The last test
 * sends random input through the scanner and several typed decoders.
 */
#include "crc8maxim.h"
#include "deviceframe.h"
#include "framemessages.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using namespace tl::frames;

namespace {

// Takes ints so that the byte lists below need no casts; each value keeps its low eight bits.
std::vector<uint8_t> bytes(std::initializer_list<int> values)
{
    std::vector<uint8_t> out;
    for (int v : values)
        out.push_back(static_cast<uint8_t>(v));
    return out;
}

void append(std::vector<uint8_t> &to, const std::vector<uint8_t> &from)
{
    to.insert(to.end(), from.begin(), from.end());
}

} // namespace

TEST(Crc8Maxim, CheckValues)
{
    // The customary check string for CRC algorithms; CRC-8/MAXIM gives 0xA1 for it.
    const std::string check = "123456789";
    EXPECT_EQ(Crc8Maxim(reinterpret_cast<const uint8_t *>(check.data()), check.size()), 0xA1);
    struct Case {
        std::vector<uint8_t> data;
        uint8_t crc;
    };
    // Four request frames without their last byte, so the expected value is the CRC that closes
    // each one. The empty run must return the initial value 0.
    const Case cases[] = {
        {bytes({0xAA, 0x55, 0xF0, 0x02, 0x81}), 0x19},
        {bytes({0xAA, 0x55, 0xF0, 0x02, 0x84}), 0x26},
        {bytes({0xAA, 0x55, 0xF0, 0x02, 0x87}), 0xC4},
        {bytes({0xAA, 0x55, 0x0F, 0x02, 0x86}), 0x48},
        {{}, 0x00},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Crc8Maxim(c.data.data(), c.data.size()), c.crc);
    EXPECT_EQ(crc8MaximTable()[1], 0x5E);
}

TEST(DeviceFrame, FixedRequestFrames)
{
    // The set-up window writes these with the HID report ID 00 in front.
    struct Case {
        std::vector<uint8_t> frame;
        const char *hex;
    };
    const Case cases[] = {
        {getDeviceInfoFrame(), "AA55F0028119"},  {getSerialNumberFrame(), "AA55F00282FB"},
        {getBacklightFrame(), "AA55F0028426"},   {getStatusTextFrame(), "AA55F002869A"},
        {enterDiskModeFrame(), "AA55F00287C4"},  {getUserIdFrame(), "AA55E10281F8"},
        {getDeviceClockFrame(), "AA550F028648"},
    };
    for (const Case &c : cases) {
        std::string hex;
        // Two hex digits and the terminating null.
        char buf[3];
        for (uint8_t b : c.frame) {
            std::snprintf(buf, sizeof buf, "%02X", b);
            hex += buf;
        }
        EXPECT_EQ(hex, c.hex);
    }
}

TEST(DeviceFrame, BuildsLenAndParameters)
{
    // The empty ID goes out as one blank, so Len is 1 + 2 = 3.
    EXPECT_EQ(setUserIdFrame(""), encodeFrame(0xE1, 0x82, bytes({' '})));
    EXPECT_EQ(setUserIdFrame("")[3], 3);
    // The CRC is left out of the comparison. Seven parameters make Len 9, and the year 2024 is
    // 0x07E8, sent high byte first.
    const auto clock = setDeviceClockFrame({2024, 2, 29, 23, 59, 58});
    EXPECT_EQ(std::vector<uint8_t>(clock.begin(), clock.end() - 1),
              bytes({0xAA, 0x55, 0x0F, 0x09, 0x87, 0x07, 0xE8, 2, 29, 23, 59, 58}));
    // 6 and -1 lie just outside the item range 0..5. Item 5 is the last valid one, and its single
    // parameter makes a frame of 1 + 6 = 7 bytes.
    EXPECT_FALSE(getAlarmItemFrame(6).has_value());
    EXPECT_FALSE(setAlarmItemFrame(-1, 1).has_value());
    EXPECT_EQ(getAlarmItemFrame(5)->size(), 7u);
    // A parameter run longer than Len can say is cut to 253 bytes.
    const std::vector<uint8_t> big(400, 0x41);
    // 253 parameters plus 6 bytes of overhead make 259, and Len reaches its maximum of 255.
    EXPECT_EQ(encodeFrame(0xE1, 0x82, big).size(), 259u);
    EXPECT_EQ(encodeFrame(0xE1, 0x82, big)[3], 255);
}

TEST(DeviceFrame, ExamineFollowsTheLenRules)
{
    // Len 2 only for entries whose rule is exactly 2.
    const auto serialAnswerLen2 = encodeFrame(0xF0, 0x02);
    // encodeFrame gives this frame a correct start and CRC, so the refusal can only come from the
    // command table.
    EXPECT_EQ(examineFrame(serialAnswerLen2).status, ScanStatus::Malformed);
    EXPECT_EQ(examineFrame(getDeviceInfoFrame()).status, ScanStatus::Frame);
    // The same bytes pass with the default mask above; only the direction differs here.
    EXPECT_EQ(examineFrame(getDeviceInfoFrame(), kFromDevice).status, ScanStatus::Malformed);
    // FF 01 is both a request (Len 2) and an answer (Len > 2).
    EXPECT_EQ(examineFrame(getDeviceNameFrame(), kFromDevice).status, ScanStatus::Malformed);
    EXPECT_EQ(examineFrame(encodeFrame(0xFF, 0x01, bytes({'K', 'V'})), kFromDevice).status, ScanStatus::Frame);
    // Exact rules: battery answer Len 3 only.
    EXPECT_EQ(examineFrame(encodeFrame(0xF0, 0x03, bytes({7}))).status, ScanStatus::Frame);
    EXPECT_EQ(examineFrame(encodeFrame(0xF0, 0x03, bytes({7, 8}))).status, ScanStatus::Malformed);
    // Unknown command, broken CRC, bogus start.
    EXPECT_EQ(examineFrame(encodeFrame(0x0F, 0x7E, bytes({1}))).status, ScanStatus::Malformed);
    auto bad = encodeFrame(0x0F, 0x00, bytes({0, 0, 0, 0}));
    // One flipped bit in the CRC byte is enough; start, command and Len stay valid.
    bad.back() ^= 1;
    EXPECT_EQ(examineFrame(bad).status, ScanStatus::Malformed);
    EXPECT_EQ(examineFrame(bytes({0xAA, 0x54})).status, ScanStatus::Malformed);
    // Len must cover at least Cmd and Crc, so Len 1 is refused from four bytes, before the command
    // byte has arrived.
    EXPECT_EQ(examineFrame(bytes({0xAA, 0x55, 0x0F, 0x01})).status, ScanStatus::Malformed);
    // Incomplete candidates wait.
    const auto status = encodeFrame(0x0F, 0x00, bytes({0, 0, 0, 0}));
    // Each proper prefix of the 10-byte frame, from 0 to 9 bytes, must ask for more; a Malformed
    // here would make the scanner drop the start of a frame still arriving.
    for (size_t n = 0; n < status.size(); ++n)
        EXPECT_EQ(examineFrame(std::span(status).first(n)).status, ScanStatus::NeedMore) << n;
    EXPECT_EQ(examineFrame(status).length, status.size());
}

TEST(FrameScanner, NoiseBackToBackCorruptedAndIncomplete)
{
    const auto a = encodeFrame(0x0F, 0x01, bytes({97, 72, 0, 35, 0x40}));
    const auto b = encodeFrame(0x0F, 0x02, bytes({10, 0x8B, 12}));
    const auto c = encodeFrame(0x2D, 0x02, bytes({16}));

    // The noise ends in AA 55 99. Followed by the start of `a`, it reads as token 99, Len 0xAA and
    // command 0x55; the table must refuse that at once, or the scan would wait for 174 bytes and
    // return nothing.
    std::vector<uint8_t> stream = bytes({0x00, 0xAA, 0x13, 0xAA, 0x55, 0x99});
    append(stream, a);
    append(stream, b);
    auto corrupted = a;
    // Changes the second parameter from 72 to 88 while the CRC stays, so the scan has to walk
    // through this frame byte by byte to reach `c`.
    corrupted[6] ^= 0x10;
    append(stream, corrupted);
    append(stream, c);
    // Five of the nine bytes of `b`: enough for the table to accept the command, too few for the
    // CRC check.
    append(stream, std::vector<uint8_t>(b.begin(), b.begin() + 5));

    FrameScanner scanner;
    scanner.feed(stream);
    const auto frames = scanner.takeFrames();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(encodeFrame(frames[0]), a);
    EXPECT_EQ(encodeFrame(frames[1]), b);
    EXPECT_EQ(encodeFrame(frames[2]), c);
    // The incomplete frame stays and completes with the next bytes.
    EXPECT_EQ(scanner.pending(), 5u);
    scanner.feed(std::span(b).subspan(5));
    const auto rest = scanner.takeFrames();
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(encodeFrame(rest[0]), b);
    EXPECT_EQ(scanner.pending(), 0u);
}

TEST(FrameScanner, ByteByByteAndBogusLongLen)
{
    // A listed command with a Len the table refuses does not hold back the
    // frame behind it, however large its Len.
    std::vector<uint8_t> stream = bytes({0xAA, 0x55, 0x0F, 0xFF, 0x04});
    const auto a = encodeFrame(0x0F, 0x04, bytes({1}));
    append(stream, a);
    FrameScanner scanner;
    std::vector<DeviceFrame> got;
    for (uint8_t byte : stream) {
        scanner.feed(std::span(&byte, 1));
        for (auto &f : scanner.takeFrames())
            got.push_back(f);
    }
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(encodeFrame(got[0]), a);
}

// A frame whose parameters hold another valid frame: fed whole, in two
// pieces cut at every offset, or byte by byte, the scanner gives the same
// frames.
TEST(FrameScanner, SameFramesWhateverTheChunking)
{
    // The inner frame has 7 bytes; with two bytes before it the outer one has 9 parameters, Len 11
    // and 15 bytes in all.
    const auto inner = keepAliveFrame(3);
    std::vector<uint8_t> params = bytes({1, 2});
    append(params, inner);
    const auto outer = encodeFrame(0x0F, 0x03, params);
    // The test needs the table to accept the outer frame; otherwise the scanner would step into it
    // and find the inner one at once.
    ASSERT_NE(findCommand(0x0F, 0x03, static_cast<uint8_t>(params.size() + 2), kAnyDirection), nullptr);
    // The lone AA sits right before the outer frame's own AA: the pair AA AA is refused and the
    // scan moves on by one byte.
    std::vector<uint8_t> stream = bytes({0x13, 0xAA});
    append(stream, outer);
    auto broken = outer;
    broken.back() ^= 0xFF; // the outer CRC fails: the inner frame is found
    append(stream, broken);
    append(stream, inner);

    // `cuts` holds rising end offsets into the stream, the last being its size. Frames are taken
    // after each piece, so an early wrong decision would show in the result.
    auto scan = [&](const std::vector<size_t> &cuts) {
        FrameScanner scanner(4096, kAnyDirection);
        std::vector<std::vector<uint8_t>> got;
        size_t from = 0;
        for (size_t cut : cuts) {
            scanner.feed(std::span(stream).subspan(from, cut - from));
            for (const auto &f : scanner.takeFrames())
                got.push_back(encodeFrame(f));
            from = cut;
        }
        return got;
    };
    const auto whole = scan({stream.size()});
    // The intact outer frame hides its inner one; the second result comes from inside the broken
    // frame and the third from the end of the stream.
    ASSERT_EQ(whole.size(), 3u);
    EXPECT_EQ(whole[0], outer);
    EXPECT_EQ(whole[1], inner);
    EXPECT_EQ(whole[2], inner);
    for (size_t cut = 1; cut < stream.size(); ++cut)
        EXPECT_EQ(scan({cut, stream.size()}), whole) << "cut at " << cut;
    std::vector<size_t> single;
    for (size_t i = 1; i <= stream.size(); ++i)
        single.push_back(i);
    EXPECT_EQ(scan(single), whole) << "byte by byte";
}

TEST(FrameScanner, RandomBytesNeverCrashOrGrowPastCapacity)
{
    // Robustness sweep: random noise with embedded frames. The sanitizer build
    // turns any overread into a failure.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> byte(0, 255);
    // 512 is above the scanner's floor of 259, so it is the capacity really used and the bound
    // checked below.
    FrameScanner scanner(512, kAnyDirection);
    size_t accepted = 0;
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> chunk(static_cast<size_t>(byte(rng) % 40));
        for (auto &b : chunk)
            b = static_cast<uint8_t>(byte(rng));
        // Rounds 0, 7, ... 2996 add 429 valid frames to the noise, which the final lower bound of
        // 3000 / 7 = 428 relies on.
        if (round % 7 == 0)
            append(chunk, keepAliveFrame(static_cast<uint8_t>(round)));
        if (round % 11 == 0 && !chunk.empty())
            chunk[0] = 0xAA; // half a header now and then
        scanner.feed(chunk);
        for (const auto &f : scanner.takeFrames()) {
            ++accepted;
            // len() is computed from the decoded parameters, so this also checks that none were
            // lost or added.
            EXPECT_NE(findCommand(f.token, f.cmd, f.len()), nullptr);
            // Every typed decoder copes with every accepted frame.
            (void)decodeParamReport(f);
            (void)decodeStatusReport(f);
            (void)decodeDeviceInfo(f);
            (void)decodeModelInfo(f);
            (void)decodeDeviceClock(f);
            (void)decodeTempReport(f);
        }
        EXPECT_LE(scanner.pending(), 512u);
    }
    EXPECT_GE(accepted, 3000u / 7);
}
