/*
 * Checks the snore, apnea and hypopnea detectors and the window extremes with tables of small
 * hand-built series, and compares the detectors on random series with a slower scan written here.
 * The series run at 25 points a second, so a start of 375 in a table means 15 s. Detector calls
 * get one point fewer than the series holds, and the apneas are found first because the hypopnea
 * detector takes them as input.
 */
#include "review/analysis/sleepevents.h"

#include "analysistest_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace tl;
using namespace tl::analysis;
using namespace tl::analysis::testing;

namespace {

// Copies the used part of EventStart. Slot 0 is skipped because events are numbered from 1, so a
// count of 3 copies slots 1 to 3 and a count of 0 gives an empty vector.
std::vector<int32_t> starts(const EventLists &ev)
{
    return {ev.EventStart.begin() + 1, ev.EventStart.begin() + 1 + ev.count};
}

enum class Kind { Snore, Resp };

// One row of the detector table. A Snore row checks only snoreStarts and a Resp row only the other
// two lists, so a list filled for the wrong kind is ignored.
struct SleepDetectCase {
    const char *name;
    Kind kind;
    std::vector<double> values;
    int respdur;
    std::vector<int32_t> snoreStarts;                 // Snore
    std::vector<int32_t> apneaStarts, hypopneaStarts; // Resp
};

void PrintTo(const SleepDetectCase &c, std::ostream *os) { *os << c.name; }

template <typename F> std::vector<double> build(F f)
{
    std::vector<double> v;
    f(v);
    return v;
}

class SleepDetectors : public ::testing::TestWithParam<SleepDetectCase>
{
};

TEST_P(SleepDetectors, FindTheListedEvents)
{
    const SleepDetectCase &c = GetParam();
    SampleSeries s = seriesOf(c.values, nightStart(), kFlowStep);
    // The last visible point is never examined.
    const int count = s.count() - 1;
    if (c.kind == Kind::Snore) {
        EventLists ev;
        DetectSnoreEvents(s, 0, count, 400, c.respdur, ev);
        EXPECT_EQ(starts(ev), c.snoreStarts);
        return;
    }
    EventLists apn, hyp;
    // The points of flow(v, 10, ...) fit both the band of 20 and the band of 50. Only the apnea
    // list passed to the second call keeps them out of the hypopneas.
    DetectApneaEvents(s, 0, count, 20, c.respdur, apn);
    DetectHypopneaEvents(s, 0, count, 50, c.respdur, apn, hyp);
    EXPECT_EQ(starts(apn), c.apneaStarts);
    EXPECT_EQ(starts(hyp), c.hypopneaStarts);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SleepDetectors,
    ::testing::Values(
        SleepDetectCase{"ThirtyHypopneaBandSeconds",
                        Kind::Resp,
                        build([](auto &v) {
                            flow(v, 30, 30);
                            level(v, 2300, 2);
                        }),
                        10,
                        {},
                        {},
                        {0}},
        SleepDetectCase{"ThirtyApneaBandSeconds",
                        Kind::Resp,
                        build([](auto &v) {
                            flow(v, 10, 30);
                            level(v, 2300, 2);
                        }),
                        10,
                        {},
                        {0},
                        {}},
        // Shallow breathing around an apnea: hypopneas before and after it.
        SleepDetectCase{"HypopneaSplitAroundApnea",
                        Kind::Resp,
                        build([](auto &v) {
                            // Each part has 15 x 25 = 375 points, so the hypopneas start at 0 and
                            // 750 and the apnea at 375.
                            flow(v, 30, 15);
                            flow(v, 10, 15);
                            flow(v, 30, 15);
                            level(v, 2300, 2);
                        }),
                        10,
                        {},
                        {375},
                        {0, 750}},
        // Too short before the apnea to stand alone.
        SleepDetectCase{"ShortShallowStretchBeforeApnea",
                        Kind::Resp,
                        build([](auto &v) {
                            flow(v, 30, 5);
                            flow(v, 10, 15);
                            level(v, 2300, 2);
                        }),
                        10,
                        {},
                        {125},
                        {}},
        SleepDetectCase{"GapInsideRespdurBlocksEvent",
                        Kind::Resp,
                        build([](auto &v) {
                            // The 0 at point 125 ends the attempt from the first 5 s; the search
                            // starts afresh at 126, where 12 s without a gap follow.
                            flow(v, 10, 5);
                            level(v, 0, 1);
                            flow(v, 10, 12);
                            level(v, 2300, 2);
                        }),
                        10,
                        {},
                        {126},
                        {}},
        // 35 s of snore then a gap: three events of just over 10 s.
        SleepDetectCase{"ThirtyFiveSecondsOfSnore",
                        Kind::Snore,
                        build([](auto &v) {
                            // An event needs a point more than 10 000 ms after its start. At 40 ms
                            // a point, 250 points are exactly 10 000 ms, so it takes 251. The
                            // events are 0 to 251, 252 to 503 and 504 to 755; a fourth from 756
                            // would need point 1007, but the gap at 875 comes first.
                            level(v, 500, 875);
                            level(v, 0, 1);
                            level(v, 500, 100);
                        }),
                        10,
                        {0, 252, 504},
                        {},
                        {}},
        SleepDetectCase{"SnoreGapInsideRespdur",
                        Kind::Snore,
                        build([](auto &v) {
                            // Two events fit into points 126 to 750, ending at 377 and 629; one
                            // from 630 would need point 881.
                            level(v, 500, 125);
                            level(v, 0, 1);
                            level(v, 500, 625);
                        }),
                        10,
                        {126, 378},
                        {},
                        {}},
        SleepDetectCase{
            "SnoreStartBelowThreshold", Kind::Snore, build([](auto &v) { level(v, 399, 400); }), 10, {}, {}, {}},
        // respdur 0: the first point more than 0 s later confirms.
        SleepDetectCase{
            "RespdurZero", Kind::Snore, build([](auto &v) { level(v, 500, 11); }), 0, {0, 2, 4, 6, 8}, {}, {}},
        SleepDetectCase{
            "NegativeRespdurReadsAsZero", Kind::Snore, build([](auto &v) { level(v, 500, 5); }), -3, {0, 2}, {}, {}},
        SleepDetectCase{"HugeRespdurFindsNothing",
                        Kind::Resp,
                        build([](auto &v) {
                            // Thirty seconds can't outlast this respdur, and respdur x 25 doesn't
                            // fit in a 32-bit int, so the row also covers the arithmetic of the
                            // look-ahead limit.
                            flow(v, 10, 30);
                            level(v, 2300, 2);
                        }),
                        2'147'483'647,
                        {},
                        {},
                        {}}));

// Twelve seconds fill points 0 to 299. Point 251 already confirms the event, so an end of 299
// shows that it is extended to the last point before the flow leaves the band.
TEST(SleepDetectors, EventEndsAreTheLastPointInTheBand)
{
    std::vector<double> v;
    flow(v, 10, 12);
    level(v, 2300, 10);
    const SampleSeries s = seriesOf(v, nightStart(), kFlowStep);
    EventLists apn;
    ASSERT_EQ(DetectApneaEvents(s, 0, s.count() - 1, 20, 10, apn), 1);
    EXPECT_EQ(apn.EventEnd[1], 299);
}

struct WindowCase {
    const char *name;
    MsTime from, to; // ms after the night start
    WindowExtremes expected;
};

void PrintTo(const WindowCase &c, std::ostream *os) { *os << c.name; }

class WindowExtremesCases : public ::testing::TestWithParam<WindowCase>
{
};

TEST_P(WindowExtremesCases, TakeTheValuesInsideTheWindow)
{
    // SpO2 at 0..4 s and at 10, 11 s; pulse rates beside them.
    SampleSeries spo2, pr;
    const double s[] = {95, 93, 0, 91, 96};
    const double p[] = {60, 72, 0, 65, 80};
    for (int k = 0; k < 5; ++k) {
        spo2.addPoint(nightStart() + k * 1000, s[k]);
        pr.addPoint(nightStart() + k * 1000, p[k]);
    }
    spo2.addPoint(nightStart() + 10'000, 90);
    pr.addPoint(nightStart() + 10'000, 70);
    spo2.addPoint(nightStart() + 11'000, 94);
    pr.addPoint(nightStart() + 11'000, 75);

    const WindowCase &c = GetParam();
    const WindowExtremes w = EventWindowExtremes(spo2, pr, nightStart() + c.from, nightStart() + c.to);
    EXPECT_EQ(w.minSpo2, c.expected.minSpo2);
    EXPECT_EQ(w.maxPr, c.expected.maxPr);
    EXPECT_EQ(w.minPr, c.expected.minPr);
}

// BetweenTwoCloseSamples holds no sample, yet the one at 4 s, 300 ms after the window ends,
// supplies the values; in BetweenFarSamples the next sample is 1 s past the end and the result is
// 0. Inside skips the 0 at 2 s, so its SpO2 minimum is the 91 of 93, 91 and 96.
INSTANTIATE_TEST_SUITE_P(Table, WindowExtremesCases,
                         ::testing::Values(WindowCase{"Inside", 1000, 4000, {91, 80, 65}},
                                           WindowCase{"BetweenTwoCloseSamples", 3200, 3700, {96, 80, 80}},
                                           WindowCase{"BetweenFarSamples", 5000, 9000, {0, 0, 0}},
                                           WindowCase{"BeforeTheSeries", -9000, -1000, {0, 0, 0}},
                                           WindowCase{"AfterTheSeries", 12'000, 20'000, {0, 0, 0}},
                                           WindowCase{"Reversed", 4000, 1000, {0, 0, 0}},
                                           WindowCase{"ReachesPastTheEnd", 9000, 60'000, {90, 75, 70}}));

} // namespace

namespace {

// The detectors as a plain look-ahead loop per candidate, for comparison
// with the two-pointer walk on random nights.
std::vector<std::pair<int, int>> referenceScan(const SampleSeries &s, int count, int respdur, int band, int snore,
                                               const std::vector<std::pair<int, int>> *apneas)
{
    auto inside = [&](int p) {
        if (!apneas)
            return false;
        for (auto [a, b] : *apneas)
            if (a <= p && p <= b)
                return true;
        return false;
    };
    // Tells whether a point may continue an event. A negative band selects snore, where the
    // threshold counts only at the start and later points need just be nonzero.
    auto good = [&](int p) {
        if (band < 0)
            return s.y(p) != 0;
        return s.y(p) != 0 && std::fabs(s.y(p) - RespBaseline) <= band && !inside(p);
    };
    std::vector<std::pair<int, int>> events;
    // The 64-bit factors widen both products before they can overflow, and a negative respdur
    // reads as 0.
    const int64_t look = std::max(respdur, 0) * 25LL + 3;
    const MsTime dur = std::max(respdur, 0) * 1000LL;
    int64_t skip = 0;
    for (int64_t j = 0; j < count; ++j) {
        // skip holds the points that earlier events took beyond their start, so g and not j is the
        // candidate's index.
        const int64_t g = j + skip;
        if (g + 1 >= count)
            break;
        if (band < 0 ? !(s.y(int(g)) >= snore && s.y(int(g)) != 0) : !good(int(g)))
            continue;
        int64_t kc = 0;
        for (int64_t k = 1; k <= look; ++k) {
            if (g + k >= count || s.y(int(g + k)) == 0)
                break;
            // The time is checked before the band, so the confirming point only has to be nonzero
            // and may itself lie outside the band. kc stays 0 when no point confirms, which is
            // unambiguous because k starts at 1.
            if (s.ms(int(g + k)) - s.ms(int(g)) > dur) {
                kc = k;
                break;
            }
            if (!good(int(g + k)))
                break;
        }
        if (!kc)
            continue;
        // A snore event ends at its confirming point. Adding kc here and 1 from the loop puts the
        // next candidate right behind it: with kc = 251, a start of 0 leads to 252.
        if (band < 0) {
            events.push_back({int(g), int(g + kc)});
            skip += kc;
            continue;
        }
        // m ends as the offset of the first point that no longer fits, so the event ends at g + m
        // - 1 and the next candidate is g + m.
        int64_t m = kc + 1;
        while (g + m < count && good(int(g + m)))
            ++m;
        events.push_back({int(g), int(g + m - 1)});
        skip += m - 1;
    }
    return events;
}

std::vector<std::pair<int, int>> pairs(const EventLists &ev)
{
    std::vector<std::pair<int, int>> v;
    for (int e = 1; e <= ev.count; ++e)
        v.push_back({ev.EventStart[size_t(e)], ev.EventEnd[size_t(e)]});
    return v;
}

TEST(SleepDetectors, AgreeWithThePlainLookAheadOnRandomNights)
{
    std::mt19937 rng(11);
    int found[3] = {};
    for (int round = 0; round < 20; ++round) {
        // Stretches of random length in, near and outside the bands, with gaps.
        std::vector<double> v;
        while (v.size() < 6000) {
            const int kind = int(rng() % 5);
            const int len = 20 + int(rng() % 400);
            for (int k = 0; k < len; ++k) {
                // A deviation of 10 fits both bands, 30 and 45 only the hypopnea band, 300
                // neither. For snore, 2048 + 30 reaches 2070 but 2048 + 10 doesn't, so the first
                // kind can continue an event but not start one.
                const int dev = kind == 0 ? 10 : kind == 1 ? 30 : kind == 2 ? 300 : 45;
                v.push_back(kind == 4 && k % 97 == 5 ? 0 : RespBaseline + ((k % 2) ? dev : -dev));
            }
        }
        const SampleSeries s = seriesOf(v, nightStart(), kFlowStep);
        const int respdur = 1 + int(rng() % 4);
        const int count = s.count() - 1;
        EventLists apn, hyp, sn;
        DetectApneaEvents(s, 0, count, 20, respdur, apn);
        DetectHypopneaEvents(s, 0, count, 50, respdur, apn, hyp);
        DetectSnoreEvents(s, 0, count, 2070, respdur, sn);
        const auto apnRef = referenceScan(s, count, respdur, 20, 0, nullptr);
        EXPECT_EQ(pairs(apn), apnRef);
        // The reference excludes its own apneas, not the detector's, so the two sides share no
        // result.
        EXPECT_EQ(pairs(hyp), referenceScan(s, count, respdur, 50, 0, &apnRef));
        EXPECT_EQ(pairs(sn), referenceScan(s, count, respdur, -1, 2070, nullptr));
        found[0] += apn.count;
        found[1] += hyp.count;
        found[2] += sn.count;
    }
    // The comparison means something only when all three kinds occur.
    EXPECT_GT(found[0], 20);
    EXPECT_GT(found[1], 20);
    EXPECT_GT(found[2], 20);
}

} // namespace
