#include "review/analysis/spo2events.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tl;
using namespace tl::analysis;

namespace {

constexpr MsTime kBase = 45'000LL * 86'400'000; // some day in 2023

// Builds samples from runs of (value, repeat).
std::vector<int32_t> intRuns(std::initializer_list<std::pair<int32_t, int>> parts)
{
    std::vector<int32_t> v;
    for (auto [value, times] : parts)
        v.insert(v.end(), size_t(times), value);
    return v;
}

std::vector<MsTime> seconds(size_t n, int step = 1)
{
    std::vector<MsTime> t(n);
    for (size_t k = 0; k < n; ++k)
        t[k] = kBase + MsTime(k) * step * 1000;
    return t;
}

std::vector<int32_t> used(const std::vector<int32_t> &list, int count)
{
    return {list.begin() + 1, list.begin() + 1 + count};
}

struct DetectCase {
    const char *name;
    std::vector<int32_t> values;
    std::vector<int32_t> starts, ends, startsNew, endsNew;
};

void PrintTo(const DetectCase &c, std::ostream *os) { *os << c.name; }

class PulseEvents : public ::testing::TestWithParam<DetectCase>
{
};

TEST_P(PulseEvents, FindsTheListedEvents)
{
    const DetectCase &c = GetParam();
    const auto T = seconds(c.values.size());
    EventLists ev;
    const int n = DetectPulseEvents(T, c.values, 6, 8, true, ev);
    EXPECT_EQ(used(ev.EventStart, n), c.starts);
    EXPECT_EQ(used(ev.EventEnd, n), c.ends);
    EXPECT_EQ(used(ev.EventStartNew, n), c.startsNew);
    for (int32_t v : ev.EventEndNew)
        EXPECT_EQ(v, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PulseEvents,
    ::testing::Values(
        DetectCase{"TooShortForAnyStart", intRuns({{70, 1}, {80, 8}}), {}, {}, {}, {}},
        DetectCase{"NineDepartingSamples", intRuns({{70, 1}, {76, 9}, {70, 20}}), {0}, {9}, {1}, {}},
        DetectCase{"OnlyEightDepartingSamples", intRuns({{70, 1}, {76, 8}, {71, 20}}), {}, {}, {}, {}},
        // Attempt A fails at the 73; B times the 9 s from the 73.
        DetectCase{
            "TwoStepRiseTimedFromSecondSample", intRuns({{70, 1}, {73, 1}, {76, 9}, {70, 20}}), {0}, {10}, {2}, {}},
        DetectCase{"TwoStepRiseOneSampleShort", intRuns({{70, 1}, {73, 1}, {76, 8}, {71, 20}}), {}, {}, {}, {}},
        DetectCase{
            "ZeroInsideCandidateBreaksIt", intRuns({{70, 1}, {76, 4}, {0, 1}, {76, 4}, {72, 20}}), {}, {}, {}, {}},
        // A 2-minute event: EventEnd is start + 3 and the scan resumes at
        // start + 4; the drop back from the last raised sample is a new event.
        DetectCase{"TwoMinuteEventResumesAtStartPlusFour",
                   intRuns({{70, 5}, {90, 120}, {70, 30}}),
                   {4, 124},
                   {7, 154},
                   {5, 125},
                   {}}));

class DesatEvents : public ::testing::TestWithParam<DetectCase>
{
};

TEST_P(DesatEvents, FindsTheListedEvents)
{
    const DetectCase &c = GetParam();
    const auto T = seconds(c.values.size());
    EventLists ev;
    const int n = DetectDesatEvents(T, c.values, 4, 10, true, ev);
    EXPECT_EQ(used(ev.EventStart, n), c.starts);
    EXPECT_EQ(used(ev.EventEnd, n), c.ends);
    EXPECT_EQ(used(ev.EventStartNew, n), c.startsNew);
    EXPECT_EQ(used(ev.EventEndNew, n), c.endsNew);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DesatEvents,
    ::testing::Values(
        // The drop is reached at the fourth sample and still held more than 10 s after the start.
        DetectCase{"HeldThroughElevenSeconds",
                   intRuns({{98, 1}, {97, 1}, {96, 1}, {95, 1}, {94, 8}, {98, 10}}),
                   {0},
                   {11},
                   {4},
                   {0}},
        DetectCase{"BackAboveLevelAtElevenSeconds",
                   intRuns({{98, 1}, {97, 1}, {96, 1}, {95, 1}, {94, 7}, {95, 1}, {98, 10}}),
                   {},
                   {},
                   {},
                   {}},
        // A plateau at the start value blocks the start; the next candidate starts it.
        DetectCase{"PlateauAtStartValue",
                   intRuns({{98, 2}, {97, 1}, {96, 1}, {95, 1}, {94, 8}, {98, 10}}),
                   {1},
                   {12},
                   {5},
                   {0}},
        DetectCase{"ZeroStartIsNoStart", intRuns({{0, 1}, {90, 12}, {98, 5}}), {}, {}, {}, {}},
        DetectCase{"ZeroInsideHoldBreaksIt", intRuns({{98, 1}, {90, 5}, {0, 1}, {90, 6}, {98, 5}}), {}, {}, {}, {}},
        // A 2-minute desaturation stops its scan at the confirming sample;
        // EventEndNew carries its last sample at or below the drop level.
        DetectCase{"TwoMinuteDesaturation", intRuns({{98, 3}, {90, 120}, {98, 30}}), {2}, {13}, {3}, {122}},
        // EventEndNew of an earlier event stops before the next event's start.
        DetectCase{"EndNewBoundedByNextEvent",
                   intRuns({{98, 1}, {90, 60}, {89, 1}, {84, 12}, {98, 5}}),
                   {0, 60},
                   {11, 73},
                   {1, 62},
                   {59, 0}}));

struct EffectiveCase {
    const char *name;
    std::vector<int32_t> values;
    std::vector<int> steps; // seconds between samples; empty: all 1 s
    int gapSeconds;
    MsTime expectedMs;
};

void PrintTo(const EffectiveCase &c, std::ostream *os) { *os << c.name; }

class EffectiveTime : public ::testing::TestWithParam<EffectiveCase>
{
};

TEST_P(EffectiveTime, RemovesTheStretchesWithoutReadings)
{
    const EffectiveCase &c = GetParam();
    std::vector<MsTime> T(c.values.size());
    for (size_t k = 1; k < T.size(); ++k)
        T[k] = T[k - 1] + 1000 * (c.steps.empty() ? 1 : c.steps[k - 1]);
    for (auto &t : T)
        t += kBase;
    EXPECT_EQ(EffectiveRecordTime(T, c.values, T.back() - T.front(), c.gapSeconds), c.expectedMs);
}

INSTANTIATE_TEST_SUITE_P(
    Table, EffectiveTime,
    ::testing::Values(EffectiveCase{"AllValid", intRuns({{97, 10}}), {}, 9, 9000},
                      EffectiveCase{"LeadingInvalidRun", intRuns({{0, 3}, {97, 7}}), {}, 9, 6000},
                      EffectiveCase{"AllInvalid", intRuns({{0, 5}}), {}, 9, 0},
                      // valid 2, invalid 3..5, valid 6: T[5] - T[2] is removed.
                      EffectiveCase{"MiddleGap", intRuns({{97, 3}, {0, 3}, {97, 4}}), {}, 9, 6000},
                      EffectiveCase{"SingleInvalidInMiddle", intRuns({{97, 3}, {0, 1}, {97, 6}}), {}, 9, 8000},
                      EffectiveCase{"TrailingInvalidRun", intRuns({{97, 6}, {0, 4}}), {}, 9, 5000},
                      EffectiveCase{"JumpOfGapSecondsRemoved", intRuns({{97, 4}}), {1, 9, 1}, 9, 2000},
                      EffectiveCase{"JumpBelowGapSecondsKept", intRuns({{97, 4}}), {1, 8, 1}, 9, 10000},
                      EffectiveCase{"SleepGapOfTwoSeconds", intRuns({{97, 4}}), {1, 2, 1}, 2, 2000}));

TEST(Spo2Events, HugeOrNegativeTimeSettingsStayInsideTheRun)
{
    const auto values = intRuns({{98, 1}, {80, 30}, {98, 30}});
    const auto T = seconds(values.size());
    EventLists ev;
    EXPECT_EQ(DetectDesatEvents(T, values, 4, 2'147'483'647, true, ev), 0);
    EXPECT_EQ(DetectPulseEvents(T, values, 6, 2'147'483'647, true, ev), 0);
    // A negative time reads as 0: the first sample more than 0 s later confirms.
    EXPECT_EQ(DetectDesatEvents(T, values, 4, -5, true, ev), 1);
    EXPECT_EQ(ev.EventStart[1], 0);
}

} // namespace
