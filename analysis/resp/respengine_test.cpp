#include "pulsewave.h"
#include "respengine.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tl::resp;

namespace {

std::vector<int32_t> runEngine(const std::vector<int32_t> &samples, const std::vector<int> &flags = {})
{
    std::vector<int32_t> lines;
    RespEngine engine([&lines](int32_t v) { lines.push_back(v); });
    for (size_t i = 0; i < samples.size(); ++i)
        EXPECT_TRUE(engine.feed(samples[i], i < flags.size() ? flags[i] : 0));
    engine.finish();
    return lines;
}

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
    fresh.backFill(1000, 7);
    fresh.flush();
    EXPECT_EQ(out, std::vector<int32_t>(3, 7));
}

TEST(RespRate, BinsToBreathsPerMinuteAndSmoothing)
{
    EXPECT_EQ(rateFromBin(256), 15);
    EXPECT_EQ(rateFromBin(150), 9);
    EXPECT_EQ(rateFromBin(700), 41);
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
    EXPECT_TRUE(runEngine(std::vector<int32_t>(w.begin(), w.begin() + 199)).empty());
    EXPECT_EQ(runEngine(std::vector<int32_t>(w.begin(), w.begin() + 400)), std::vector<int32_t>(2, 0));
    EXPECT_EQ(runEngine(wave(130)).size(), 130u);
}

TEST(RespEngine, NoRateFromLessThanTwentyFourSeconds)
{
    const auto w = wave(30);
    const auto lines = runEngine(std::vector<int32_t>(w.begin(), w.begin() + 4799));
    EXPECT_EQ(lines, std::vector<int32_t>(23, 0));
}

TEST(RespEngine, ReadsFifteenBreathsPerMinute)
{
    const auto lines = runEngine(wave(180, 800, 4000000));
    ASSERT_EQ(lines.size(), 180u);
    int known = 0;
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
