#include "live/display/sweepreader.h"

#include <gtest/gtest.h>

using namespace tl::live;

namespace {

// Appends `n` samples to a fresh reader and ticks once: the steps drawn.
size_t stepsAfter(bool wave, int n)
{
    if (wave) {
        WaveSweepReader reader;
        reader.append(std::vector<uint8_t>(size_t(n), 1));
        return reader.tick().steps.size();
    }
    FlowSweepReader reader;
    reader.append(std::vector<FlowSnore>(size_t(n)));
    return reader.tick().steps.size();
}

struct LeadCase {
    const char *name;
    bool wave;
    int appended;
    size_t steps; // drawn in the first tick
};

class SweepLeads : public ::testing::TestWithParam<LeadCase>
{
};

} // namespace

// The writer must be 6 wave samples (15 flow pairs) ahead before a tick
// draws, and a tick draws 5 (10).
TEST_P(SweepLeads, FirstTickWaitsForTheLead)
{
    const LeadCase c = GetParam();
    EXPECT_EQ(stepsAfter(c.wave, c.appended), c.steps);
}

INSTANTIATE_TEST_SUITE_P(Bed, SweepLeads,
                         ::testing::Values(LeadCase{"Wave5", true, 5, 0}, LeadCase{"Wave6", true, 6, 5},
                                           LeadCase{"Wave40", true, 40, 5}, LeadCase{"Flow14", false, 14, 0},
                                           LeadCase{"Flow15", false, 15, 10}, LeadCase{"Flow40", false, 40, 10}),
                         [](const auto &testInfo) { return std::string(testInfo.param.name); });

// After the writer wrapped, a reader within 5 (wave) or 10 (flow) of the
// last slot starts over at 0 once the writer is that close behind it too.
TEST(SweepReader, WrappedReaderStartsOverWithinItsLead)
{
    const struct {
        bool wave;
        int lead;
    } cases[] = {{true, 5}, {false, 10}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.wave ? "wave" : "flow");
        WaveSweepReader wave;
        FlowSweepReader flow;
        const int perTick = c.wave ? 5 : 10;
        auto appendN = [&](int n) {
            if (c.wave)
                wave.append(std::vector<uint8_t>(size_t(n), 1));
            else
                flow.append(std::vector<FlowSnore>(size_t(n)));
        };
        auto tick = [&] { return c.wave ? wave.tick().steps.size() : flow.tick().steps.size(); };
        auto read = [&] { return c.wave ? wave.ring().readPosition() : flow.ring().readPosition(); };
        // Fill to the end: the writer wraps to 0; read until within the lead.
        appendN(2400);
        while (read() + c.lead <= 2399)
            ASSERT_EQ(tick(), size_t(perTick));
        // One more tick: the reader starts over at 0 and draws from there.
        EXPECT_EQ(tick(), size_t(perTick));
        EXPECT_EQ(read(), perTick);
    }
}

// The sample at x = 0 is not drawn: the sweep restarts there. Every
// sample's value and beat still count (bar and heart).
TEST(SweepReader, RestartAtXZeroAndBeatMarks)
{
    WaveSweepReader reader;
    const std::vector<uint8_t> bytes{0x85, 0x10, 0x11, 0x92, 0x13, 0x14};
    reader.append(bytes);
    const auto t = reader.tick();
    ASSERT_EQ(t.steps.size(), 5u);
    EXPECT_TRUE(t.restarted);
    EXPECT_EQ(t.steps[0].kind, WaveSweepReader::Step::Restart);
    EXPECT_EQ(decodeWaveByte(t.steps[0].sample), (WaveByte{5, true}));
    for (size_t i = 1; i < t.steps.size(); ++i) {
        EXPECT_EQ(t.steps[i].kind, WaveSweepReader::Step::Point);
        EXPECT_EQ(t.steps[i].x, int(i));
    }
    EXPECT_EQ(decodeWaveByte(t.steps[3].sample), (WaveByte{0x12, true}));
    EXPECT_EQ(decodeWaveByte(t.steps[1].sample), (WaveByte{0x10, false}));
}

TEST(TrendSpan, FromTheTimeBoxText)
{
    const struct {
        const char *text;
        std::optional<int> minutes;
        double increment;
    } cases[] = {{"5min", 5, 0.5}, {"30min", 30, 3},      {"1h", 60, 6},
                 {"2h", 120, 12},  {"", std::nullopt, 0}, {"soon", std::nullopt, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const auto span = trendSpanOf(QString::fromLatin1(c.text));
        ASSERT_EQ(span.has_value(), c.minutes.has_value());
        if (span) {
            EXPECT_EQ(span->minutes, *c.minutes);
            EXPECT_DOUBLE_EQ(span->incrementMinutes(), c.increment);
        }
    }
}
