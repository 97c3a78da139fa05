#include "review/chartwindow/chartwindow.h"

#include "charts/model/sampleseries.h"

#include <gtest/gtest.h>

using namespace tl;
using namespace tl::review;

namespace {
constexpr MsTime kSec = 1000;
constexpr MsTime kMin = 60 * kSec;
constexpr MsTime kHour = 60 * kMin;
const QString kAll = QStringLiteral("All");
const QString kMinWord = QStringLiteral("min");
const QString kHourWord = QStringLiteral("h");

WindowChoice choice(const QString &text) { return parseWindowItem(text, kAll, kMinWord, kHourWord); }
} // namespace

TEST(ChartWindowTest, WindowLists)
{
    const QStringList trend = trendWindowItems(kAll, kMinWord, kHourWord);
    ASSERT_EQ(trend.size(), 16);
    EXPECT_EQ(trend[0], "5 min");
    EXPECT_EQ(trend[4], "1 h");
    EXPECT_EQ(trend[12], "12 h");
    EXPECT_EQ(trend[14], "48 h");
    EXPECT_EQ(trend[15], "All");
    const QStringList record = recordWindowItems(kMinWord, kHourWord);
    ASSERT_EQ(record.size(), 13);
    EXPECT_EQ(record.back(), "12 h");
    EXPECT_EQ(spotWindowItems(kAll), (QStringList{"50", "100", "200", "400", "800", "1600", "All"}));

    // Chinese words hold no blank of their own; the blank before them counts.
    const QStringList zh = trendWindowItems(QStringLiteral("全部"), QStringLiteral("分钟"), QStringLiteral("小时"));
    const WindowChoice c =
        parseWindowItem(zh[5], QStringLiteral("全部"), QStringLiteral("分钟"), QStringLiteral("小时"));
    EXPECT_EQ(c.kind, WindowChoice::Hours);
    EXPECT_EQ(c.count, 2);
    EXPECT_EQ(choice("5 min").kind, WindowChoice::Minutes);
    EXPECT_EQ(choice("All").kind, WindowChoice::All);
    EXPECT_EQ(choice("soon").kind, WindowChoice::None);
    EXPECT_FALSE(trendWindow(0, kHour, choice("soon")));
}

// The trend and record windows of the review page's edge cases.
TEST(ChartWindowTest, TrendAndRecordSteps)
{
    struct Case {
        const char *item;
        MsTime trendStep;
        MsTime recordStep;
    } cases[] = {
        {"5 min", 150 * kSec, 5 * kSec}, {"1 h", 180 * kSec, 60 * kSec},   {"3 h", 540 * kSec, 150 * kSec},
        {"12 h", 36 * kMin, 150 * kSec}, {"48 h", 144 * kMin, 150 * kSec},
    };
    for (const Case &c : cases) {
        const auto w = trendWindow(0, 100 * kHour, choice(c.item));
        ASSERT_TRUE(w) << c.item;
        EXPECT_EQ(w->step, c.trendStep) << c.item;
        EXPECT_EQ(recordStep(w->window), c.recordStep) << c.item;
    }

    // Records from 22:00 to 06:00: 140 steps of 180 s for the 1-hour window,
    // in exact milliseconds (day fractions could make it 141).
    const MsTime start = toMs(encodeDateTime(2026, 5, 4, 22, 0, 0));
    const MsTime end = toMs(encodeDateTime(2026, 5, 5, 6, 0, 0));
    EXPECT_EQ(trendWindow(start, end, choice("1 h"))->maximum, 140);
    EXPECT_EQ(trendWindow(start, end, choice("48 h"))->maximum, 0);
    const auto all = trendWindow(start, end, choice("All"));
    EXPECT_EQ(all->window, 8 * kHour);
    EXPECT_EQ(all->maximum, 0);
    EXPECT_EQ(all->viewEnd(0), end);
    const auto last = trendWindow(start, end, choice("1 h"));
    EXPECT_EQ(last->viewEnd(140), end);

    // A 30-minute record under the 1-hour window does not scroll.
    EXPECT_EQ(recordWindow(start, start + 30 * kMin, choice("1 h"))->maximum, 0);
    EXPECT_EQ(recordWindow(start, start + 3 * kHour, choice("1 h"))->maximum, 120);
    EXPECT_FALSE(recordWindow(start, end, choice("All")));
}

