/*
 * Checks the rate engine from its helper functions up to whole runs on synthetic pulse waves whose
 * breathing period is known. Most engine tests go through runEngine, which feeds one sample at a
 * time and ends with finish(), so its result includes the lines still held in the delay. That
 * result is also the reference for the other way in, where PulseFilters works the filter outputs
 * out ahead and the engine takes them in blocks, with or without its own thread.
 */
#include "pulsewave.h"
#include "respdetector.h"
#include "respengine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

using namespace tl::resp;

namespace {

// Flags may be shorter than samples: the samples past its end get flag 0, so the default argument
// means a run without restarts. The sink writes into a local vector, which is complete once
// finish() has returned.
std::vector<int32_t> runEngine(const std::vector<int32_t> &samples, const std::vector<int> &flags = {})
{
    std::vector<int32_t> lines;
    RespEngine engine([&lines](int32_t v) { lines.push_back(v); });
    for (size_t i = 0; i < samples.size(); ++i)
        EXPECT_TRUE(engine.feed(samples[i], i < flags.size() ? flags[i] : 0));
    engine.finish();
    return lines;
}

// breathPeriod is in samples, so the rate in breaths per minute is 60 * 200 / breathPeriod: 800
// gives 15 and 500 gives 24.
std::vector<int32_t> wave(int seconds, int breathPeriod = 800, int32_t offset = 0)
{
    tl::sim::PulseWaveOptions o;
    o.samples = seconds * kSampleRate;
    o.breathPeriod = breathPeriod;
    o.offset = offset;
    return tl::sim::pulseWave(o);
}

} // namespace

TEST(RateDelayLine, HoldsFiftyNineLinesAndBackFillsOnlyZeros)
{
    std::vector<int32_t> out;
    RateDelayLine delay([&out](int32_t v) { out.push_back(v); });
    for (int i = 0; i < 59; ++i)
        delay.push(0);
    EXPECT_TRUE(out.empty());
    // The 5 is the 60th line, so it pushes the first zero out; the two zeros after it push out two
    // more. That leaves 59 held, with the 5 third from the newest end, at index 59 of the final
    // output.
    delay.push(5);
    delay.push(0);
    delay.push(0);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(delay.held(), 59);

    delay.backFill(2, 17);   // the newest two are zero: filled
    delay.backFill(2, 20);   // now they hold a rate: left alone
    delay.backFill(3, 9);    // reaches the 5: left alone
    delay.backFill(1000, 9); // capped at the held lines, which hold rates
    delay.flush();
    ASSERT_EQ(out.size(), 62u);
    EXPECT_EQ(out[58], 0);
    EXPECT_EQ(out[59], 5);
    EXPECT_EQ(out[60], 17);
    EXPECT_EQ(out[61], 17);

    out.clear();
    RateDelayLine fresh([&out](int32_t v) { out.push_back(v); });
    for (int i = 0; i < 3; ++i)
        fresh.push(0);
    // With only three lines held, the request for 1000 seconds shrinks to three and fills them
    // all.
    fresh.backFill(1000, 7);
    fresh.flush();
    EXPECT_EQ(out, std::vector<int32_t>(3, 7));
}

TEST(RespRate, BinsToBreathsPerMinuteAndSmoothing)
{
    // A bin is worth 4 / 4096 Hz, or 240 / 4096 breaths per minute: bin 256 gives exactly 15, bin
    // 150 gives 8.79 and rounds to 9, bin 700 gives 41.02 and rounds to 41.
    EXPECT_EQ(rateFromBin(256), 15);
    EXPECT_EQ(rateFromBin(150), 9);
    EXPECT_EQ(rateFromBin(700), 41);
    // A previous rate of 0 means none is known yet, so the new one is taken whole. Otherwise the
    // result moves most of the way to the new rate: from 20 towards 12 it lands on 14, three
    // quarters of the distance.
    EXPECT_EQ(smoothedRate(20, 0), 20);
    EXPECT_EQ(smoothedRate(12, 20), 14);
}

