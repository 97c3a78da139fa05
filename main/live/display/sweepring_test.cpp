// The sweep rings: what a tick draws, and that no report writes past the
// store, however long it is.
#include "live/display/beatindicator.h"
#include "live/display/tempaxis.h"
#include "live/display/sweepring.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace tl::live;

namespace {

std::vector<uint8_t> run(int n, int from)
{
    std::vector<uint8_t> v(size_t(n), 0);
    std::iota(v.begin(), v.end(), uint8_t(from));
    return v;
}

} // namespace

TEST(WaveRing, ALongReportNearTheEndKeepsWhatFitsAndStartsOver)
{
    WaveRing ring;
    ring.clear();
    // Fill up to slot 2,398, then a report of 253 samples.
    for (int k = 0; k < 2398 / 2; ++k)
        ring.append(run(2, 0));
    ASSERT_EQ(ring.writePosition(), 2398);
    ring.append(run(253, 0));
    EXPECT_EQ(ring.dropped(), 253 - 8); // slots 2,398 .. 2,405
    EXPECT_EQ(ring.writePosition(), 0);
    EXPECT_TRUE(ring.wrapped());
    // Reports keep coming, none past the store.
    for (int k = 0; k < 100; ++k)
        ring.append(run(253, 1));
    EXPECT_LE(ring.writePosition(), WaveRing::kSlots - 1);
}

TEST(WaveRing, TicksDrawFiveSamplesAcrossTheSweepOnceTheWriterIsAhead)
{
    WaveRing ring;
    ring.clear();
    EXPECT_TRUE(ring.take(5).empty()); // no data
    ring.append(run(5, 10));
    EXPECT_TRUE(ring.take(5).empty()); // the writer must be six ahead
    std::vector<uint8_t> beat{0x80 | 40};
    ring.append(beat);
    const auto steps = ring.take(5);
    ASSERT_EQ(steps.size(), 5u);
    EXPECT_EQ(steps[0].kind, WaveRing::Step::Restart); // x 0 starts the sweep over
    EXPECT_EQ(steps[1].kind, WaveRing::Step::Point);
    EXPECT_EQ(steps[1].x, 1);
    EXPECT_EQ(steps[4].sample, 14);

    // Samples 600 apart land on the same x of the next sweep.
    ring.append(run(700, 0));
    int restarts = 0, lastX = -1;
    for (int k = 0; k < 120; ++k) {
        for (const auto &s : ring.take(5)) {
            restarts += s.kind == WaveRing::Step::Restart;
            lastX = s.x;
        }
    }
    EXPECT_EQ(restarts, 1);
    EXPECT_EQ(lastX, 604 % 600);
}

TEST(FlowSnoreRing, PairsKeepBothValues)
{
    FlowSnoreRing ring;
    ring.clear();
    std::vector<FlowSnore> pairs;
    for (int i = 0; i < 10; ++i)
        pairs.push_back({uint16_t(4000 + i), uint16_t(2000 - i)});
    ring.append(pairs);
    const auto steps = ring.take(5);
    ASSERT_EQ(steps.size(), 5u);
    EXPECT_EQ(steps[3].sample.flow, 4003);
    EXPECT_EQ(steps[3].sample.snore, 1997);
}

// The heart shows for 20,000 / pulse rate ms after a beat mark (halves to
// even), and not at all without a pulse rate.
TEST(BeatIndicator, ShowsTheHeartForAThirdOfTheBeat)
{
    const struct {
        int pulseRate;
        int periodMs;
        int ticksShown;
    } cases[] = {{60, 333, 7}, {160, 125, 3}, {200, 100, 2}, {250, 80, 2}, {320, 62, 2}, {0, 0, 0}};
    for (const auto &c : cases) {
        BeatIndicator heart;
        heart.setPulseRate(c.pulseRate);
        EXPECT_EQ(heart.periodMs(), c.periodMs) << c.pulseRate;
        EXPECT_FALSE(heart.tick()) << "no beat yet";
        heart.beat();
        int shown = 0;
        for (int t = 0; t < 40; ++t)
            shown += heart.tick() ? 1 : 0;
        EXPECT_EQ(shown, c.ticksShown) << c.pulseRate;
    }
}

TEST(TempAxis, WidensToAReadingOutsideIt)
{
    TempAxis c = TempAxis::celsius();
    EXPECT_FALSE(c.widenTo(36.6));
    EXPECT_TRUE(c.widenTo(45.3));
    EXPECT_EQ(c.max, 46);
    EXPECT_EQ(c.step(), 14.0 / 6);
    EXPECT_TRUE(c.widenTo(30.5)); // half to even: 30, minus one
    EXPECT_EQ(c.min, 29);
    TempAxis f = TempAxis::fahrenheit();
    EXPECT_TRUE(f.widenTo(112.5));
    EXPECT_EQ(f.max, 113);
}