// The band search keeps the cursor time in the middle of the window.
TEST(ChartWindowTest, BandSearch)
{
    const MsTime start = 0;
    const MsTime window = kHour;
    const MsTime step = trendStep(window); // 180 s, so the band is 0.3 .. 0.71
    const int maximum = 140;
    struct Case {
        MsTime cursor;
        int position;
    } cases[] = {
        {4 * kHour, 74},              // 0.3 h + 74 x 3 min <= 4 h <= 0.71 h + 74 x 3 min
        {10 * kMin, 3},               // before every band: the last window holding it
        {7 * kHour + 59 * kMin, 140}, // past the last band, inside the last window
        {8 * kHour, 140},
        {9 * kHour, 140}, // nowhere: the maximum
    };
    for (const Case &c : cases)
        EXPECT_EQ(bandPosition(start, window, step, maximum, c.cursor), c.position) << c.cursor;
    for (const Case &c : cases) {
        const int p = bandPosition(start, window, step, maximum, c.cursor);
        if (c.cursor <= 8 * kHour) {
            EXPECT_LE(start + p * step, c.cursor);
            EXPECT_GE(start + p * step + window, c.cursor);
        }
    }
    // The 5-minute window holds only two steps of 150 s: band 1/5 .. 4.1/5.
    EXPECT_EQ(bandPosition(0, 5 * kMin, 150 * kSec, 10, 80 * kSec), 0);
    EXPECT_EQ(bandPosition(0, 5 * kMin, 150 * kSec, 10, 5 * kMin + 80 * kSec), 2);
    // Locating a record: band 1/5 .. 4/5, else the whole window, else stay.
    EXPECT_EQ(locatePosition(0, kHour, step, maximum, 4 * kHour, 3), 76);
    EXPECT_EQ(locatePosition(0, kHour, step, maximum, 10 * kHour, 3), 3);
}

// A column without a point reads the next point when the gap is at most 8 s.
TEST(ChartWindowTest, ReadoutEightSecondRule)
{
    for (const MsTime gap : {8 * kSec, 9 * kSec}) {
        charts::SampleSeries spo2, pr;
        spo2.addPoint(MsTime(0), 97.0);
        pr.addPoint(MsTime(0), 60.0);
        spo2.addPoint(gap, 95.0);
        pr.addPoint(gap, 61.0);
        const Readout r = readoutAt(spo2, pr, 4 * kSec, 3 * kSec, 5 * kSec);
        if (gap == 8 * kSec) {
            ASSERT_TRUE(r.shown);
            EXPECT_EQ(r.index, 1);
            EXPECT_EQ(r.time, gap);
        } else {
            EXPECT_FALSE(r.shown);
            EXPECT_EQ(r.time, 4 * kSec);
        }
    }
    // Inside the column the first point with a value above 0 is shown.
    charts::SampleSeries spo2, pr;
    spo2.addNull(10 * kSec);
    pr.addNull(10 * kSec);
    spo2.addPoint(10 * kSec + 400, 93.0);
    pr.addPoint(10 * kSec + 400, 70.0);
    const Readout r = readoutAt(spo2, pr, 10 * kSec, 9 * kSec + 500, 10 * kSec + 500);
    ASSERT_TRUE(r.shown);
    EXPECT_EQ(r.index, 1);
    // Outside the data: nothing.
    EXPECT_FALSE(readoutAt(spo2, pr, kHour, kHour - kSec, kHour + kSec).shown);
}