TEST(RespRate, ChoosesTheBreathingPeak)
{
    struct Peak {
        int bin;
        double power;
    };
    struct Case {
        const char *name;
        std::vector<Peak> peaks;
        int bin;
    };
    // The cases come in pairs on either side of a limit. Bin 200 wins over a stronger 160 with
    // half its power but not with 0.3 of it; bin 300 wins over 200 with 0.95 of its power but not
    // with 0.85. The stronger peak at 600 loses in both of the latter.
    const std::vector<Case> cases = {
        {"one peak", {{256, 1.0}}, 256},
        {"strongest outside the usual band, a fair one inside", {{160, 1.0}, {200, 0.5}}, 200},
        {"the one inside too weak", {{160, 1.0}, {200, 0.3}}, 160},
        {"preferred band close enough", {{600, 1.2}, {200, 1.0}, {300, 0.95}}, 300},
        {"preferred band too weak", {{600, 1.2}, {200, 1.0}, {300, 0.85}}, 200},
        {"no local maximum: the largest value", {}, 150},
    };
    for (const auto &c : cases) {
        std::vector<double> p(4096, 0.0);
        if (c.peaks.empty()) {
            // The slope also covers 149 and 701, the outer neighbours of the searched range, so
            // neither end of the range looks like a peak. Bin 149 holds more than 150 but lies
            // outside the range, hence the answer 150.
            for (int k = 149; k <= 701; ++k)
                p[k] = 1000.0 - k; // falling: no local maximum
        }
        for (const auto &pk : c.peaks)
            p[pk.bin] = pk.power;
        EXPECT_EQ(chooseBreathingBin(p.data()), c.bin) << c.name;
    }
}

TEST(RespEngine, OneLinePerTwoHundredSamples)
{
    EXPECT_TRUE(runEngine({}).empty());
    EXPECT_EQ(runEngine(wave(1)).size(), 1u);
    const auto w = wave(2);
    // A second gives its line only when its 200th sample arrives, and finish() does not round a
    // started second up: 199 samples give nothing.
    EXPECT_TRUE(runEngine(std::vector<int32_t>(w.begin(), w.begin() + 199)).empty());
    EXPECT_EQ(runEngine(std::vector<int32_t>(w.begin(), w.begin() + 400)), std::vector<int32_t>(2, 0));
    EXPECT_EQ(runEngine(wave(130)).size(), 130u);
}

TEST(RespEngine, NoRateFromLessThanTwentyFourSeconds)
{
    const auto w = wave(30);
    // 4799 samples are one short of 24 seconds: 23 whole seconds, each with a zero line, and 199
    // samples that give none.
    const auto lines = runEngine(std::vector<int32_t>(w.begin(), w.begin() + 4799));
    EXPECT_EQ(lines, std::vector<int32_t>(23, 0));
}

TEST(RespEngine, ReadsFifteenBreathsPerMinute)
{
    const auto lines = runEngine(wave(180, 800, 4000000));
    ASSERT_EQ(lines.size(), 180u);
    int known = 0;
    // The strict check starts at second 60, so known has to reach 180 - 60 = 120.
    for (size_t i = 60; i < lines.size(); ++i) {
        EXPECT_NEAR(lines[i], 15, 1) << "second " << i;
        known += lines[i] > 0;
    }
    EXPECT_EQ(known, 120);
    // The first success back-fills the seconds its window covered.
    EXPECT_GT(lines[30], 0);
}

TEST(RespEngine, FollowsAnotherBreathingRate)
{
    // 24 breaths per minute: 500 samples per breath.
    const auto lines = runEngine(wave(150, 500));
    for (size_t i = 80; i < lines.size(); ++i)
        EXPECT_NEAR(lines[i], 24, 1) << "second " << i;
}

TEST(RespEngine, FrequentRestartsKeepTheOutputAtZero)
{
    const auto w = wave(120);
    std::vector<int> flags(w.size(), 0);
    // A restart every 1000 samples leaves 5 seconds between restarts, far below the 24 a
    // measurement needs, so no rate ever appears. The lines themselves keep coming, one per
    // second.
    for (size_t i = 0; i < flags.size(); i += 1000)
        flags[i] = 1;
    EXPECT_EQ(runEngine(w, flags), std::vector<int32_t>(120, 0));
}

TEST(RespEngine, RefusesAnUnknownFlag)
{
    std::vector<int32_t> lines;
    RespEngine engine([&lines](int32_t v) { lines.push_back(v); });
    EXPECT_TRUE(engine.feed(1, 0));
    EXPECT_TRUE(engine.feed(1, 1));
    EXPECT_FALSE(engine.feed(1, 2));
    EXPECT_FALSE(engine.feed(1, -1));
}

