/*
 * Checks how a probe's answer is recognised and in which order ports and rates are tried. The
 * ProbeReply tests feed raw bytes to ProbeAssembly::append() and read the verdict from parse(),
 * whose argument says whether a probe is out. The PortTest tests play the caller of
 * PortTestSequencer: next() gives a step, then answered() or gaveUp() reports how it went.
 */
#include "device/select/portprobe.h"

#include "deviceframe.h"

#include <gtest/gtest.h>

using namespace tl::select;

namespace {

// Takes ints so that values above 0x7F, such as 0xAA, can stand in a braced list without a
// narrowing error; each is cut to one char here.
QByteArray bytesOf(std::initializer_list<int> values)
{
    QByteArray b;
    for (int v : values)
        b.append(char(v));
    return b;
}

QByteArray frameBytes(uint8_t token, uint8_t cmd, std::vector<uint8_t> params)
{
    const std::vector<uint8_t> f = tl::frames::encodeFrame(token, cmd, params);
    // QByteArray copies the bytes, so the result stays valid after f is gone.
    return QByteArray(reinterpret_cast<const char *>(f.data()), qsizetype(f.size()));
}

} // namespace

TEST(ProbeReply, answersAcceptedAndRefused)
{
    struct Case {
        const char *name;
        QByteArray bytes;
        bool probeOut;
        bool answered;
        int count;
    };
    // In the first case 0x01 0x2C is the count, high byte first: 1 * 256 + 44 = 300. The closing
    // 55 AA 01 00 belongs to the answer: with status 02, or with its last byte absent, the count
    // is refused. A count of -1 means none was given, which also holds for the two information
    // frames that do count as answers.
    const Case cases[] = {
        {"record count", bytesOf({0x55, 0xAA, 0x02, 0x01, 0x2C, 0x55, 0xAA, 0x01, 0x00}), true, true, 300},
        {"count after noise and an ack",
         bytesOf({0x13, 0x55, 0xAA, 0x01, 0x00, 0x55, 0xAA, 0x02, 0x00, 0x07, 0x55, 0xAA, 0x01, 0x00}), true, true, 7},
        {"count with a refusing status", bytesOf({0x55, 0xAA, 0x02, 0x00, 0x07, 0x55, 0xAA, 0x01, 0x02}), true, false,
         -1},
        {"count cut short", bytesOf({0x55, 0xAA, 0x02, 0x00, 0x07, 0x55, 0xAA, 0x01}), true, false, -1},
        {"no probe out", bytesOf({0x55, 0xAA, 0x02, 0x01, 0x2C, 0x55, 0xAA, 0x01, 0x00}), false, false, -1},
        {"six bytes", bytesOf({0x55, 0xAA, 0x02, 0x01, 0x2C, 0x55}), true, false, -1},
        {"model information", frameBytes(0x0F, 0x03, {0x12, 0x34, 'O', 'X'}), true, true, -1},
        {"device information", QByteArray("\x01\x02", 2) + frameBytes(0xF0, 0x01, {0x12, 0x34, 0x10, 'P', 'X'}), true,
         true, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProbeAssembly a;
        a.append(c.bytes);
        const ProbeReply r = a.parse(c.probeOut);
        EXPECT_EQ(r.answered, c.answered);
        EXPECT_EQ(r.recordCount, c.count);
    }
    // A frame with a wrong checksum is not an answer.
    QByteArray bad = frameBytes(0x0F, 0x03, {0x12, 0x34, 'O', 'X'});
    bad[bad.size() - 1] = char(bad.back() ^ 0x5A);
    ProbeAssembly a;
    a.append(bad);
    EXPECT_FALSE(a.parse(true).answered);
}

TEST(ProbeReply, skippedAcksAreDroppedAndTheBufferIsBounded)
{
    ProbeAssembly a;
    a.append(bytesOf({0x55, 0xAA, 0x01, 0x00, 0x55, 0xAA, 0x01, 0x00, 0x55, 0xAA}));
    EXPECT_FALSE(a.parse(true).answered);
    EXPECT_EQ(a.bytes(), bytesOf({0x55, 0xAA}));
    // The rest of a count answer arrives in the next piece.
    a.append(bytesOf({0x02, 0x00, 0x05, 0x55, 0xAA, 0x01, 0x00}));
    EXPECT_EQ(a.parse(true).recordCount, 5);

    ProbeAssembly big;
    // 2990 bytes still fit, but 100 more would pass the limit, so the old content goes and the new
    // piece stays whole. A single piece of 5000 is cut to kProbeAssemblySize.
    big.append(QByteArray(2990, '\x11'));
    EXPECT_EQ(big.bytes().size(), 2990);
    big.append(QByteArray(100, '\x22'));
    EXPECT_EQ(big.bytes(), QByteArray(100, '\x22')); // emptied first
    big.append(QByteArray(5000, '\x33'));
    EXPECT_EQ(big.bytes().size(), kProbeAssemblySize);
}

TEST(PortTest, everyPortAtThreeRatesUnlessItAnswers)
{
    // Target 0: ports from the highest down; port 5 answers at its first
    // rate and is not tried again; port 3 never answers.
    PortTestSequencer seq({3, 5}, probeTargetFrom(" 0 "));
    QList<QPair<int, int>> probes;
    // The bound turns a sequencer that never reports Done into a failed comparison below instead
    // of a hang.
    for (int guard = 0; guard < 20; ++guard) {
        const auto step = seq.next();
        if (step.kind == PortTestSequencer::Step::Kind::Done)
            break;
        ASSERT_EQ(step.kind, PortTestSequencer::Step::Kind::Probe);
        probes.append({step.port, step.baud});
        if (step.port == 5)
            seq.answered();
        else
            seq.gaveUp();
    }
    EXPECT_EQ(probes, (QList<QPair<int, int>>{{5, 38400}, {3, 38400}, {3, 115200}, {3, 19200}}));
    EXPECT_EQ(seq.connectedCount(), 1);
}

TEST(PortTest, targetEndsTheTestAndSkipsPassOver)
{
    PortTestSequencer seq({1, 4, 7, 9}, 1, [](int port) { return port == 9; });
    auto step = seq.next();
    EXPECT_EQ(step.port, 7);
    // No result was reported in between, so next() moves to the following rate by itself.
    step = seq.next();
    EXPECT_EQ(step.port, 7);
    EXPECT_EQ(step.baud, 115200);
    seq.answered();
    EXPECT_TRUE(seq.targetReached());
    // Ports 4 and 1 are left untried because one answer meets the target.
    EXPECT_EQ(seq.next().kind, PortTestSequencer::Step::Kind::Done);

    EXPECT_EQ(PortTestSequencer({}, 0).next().kind, PortTestSequencer::Step::Kind::Done);
    // 150 is out of range and falls back to 0, which means all ports, while 100 is kept.
    EXPECT_EQ(probeTargetFrom("150"), 0);
    EXPECT_EQ(probeTargetFrom(""), 0);
    EXPECT_EQ(probeTargetFrom("100"), 100);
    EXPECT_EQ(probeTargetFrom(" 3"), 3);
}
