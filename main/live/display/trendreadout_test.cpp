/*
 * Checks the cursor read-out against two series filled in step, so that one index means the same
 * second in both. Offsets in seconds are turned into day-based times for the call and back again
 * for the comparison.
 */
#include "live/display/trendreadout.h"

#include <gtest/gtest.h>

using namespace tl;
using namespace tl::live;

namespace {

constexpr double kSecond = 1.0 / 86400;
constexpr TDateTime kStart = 46000.5;

TDateTime at(double seconds) { return kStart + seconds * kSecond; }

} // namespace

// One point a second from 0 to 7 s (a gap at 4 s, SpO2 0 with a pulse rate
// at 5 s), then one at 20 s and one at 25 s.
TEST(TrendReadout, PointsUnderTheCursor)
{
    charts::SampleSeries spo2;
    charts::SampleSeries pr;
    // The jumps from 7 to 20 s and from 20 to 25 s leave neighbours too far apart to stand in for
    // each other.
    const struct {
        double s;
        double spo2;
        double pr;
        bool gap;
    } points[] = {{0, 97, 70, false}, {1, 96, 71, false}, {2, 95, 72, false}, {3, 94, 73, false},  {4, 0, 0, true},
                  {5, 0, 74, false},  {6, 93, 75, false}, {7, 92, 76, false}, {20, 91, 77, false}, {25, 90, 78, false}};
    for (const auto &p : points) {
        if (p.gap) {
            spo2.addNull(toMs(at(p.s)));
            pr.addNull(toMs(at(p.s)));
        } else {
            spo2.addPoint(at(p.s), p.spo2);
            pr.addPoint(at(p.s), p.pr);
        }
    }
    // In the gap case the range holds the points at 4 and 5 s: the null one counts as 0 for both,
    // so the pulse rate of 74 decides. From 21 to 23 s the neighbours are 5 s apart, and the
    // cursor's own time is kept.
    const struct {
        const char *name;
        double before, cursor, after; // seconds
        const char *spo2;
        const char *pr;
        double time; // seconds
    } cases[] = {
        {"on a point", 2.6, 3.0, 3.4, "94", "73", 3},
        {"between two points a second apart", 2.2, 2.4, 2.6, "94", "73", 3},
        {"a gap and a zero pass on to a value", 3.8, 4.5, 5.2, "--", "74", 5},
        {"no point within two seconds", 21.0, 22.0, 23.0, "--", "--", 22},
        {"past the last point", 26.0, 27.0, 28.0, "--", "--", 27},
        {"before the first point", -3.0, -2.0, -1.0, "--", "--", -2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const TrendReadout r = ShowTrendReadout(spo2, &pr, at(c.before), at(c.cursor), at(c.after));
        EXPECT_EQ(r.first, QString::fromLatin1(c.spo2));
        EXPECT_EQ(r.second, QString::fromLatin1(c.pr));
        // Times near 46000 days resolve to under a microsecond, so the comparison needs a
        // tolerance, here a millisecond.
        EXPECT_NEAR((r.time - kStart) / kSecond, c.time, 1e-3);
    }
    // One series (the temperature): the second value stays "--".
    const TrendReadout one = ShowTrendReadout(spo2, nullptr, at(0.6), at(1), at(1.4));
    EXPECT_EQ(one.first, QStringLiteral("96"));
    EXPECT_EQ(one.second, QStringLiteral("--"));
}