TEST(PulseFilters, BlocksGiveTheOutputsAndStateOfOneSampleAtATime)
{
    // A fixed seed and unsigned arithmetic, which wraps by definition, give the same noise on each
    // run, so a failing sample index can be reproduced.
    uint32_t state = 5;
    auto random32 = [&state] {
        state = state * 1664525u + 1013904223u;
        return static_cast<int32_t>(state);
    };
    std::vector<int32_t> extremes(5000);
    for (size_t i = 0; i < extremes.size(); ++i)
        extremes[i] = (i / 3) % 2 ? INT32_MAX : INT32_MIN; // the largest sums and slopes
    std::vector<int32_t> noise(5000);
    for (int32_t &v : noise)
        v = random32();
    const struct {
        const char *name;
        std::vector<int32_t> x;
    } inputs[] = {{"pulse wave", wave(25, 800, 4000000)}, {"full range", noise}, {"extremes", extremes}};
    // Block lengths below, at and across the filters' fill and the 16-wide runs.
    const size_t lengths[] = {1, 3, 62, 5, 17, 64, 1, 1030, 15, 2500, 7};
    for (const auto &in : inputs) {
        PulseFilters single, blocks;
        std::vector<int32_t> low(in.x.size()), slope(in.x.size());
        size_t at = 0;
        // The block lengths repeat until the input is used up, and the last block is cut to what
        // remains. One round covers 3705 samples, so an input of 5000 ends within the second
        // round, in a block of 97 instead of 2500. Since the same object filters all blocks, state
        // lost at a block boundary would show in the outputs after it.
        for (size_t k = 0; at < in.x.size(); ++k) {
            const size_t n = std::min(lengths[k % std::size(lengths)], in.x.size() - at);
            blocks.filterBlock(in.x.data() + at, n, low.data() + at, slope.data() + at);
            at += n;
        }
        for (size_t i = 0; i < in.x.size(); ++i) {
            // The slope filter takes the low-passed value, not the raw sample, so the two calls
            // must stay in this order, once per sample.
            const int32_t f = single.lpf20(in.x[i]);
            ASSERT_EQ(low[i], f) << in.name << " sample " << i;
            ASSERT_EQ(slope[i], single.deltaFilter(f)) << in.name << " sample " << i;
        }
    }
}

TEST(RespEngine, FilteredAheadAndOnThreadsGivesTheSameLines)
{
    // Three breathing rates, and restarts, each followed by a replay of the
    // learning samples through the filters.
    std::vector<int32_t> x;
    for (int period : {800, 500, 1100}) {
        const auto w = wave(200, period, 300000);
        x.insert(x.end(), w.begin(), w.end());
    }
    std::vector<int> flags(x.size(), 0);
    // The restarts fall at different places within a second and within the 8192-sample blocks used
    // below; 61234, for one, is 34 samples into its second.
    for (size_t at : {size_t{30000}, size_t{61234}, size_t{95000}})
        flags[at] = 1;
    const auto want = runEngine(x, flags);
    ASSERT_EQ(want.size(), 600u);
    // Without this, two runs that both gave only zeros would compare equal and prove nothing.
    for (int32_t rate : {15, 24})
        EXPECT_GT(std::count(want.begin(), want.end(), rate), 50) << rate;

    std::vector<int32_t> f(x.size()), low(x.size()), slope(x.size());
    std::copy(flags.begin(), flags.end(), f.begin());
    PulseFilters ahead;
    // The filters run straight through the whole input and know nothing of the restarts; the
    // engine has to reconcile that with its own replays.
    ahead.filterBlock(x.data(), x.size(), low.data(), slope.data());
    for (bool ownThread : {false, true}) {
        // Declared outside the inner scope so that it outlives the engine, whose second thread may
        // write to it until finish() or the destructor returns.
        std::vector<int32_t> lines;
        {
            RespEngine engine([&lines](int32_t v) { lines.push_back(v); }, ownThread);
            for (size_t at = 0; at < x.size(); at += 8192) {
                const size_t n = std::min<size_t>(8192, x.size() - at);
                ASSERT_EQ(engine.feedFiltered(x.data() + at, f.data() + at, low.data() + at, slope.data() + at, n), n);
            }
            engine.finish();
        }
        EXPECT_EQ(lines, want) << (ownThread ? "threads" : "one thread");
    }
}

TEST(RespEngine, OnThreadsABadFlagKeepsTheLinesThatLeftBeforeIt)
{
    const auto x = wave(150);
    std::vector<int32_t> flags(x.size(), 0);
    flags[20000] = 2;
    std::vector<int32_t> low(x.size()), slope(x.size());
    PulseFilters ahead;
    ahead.filterBlock(x.data(), x.size(), low.data(), slope.data());
    std::vector<int32_t> lines;
    {
        // finish() is deliberately not called: the destructor waits for the lines already due but
        // does not release the held ones.
        RespEngine engine([&lines](int32_t v) { lines.push_back(v); }, true);
        EXPECT_EQ(engine.feedFiltered(x.data(), flags.data(), low.data(), slope.data(), x.size()), 20000u);
    }
    // 100 seconds fed, 59 of them still held when the engine went.
    const auto all = runEngine(x);
    // 20000 samples make 100 lines, of which 100 - 59 = 41 have left. A line that has left can no
    // longer be back-filled, so these must match the start of the full run even though that run
    // goes on for 50 more seconds.
    ASSERT_EQ(lines.size(), 41u);
    EXPECT_TRUE(std::equal(lines.begin(), lines.end(), all.begin()));
}
