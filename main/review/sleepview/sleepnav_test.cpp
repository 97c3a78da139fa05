/*
 * Tests the window arithmetic, position handling and cursor read-outs of the sleep page without
 * any window or file. The window tests build a SleepWindow from a selection starting at kStart and
 * check step, maximum and the positions derived from it. The read-out tests fill a few points by
 * hand and map pixels through a PlotMapper scaled to one pixel a second, so that a pixel offset
 * can be read directly as seconds.
 */
#include "review/sleepview/sleepnav.h"

#include <gtest/gtest.h>

namespace tl::sleepview {
namespace {

constexpr MsTime kHour = 3'600'000;
const MsTime kStart = toMs(encodeDateTime(2017, 1, 1, 22, 0, 0));

review::WindowChoice hours(int n) { return {review::WindowChoice::Hours, n}; }
review::WindowChoice minutes(int n) { return {review::WindowChoice::Minutes, n}; }
review::WindowChoice all() { return {review::WindowChoice::All, 0}; }

TEST(SleepWindowList, HasSeventeenItemsWithOneHourAtIndexFive)
{
    const QStringList items = sleepWindowItems(QStringLiteral("min"), QStringLiteral("h"), QStringLiteral("All"));
    ASSERT_EQ(items.size(), kSleepItemCount);
    EXPECT_EQ(items[0], QStringLiteral("1 min"));
    EXPECT_EQ(items[kSleepOneHourItem], QStringLiteral("1 h"));
    EXPECT_EQ(items[15], QStringLiteral("24 h"));
    EXPECT_EQ(items[16], QStringLiteral("All"));
    // Index 13 is the ninth hour item, 12 hours. Parsing it back shows that the item texts and
    // parseWindowItem agree on the format.
    const auto choice =
        review::parseWindowItem(items[13], QStringLiteral("All"), QStringLiteral("min"), QStringLiteral("h"));
    EXPECT_EQ(choice.kind, review::WindowChoice::Hours);
    EXPECT_EQ(choice.count, 12);
}

struct WindowCase {
    const char *name;
    MsTime span;
    review::WindowChoice choice;
    MsTime step;
    int maximum;
    // Judged by the window's width, not by the selection's span: a one-hour window over a longer
    // selection would still pass.
    bool withinOneDay;
};

class SleepWindowRule : public ::testing::TestWithParam<WindowCase>
{
};

TEST_P(SleepWindowRule, StepIsASixthAndTheMaximumCoversTheRest)
{
    const WindowCase &c = GetParam();
    const auto w = sleepWindow(kStart, kStart + c.span, c.choice);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->step, c.step);
    EXPECT_EQ(w->maximum, c.maximum);
    EXPECT_EQ(w->withinSpan(1.0), c.withinOneDay);
    // With maximum 0 there is no earlier position to compare. For one hour over seven, position 36
    // starts at 6 h and ends exactly at 7 h, while position 35 ends ten minutes short.
    if (w->maximum > 0) { // the last window reaches the end, the one before does not
        EXPECT_GE(w->viewEnd(w->maximum), kStart + c.span);
        EXPECT_LT(w->viewEnd(w->maximum - 1), kStart + c.span);
    }
}

// The maximum is the uncovered rest divided by the step, rounded up: five minutes over an hour
// leave 3300 s, and 3300 / 50 = 66. One extra second over seven hours needs a 37th step. A window
// as wide as the selection or wider has maximum 0.
INSTANTIATE_TEST_SUITE_P(
    Widths, SleepWindowRule,
    ::testing::Values(WindowCase{"OneHourOverSeven", 7 * kHour, hours(1), 600'000, 36, true},
                      WindowCase{"AllIsOnePosition", 7 * kHour, all(), 7 * kHour / 6, 0, true},
                      WindowCase{"WiderThanTheSelection", 7 * kHour, hours(24), 4 * kHour, 0, true},
                      WindowCase{"PartialLastStep", 7 * kHour + 1000, hours(1), 600'000, 37, true},
                      WindowCase{"FiveMinutes", kHour, minutes(5), 50'000, 66, true},
                      WindowCase{"AllOverExactlyOneDay", 24 * kHour, all(), 4 * kHour, 0, true},
                      WindowCase{"AllOverMoreThanADay", 24 * kHour + 1000, all(), (24 * kHour + 1000) / 6, 0, false}),
    [](const auto &tc) { return std::string(tc.param.name); });

TEST(SleepWindowRule, KeptTimeStaysWithinThirtyToSeventyOnePercent)
{
    const auto w = sleepWindow(kStart, kStart + 7 * kHour, hours(1));
    ASSERT_TRUE(w);
    // The stride of 97 s shares no factor with the 600 s scroll step, so the kept times fall at
    // many different offsets within a step.
    for (MsTime kept = kStart; kept <= kStart + 7 * kHour; kept += 97'000) {
        const int v = keptPosition(*w, kept);
        ASSERT_GE(v, 0);
        ASSERT_LE(v, w->maximum);
        const double share = double(kept - w->viewStart(v)) / double(w->width);
        // The band can only be reached away from the ends. In the first window a time must lie 18
        // minutes in to stand at 30 %, and in the last one 17.4 minutes must remain for it to
        // stand at 71 % or less. Closer to an end it only has to be visible.
        const bool roomBefore = kept - kStart >= w->width * 3 / 10;
        const bool roomAfter = kStart + 7 * kHour - kept >= w->width * 29 / 100;
        if (roomBefore && roomAfter) {
            EXPECT_GE(share, 0.3) << kept - kStart;
            EXPECT_LE(share, 0.71) << kept - kStart;
        } else {
            EXPECT_GE(share, 0.0);
            EXPECT_LE(share, 1.0);
        }
    }
}

TEST(SleepWindowRule, ShowingATimeCountsWindowsFromTheSelectionStart)
{
    const auto w = sleepWindow(kStart, kStart + 7 * kHour, hours(1));
    ASSERT_TRUE(w);
    // The last window that holds t, its start at or before t.
    for (MsTime t : {kStart, kStart + 3 * kHour + 5, kStart + 7 * kHour - 1}) {
        const int v = positionShowing(*w, t);
        EXPECT_LE(w->viewStart(v), t);
        EXPECT_LT(t, w->viewEnd(v));
        // Either no later position exists or the next window starts after t, which proves that v
        // is the last one holding t.
        EXPECT_TRUE(v == w->maximum || w->viewStart(v + 1) > t);
    }
    EXPECT_EQ(positionShowing(*w, kStart + 9 * kHour), w->maximum);
}

TEST(PositionEdit, ZeroGoesToTheFirstAndTooLargeToTheLast)
{
    EXPECT_EQ(typedPosition(QStringLiteral("0"), 36), 0);
    EXPECT_EQ(typedPosition(QStringLiteral("1"), 36), 0);
    EXPECT_EQ(typedPosition(QStringLiteral("12"), 36), 11);
    EXPECT_EQ(typedPosition(QStringLiteral("999"), 36), 36);
    EXPECT_EQ(typedPosition(QString(), 36), std::nullopt);
    // This number does not fit an int, so it counts as no number, whereas 999 above is converted
    // and then limited to the maximum.
    EXPECT_EQ(typedPosition(QStringLiteral("9999999999999"), 36), std::nullopt);
    EXPECT_TRUE(acceptsPositionKey(QChar(8)));
    EXPECT_TRUE(acceptsPositionKey(QLatin1Char('7')));
    EXPECT_FALSE(acceptsPositionKey(QLatin1Char(',')));
    EXPECT_FALSE(acceptsPositionKey(QChar(0x4E00)));
    EXPECT_EQ(positionText(0, 0, QStringLiteral("/")), QStringLiteral("1/1"));
    EXPECT_EQ(zoomedIndex(0, -1), 0);
    EXPECT_EQ(zoomedIndex(16, 1), 16);
    EXPECT_EQ(zoomedIndex(5, 1), 6);
}

// A plot 601 pixels wide over ten minutes: one pixel a second.
struct LookupCase {
    const char *name;
    MsTime gap;          // between the two SpO2 points (the first at 100 s)
    MsTime cursorOffset; // the cursor's time after the first point
    const char *spo2;
    const char *pr;
};

class ReadoutLookup : public ::testing::TestWithParam<LookupCase>
{
};

TEST_P(ReadoutLookup, NextPointOnlyAcrossAGapOfAtMostTwoSeconds)
{
    const LookupCase &c = GetParam();
    charts::SleepViewSeries s;
    const MsTime p0 = kStart + 100'000;
    s.ss_snuSpo2A.addPoint(p0, 95);
    s.ss_snuPrA.addPoint(p0, 60);
    s.ss_snuSpo2A.addPoint(p0 + c.gap, 91);
    s.ss_snuPrA.addPoint(p0 + c.gap, 64);
    s.ss_bodyA.addPoint(p0, 1);
    s.ss_bodyA.addPoint(p0 + c.gap, 3);
    const charts::PlotMapper m(QRect(44, 0, 601, 100), fromMs(kStart), fromMs(kStart + 600'000), 0, 100);
    // The plot's left edge is at column 44 and the first point 100 s after the start, so an offset
    // of 1000 ms gives column 145.
    const int pixel = 44 + 100 + int(c.cursorOffset / 1000);
    EXPECT_NEAR(double(timeOfPixel(m, pixel)), double(p0 + c.cursorOffset), 1.0);
    EXPECT_NEAR(pixelOf(m, p0 + c.cursorOffset), pixel, 1);
    const std::array<QString, 4> names{QStringLiteral("-"), QStringLiteral("restful"), QStringLiteral("restless"),
                                       QStringLiteral("awake")};
    const SleepReadouts r = readoutsAtPixel(s, m, pixel, names);
    EXPECT_EQ(r.spo2, QLatin1String(c.spo2));
    EXPECT_EQ(r.pr, QLatin1String(c.pr));
}

// With the cursor 1 s after the first point, the SpO2 lookup covers 101 s to 101.5 s and meets no
// point. The neighbours at 100 s and 102 s are 2000 ms apart, so the later value 91 is shown; at
// 100 s and 103 s the distance is too large and both read-outs show dashes.
INSTANTIATE_TEST_SUITE_P(Gaps, ReadoutLookup,
                         ::testing::Values(LookupCase{"TwoSecondsShowsTheLater", 2000, 1000, "91", "64"},
                                           LookupCase{"ThreeSecondsShowsDashes", 3000, 1000, "--", "--"},
                                           LookupCase{"OnAPointShowsIt", 3000, 0, "95", "60"}),
                         [](const auto &tc) { return std::string(tc.param.name); });

TEST(ReadoutLookup, BodyStateFollowsThePixelWindowAndTheCursorTimeItsPoint)
{
    charts::SleepViewSeries s;
    s.ss_bodyA.addPoint(kStart + 10'000, 2);
    s.ss_bodyA.addPoint(kStart + 20'000, 7); // out of range reads as none
    const charts::PlotMapper m(QRect(0, 0, 601, 100), fromMs(kStart), fromMs(kStart + 600'000), 0, 100);
    const std::array<QString, 4> names{QStringLiteral("none"), QStringLiteral("restful"), QStringLiteral("restless"),
                                       QStringLiteral("awake")};
    // The nominal time is 11 s, but the cursor moves to the body point found at 10 s. At pixel 40
    // the window of 39 s to 41 s lies past the last point, so the cursor keeps the nominal time.
    SleepReadouts r = readoutsAtPixel(s, m, 11, names); // window 10 s .. 12 s
    EXPECT_EQ(r.body, QStringLiteral("restless"));
    EXPECT_EQ(r.cursorTime, kStart + 10'000);
    r = readoutsAtPixel(s, m, 20, names);
    EXPECT_EQ(r.bodyState, 0);
    EXPECT_EQ(r.body, QStringLiteral("none"));
    r = readoutsAtPixel(s, m, 40, names);
    EXPECT_EQ(r.body, QStringLiteral("--"));
    EXPECT_EQ(r.cursorTime, kStart + 40'000);
}

} // namespace
} // namespace tl::sleepview