TEST(ChartWindowTest, RecordAtTime)
{
    const std::vector<MsTime> starts{10, 20, 30};
    const std::pair<MsTime, int> cases[] = {{5, 0}, {10, 0}, {15, 0}, {20, 1}, {29, 1}, {35, 2}};
    for (const auto &[t, index] : cases)
        EXPECT_EQ(recordAtTime(starts, t), index) << t;
    EXPECT_EQ(recordAtTime({}, 5), -1);
}

// Spot-check windows by reading number.
TEST(ChartWindowTest, SpotWindows)
{
    SpotWindow w = spotWindow(120, QStringLiteral("50"), kAll);
    EXPECT_EQ(w.maximum, 7);
    EXPECT_EQ(spotVisibleRange(w, 7), std::make_pair(71, 120));
    EXPECT_EQ(spotBandPosition(w, 30), 1); // band 15 .. 35.5
    EXPECT_EQ(spotVisibleRange(w, 1), std::make_pair(11, 60));
    EXPECT_EQ(w.axisMinimum, 1);
    EXPECT_EQ(w.axisMaximum, 50);
    EXPECT_EQ(w.axisIncrement, 10);

    w = spotWindow(120, QStringLiteral("1600"), kAll);
    EXPECT_EQ(w.maximum, 0);
    EXPECT_EQ(w.axisMaximum, 120);
    EXPECT_EQ(spotVisibleRange(w, 0), std::make_pair(1, 120));

    w = spotWindow(125, QStringLiteral("100"), kAll);
    EXPECT_EQ(w.maximum, 3);
    EXPECT_EQ(spotVisibleRange(w, 3), std::make_pair(26, 125));
    EXPECT_EQ(spotRowPosition(w, 125), 3);
    EXPECT_EQ(spotRowPosition(w, 5), 0);

    w = spotWindow(1, kAll, kAll); // one reading: the axis runs 1 to 1
    EXPECT_EQ(w.axisMinimum, 1);
    EXPECT_EQ(w.axisMaximum, 1);
    w = spotWindow(0, kAll, kAll);
    EXPECT_EQ(w.axisMinimum, 0);
    EXPECT_EQ(w.axisMaximum, 0);
}

// The spot cursor snaps to a reading within one pixel or just right of it.
TEST(ChartWindowTest, SpotReadout)
{
    charts::SampleSeries spo2;
    for (int row = 1; row <= 10; ++row)
        spo2.addPoint(MsTime(row), 97.0);
    SpotReadout r = spotReadoutAt(spo2, 4.4, 4.1, 4.7); // no reading in the column
    EXPECT_TRUE(r.snapped);                             // the first after it exists and one before
    EXPECT_EQ(r.value, 5);
    r = spotReadoutAt(spo2, 3.0, 2.8, 3.2);
    EXPECT_EQ(r.value, 3);
    r = spotReadoutAt(spo2, 11.5, 11.2, 11.8); // beyond the last reading
    EXPECT_FALSE(r.snapped);
    EXPECT_EQ(r.value, 11.5);
}

TEST(ChartWindowTest, TemperatureAxis)
{
    TemperatureAxis a = temperatureAxis(36.2, 37.9, true);
    EXPECT_EQ(a.minimum, 34);
    EXPECT_EQ(a.maximum, 44);
    EXPECT_DOUBLE_EQ(a.increment, 1);
    EXPECT_EQ(a.title, "°C");
    a = temperatureAxis(36.2, 37.9, false);
    EXPECT_DOUBLE_EQ(a.minimum, 93.2);
    EXPECT_DOUBLE_EQ(a.maximum, 111.2);
    EXPECT_NEAR(a.increment, 1.8, 1e-9);
    EXPECT_EQ(a.title, "°F");
    EXPECT_EQ(temperatureAxis(36.0, 45.3, true).maximum, 46);
    a = temperatureAxis(std::nullopt, std::nullopt, true); // no readings
    EXPECT_EQ(a.minimum, 34);
    EXPECT_EQ(a.maximum, 44);
}
