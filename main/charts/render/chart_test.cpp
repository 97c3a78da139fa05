#include "charts/render/chart.h"

#include "charts/model/sampleseries.h"
#include "tl/datetime.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QFileInfo>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <random>

using namespace tl;
using namespace tl::charts;

namespace {

constexpr int32_t kRedInt = 0x0000FF; // stored colour integers: red in the low byte
constexpr int32_t kBlueInt = 0xFF0000;
const QRgb kRed = qRgb(255, 0, 0);
const QRgb kBlue = qRgb(0, 0, 255);

// Target 1054 x 300 gives a plot exactly 1000 columns wide.
const QSize kSize(1054, 300);

std::optional<std::pair<int, int>> rowsOf(const QImage &img, int x, QRgb colour, const QRect &plot)
{
    std::optional<std::pair<int, int>> r;
    for (int y = plot.top(); y <= plot.bottom(); ++y) {
        if (img.pixel(x, y) != colour)
            continue;
        if (!r)
            r = std::make_pair(y, y);
        r->second = y;
    }
    return r;
}

// An 8-hour night at one sample a second from 22:00, values 95..99.
void fillNight(SampleSeries &s, TDateTime start, int seconds)
{
    s.clear();
    s.reserve(seconds);
    const MsTime t0 = toMs(start);
    for (int i = 0; i < seconds; ++i)
        s.addPoint(t0 + MsTime(i) * 1000, 95.0 + double((i * 7919) % 5));
}

void setupChart(Chart &chart, TDateTime from, TDateTime to)
{
    chart.leftAxis().setRange(50, 100);
    chart.setBottomRange(from, to);
}

// The plain polyline of the points, the picture the bars must equal.
QImage referencePolyline(const Chart &chart, const SampleSeries &s, const QSize &size)
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    const PlotMapper m = chart.mapper(QRect(QPoint(0, 0), size));
    p.setClipRect(m.plot());
    p.setPen(QPen(QColor(kRed), 1, Qt::SolidLine, Qt::SquareCap));
    std::vector<QPoint> pts;
    auto flush = [&] {
        if (pts.size() == 1)
            p.drawPoint(pts[0]);
        else if (pts.size() > 1)
            p.drawPolyline(pts.data(), int(pts.size()));
        pts.clear();
    };
    // The visible points and one either side, as a window shows them.
    const int lo = std::max(s.firstVisible() - 1, 0);
    const int hi = std::min(s.lastVisible() + 1, s.count() - 1);
    for (int i = lo; i <= hi; ++i) {
        if (s.isNull(i)) {
            flush();
            continue;
        }
        pts.emplace_back(int(std::lround(m.xPixel(double(s.ms(i)) * chart.bottomAxis().seriesScale()))),
                         int(std::lround(m.yPixel(s.y(i)))));
    }
    flush();
    return img;
}

} // namespace

// Null points break the line; the gap between them stays empty however far
// the view is zoomed out or in, both for one null at a file boundary and for
// a run of invalid samples.
TEST(ChartRenderTest, GapStaysGapAtEveryZoom)
{
    const TDateTime start = encodeDateTime(2026, 3, 1, 22, 0, 0);
    const TDateTime gapFrom = encodeDateTime(2026, 3, 2, 1, 0, 0);
    const TDateTime gapTo = encodeDateTime(2026, 3, 2, 1, 30, 0);
    for (const bool nullRun : {false, true}) {
        SampleSeries s;
        const MsTime t0 = toMs(start);
        for (int i = 0; i < 8 * 3600; ++i) {
            const MsTime t = t0 + MsTime(i) * 1000;
            const bool inGap = t >= toMs(gapFrom) && t < toMs(gapTo);
            if (inGap) {
                if (nullRun)
                    s.addNull(t);
                else if (t == toMs(gapFrom))
                    s.addNull(t);
                continue;
            }
            s.addPoint(t, 95.0 + double(i % 3));
        }
        const double windows[] = {8.0 / 24, 2.0 / 24, 40.0 / 1440, 5.0 / 1440};
        for (const double w : windows) {
            Chart chart;
            chart.addSeries(&s, SeriesStyle{SeriesKind::Line, kRedInt});
            const TDateTime mid = (gapFrom + gapTo) / 2;
            setupChart(chart, mid - w / 2, mid + w / 2);
            const QImage img = chart.renderImage(kSize);
            const PlotMapper m = chart.mapper(img.rect());
            int redInside = 0;
            int checked = 0;
            for (int x = m.left(); x <= m.right(); ++x) {
                // Columns well inside the gap (one pixel of slack for the
                // last point before it and the first after it).
                if (m.valueAt(x - 1) <= gapFrom + kOneSecond || m.valueAt(x + 1) >= gapTo - kOneSecond)
                    continue;
                ++checked;
                if (rowsOf(img, x, kRed, m.plot()))
                    ++redInside;
            }
            EXPECT_GT(checked, 0) << w;
            EXPECT_EQ(redInside, 0) << "window " << w * 24 << " h, null run " << nullRun;
        }
    }
}

// At full-night zoom the bars per column equal the plain polyline at pixel
// level, so a single one-sample desaturation stays visible.
TEST(ChartRenderTest, BarsEqualPolylineAndKeepOneSampleDip)
{
    const TDateTime start = encodeDateTime(2026, 3, 1, 22, 0, 0);
    SampleSeries s;
    fillNight(s, start, 8 * 3600);
    const int dip = 3 * 3600 + 17;
    SampleSeries withDip;
    for (int i = 0; i < s.count(); ++i) {
        if (i == 5000)
            withDip.addNull(s.ms(i)); // a break as well
        else
            withDip.addPoint(s.ms(i), i == dip ? 62.0 : s.y(i));
    }
    // The whole night (bars) and one hour around the dip (the polyline).
    const std::pair<TDateTime, TDateTime> views[] = {{start, start + 8.0 / 24}, {start + 2.5 / 24, start + 3.5 / 24}};
    for (const auto &[from, to] : views) {
        Chart chart;
        chart.addSeries(&withDip, SeriesStyle{SeriesKind::FastLine, kRedInt});
        setupChart(chart, from, to);
        chart.setGridVisible(false);
        const QImage img = chart.renderImage(kSize);
        const QImage ref = referencePolyline(chart, withDip, kSize);
        const PlotMapper m = chart.mapper(img.rect());
        ASSERT_EQ(m.plot().width(), 1000);
        const bool bars =
            (withDip.lastVisible() - withDip.firstVisible() + 1) / m.plot().width() > Chart::kBarThreshold;
        EXPECT_EQ(bars, to - from > 2.0 / 24);

        for (int x = m.left(); x <= m.right(); ++x) {
            const auto got = rowsOf(img, x, kRed, m.plot());
            const auto want = rowsOf(ref, x, kRed, m.plot());
            ASSERT_EQ(bool(got), bool(want)) << x;
            if (!got)
                continue;
            EXPECT_NEAR(got->first, want->first, bars ? 1 : 0) << x;
            EXPECT_NEAR(got->second, want->second, bars ? 1 : 0) << x;
        }
        const int dipX = int(std::lround(m.xPixel(withDip.x(dip))));
        const int dipY = int(std::lround(m.yPixel(62.0)));
        EXPECT_EQ(img.pixel(dipX, dipY), kRed);
    }
}

// The pyramid's bar in each column spans exactly the rows of the smallest
// and largest raw sample of that column.
TEST(ChartRenderTest, BarsSpanRawMinMaxPerColumn)
{
    std::mt19937 rng(7);
    SampleSeries s;
    for (int i = 0; i < 172'800; ++i)
        s.addPoint(MsTime(i) * 1000, 60.0 + double(rng() % 400) / 10.0);
    Chart chart;
    chart.addSeries(&s, SeriesStyle{SeriesKind::FastLine, kRedInt});
    chart.leftAxis().setRange(50, 100);
    chart.setBottomRange(0, 2.0);
    chart.setGridVisible(false);
    const QImage img = chart.renderImage(kSize);
    const PlotMapper m = chart.mapper(img.rect());
    int i = 0;
    for (int x = m.left(); x <= m.right(); ++x) {
        double lo = 1e9, hi = -1e9;
        while (i < s.count() && std::lround(m.xPixel(s.x(i))) <= x) {
            lo = std::min(lo, s.y(i));
            hi = std::max(hi, s.y(i));
            ++i;
        }
        const auto rows = rowsOf(img, x, kRed, m.plot());
        ASSERT_TRUE(rows) << x;
        // The joins may only lengthen a bar towards its neighbour.
        EXPECT_LE(rows->first, std::lround(m.yPixel(hi))) << x;
        EXPECT_GE(rows->second, std::lround(m.yPixel(lo))) << x;
        EXPECT_EQ(img.pixel(x, int(std::lround(m.yPixel(hi)))), kRed);
        EXPECT_EQ(img.pixel(x, int(std::lround(m.yPixel(lo)))), kRed);
    }
}

// Pictures and pages carry no cursor; the window's paint does.
TEST(ChartRenderTest, PictureHasNoCursor)
{
    SampleSeries s;
    fillNight(s, 0.5, 3600);
    Chart chart;
    chart.addSeries(&s, SeriesStyle{SeriesKind::Line, kBlueInt});
    setupChart(chart, 0.5, 0.5 + 1.0 / 24);
    chart.setCursorVisible(true);
    chart.setCursorX(300);
    for (const QSize size : {QSize(736, 450), QSize(345, 257), QSize(738, 610), QSize(1046, 177)}) {
        const QImage img = chart.renderImage(size);
        ASSERT_EQ(img.size(), size);
        int red = 0, blue = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                red += img.pixel(x, y) == kRed;
                blue += img.pixel(x, y) == kBlue;
            }
        EXPECT_EQ(red, 0) << size.width();
        EXPECT_GT(blue, 0) << size.width();
    }
    QImage withCursor(kSize, QImage::Format_RGB32);
    QPainter p(&withCursor);
    chart.paint(p, withCursor.rect(), true);
    p.end();
    for (int y = 0; y < kSize.height(); ++y)
        ASSERT_EQ(withCursor.pixel(300, y), kRed) << y;
}

// Stored colour integers hold red in the low byte.
TEST(ChartRenderTest, ColoursAreStoredIntegers)
{
    struct Case {
        int32_t stored;
        QRgb shown;
    } cases[] = {{0x0000FF, qRgb(255, 0, 0)},
                 {0xFF0000, qRgb(0, 0, 255)},
                 {0x008000, qRgb(0, 128, 0)},
                 {0x408080, qRgb(128, 128, 64)}};
    for (const Case &c : cases) {
        SampleSeries s;
        s.addPoint(MsTime(0), 2.5);
        Chart chart;
        chart.addSeries(&s, SeriesStyle{SeriesKind::EventMarks, c.stored});
        chart.leftAxis().setRange(0, 5);
        chart.setBottomRange(-0.5, 0.5);
        const QImage img = chart.renderImage(kSize);
        const PlotMapper m = chart.mapper(img.rect());
        const int x = int(std::lround(m.xPixel(0)));
        const auto rows = rowsOf(img, x, c.shown, m.plot());
        ASSERT_TRUE(rows) << std::hex << c.stored;
        // An event mark is an upright bar one pixel wide and 11 high.
        EXPECT_EQ(rows->second - rows->first + 1, 11);
        EXPECT_FALSE(rowsOf(img, x - 1, c.shown, m.plot()));
        EXPECT_FALSE(rowsOf(img, x + 1, c.shown, m.plot()));
    }
}

// No time zone anywhere: a night across the spring daylight-saving change has
// the same pixel spacing for every hour.
TEST(ChartRenderTest, NightAcrossDaylightSavingIsLinear)
{
    const QByteArray oldTz = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    tzset();
    const TDateTime start = encodeDateTime(2026, 3, 28, 22, 0, 0);
    SampleSeries marks;
    for (int h = 0; h <= 8; ++h)
        marks.addPoint(toMs(start) + MsTime(h) * 3'600'000, 2.5);
    Chart chart;
    chart.addSeries(&marks, SeriesStyle{SeriesKind::EventMarks, kBlueInt});
    chart.leftAxis().setRange(0, 5);
    chart.setBottomRange(start, start + 8.0 / 24);
    const QImage img = chart.renderImage(QSize(854, 200));
    const PlotMapper m = chart.mapper(img.rect());
    std::vector<int> columns;
    for (int x = m.left(); x <= m.right(); ++x)
        if (rowsOf(img, x, kBlue, m.plot()))
            columns.push_back(x);
    ASSERT_EQ(columns.size(), 9u);
    for (size_t k = 1; k < columns.size(); ++k)
        EXPECT_NEAR(columns[k] - columns[k - 1], 100, 1) << k;
    if (oldTz.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldTz);
    tzset();
}

// The cursor column of a time: closed form against a scan of the columns.
TEST(ChartAxisTest, CursorColumnMatchesScan)
{
    std::mt19937 rng(99);
    for (int k = 0; k < 2000; ++k) {
        const int left = int(rng() % 60);
        const int width = 2 + int(rng() % 1500);
        const double xMin = 40000.0 + double(rng() % 100000) / 1000.0;
        const double span = double(1 + rng() % 100000) / 86400.0;
        const PlotMapper m(QRect(left, 0, width, 100), xMin, xMin + span, 0, 1);
        const double t = xMin - span * 0.1 + span * 1.2 * double(rng() % 100000) / 100000.0;
        int want;
        if (m.valueAt(m.left()) >= t)
            want = m.left();
        else if (m.valueAt(m.right()) <= t)
            want = m.right();
        else {
            want = m.left();
            while (m.valueAt(want) < t)
                ++want;
        }
        ASSERT_EQ(m.columnOf(t), want) << k;
        // Exactly on a column's own value.
        const int x = m.left() + int(rng() % uint32_t(width));
        ASSERT_EQ(m.columnOf(m.valueAt(x)), x) << k;
    }
}

TEST(ChartAxisTest, RangeIncrementAndZeroWidth)
{
    ChartAxis axis;
    axis.setRange(200, 300);
    axis.setRange(10, 20); // maximum below the old minimum: still lands
    EXPECT_EQ(axis.minimum(), 10);
    EXPECT_EQ(axis.maximum(), 20);
    EXPECT_DOUBLE_EQ(axis.increment(), 2);
    axis.setRange(-30, -10);
    EXPECT_EQ(axis.minimum(), -30);
    EXPECT_EQ(axis.maximum(), -10);

    // "All" over a single sample: the axis is widened, never zero wide.
    ChartAxis time(AxisKind::DateTime);
    time.setRange(46000.5, 46000.5);
    EXPECT_EQ(time.minimum(), time.maximum());
    EXPECT_LT(time.drawMinimum(), 46000.5);
    EXPECT_GT(time.drawMaximum(), 46000.5);

    SampleSeries one;
    one.addPoint(46000.5, 97.0);
    Chart chart;
    chart.addSeries(&one, SeriesStyle{SeriesKind::Line, kRedInt, 1, PointStyle::Diamond});
    chart.leftAxis().setRange(50, 100);
    chart.setBottomRange(46000.5, 46000.5);
    const QImage img = chart.renderImage(kSize);
    const PlotMapper m = chart.mapper(img.rect());
    const int x = int(std::lround(m.xPixel(46000.5)));
    EXPECT_NEAR(x, (m.left() + m.right()) / 2, 1);
    EXPECT_TRUE(rowsOf(img, x, kRed, m.plot()));
}

// Without a step fixed by the caller, ticks fall on round values: 1, 2 or
// 5 x 10^n, whole minutes and hours, whole rows; a fixed step is kept, and on
// a date-time axis its ticks fall on whole multiples of it.
TEST(ChartAxisTest, TicksOnRoundValues)
{
    const TDateTime day = 46000;
    const auto at = [&](int h, int m, int sec) { return day + (h * 3600 + m * 60 + sec) / 86400.0; };
    struct Case {
        AxisKind kind;
        double lo, hi;
        double fixed; // 0: none
        double step, first;
    } cases[] = {
        {AxisKind::Value, 40, 210, 0, 50, 50},
        {AxisKind::Value, 0, 4096, 0, 1000, 0},
        {AxisKind::Value, 50, 100, 0, 10, 50},
        {AxisKind::Value, 30, 181, 0, 50, 50},
        {AxisKind::Row, 1, 7, 0, 2, 2},
        {AxisKind::Row, 1, 3, 0, 1, 1},
        {AxisKind::DateTime, at(5, 41, 30), at(6, 41, 30), 0, 900 / 86400.0, at(5, 45, 0)},
        {AxisKind::DateTime, at(22, 7, 0), at(22, 7, 0) + 0.5, 0, 3 / 24.0, at(24, 0, 0)},
        {AxisKind::DateTime, at(5, 41, 30), at(6, 41, 30), 1 / 120.0, 1 / 120.0, at(5, 48, 0)},
    };
    for (const Case &c : cases) {
        ChartAxis axis(c.kind);
        axis.setRange(c.lo, c.hi);
        if (c.fixed > 0)
            axis.setIncrement(c.fixed);
        const double step = axis.tickStep();
        EXPECT_NEAR(step, c.step, 1e-9) << c.lo << ".." << c.hi;
        EXPECT_NEAR(axis.firstTick(step), c.first, 1e-9) << c.lo << ".." << c.hi;
    }
}

// An empty chart has no times to show: its time axis is drawn without labels
// (no 1899/12/30, no times out of order); with a point the labels come back.
TEST(ChartRenderTest, EmptyChartShowsNoTimeLabels)
{
    const auto labelInk = [](Chart &chart) {
        const QImage img = chart.renderImage(kSize);
        const QRect plot = chart.mapper(img.rect()).plot();
        int ink = 0;
        for (int y = plot.bottom() + 2; y < img.height(); ++y)
            for (int x = plot.left(); x < img.width(); ++x) // right of the value labels
                ink += qGray(img.pixel(x, y)) < 128;
        return ink;
    };
    SampleSeries none;
    Chart chart;
    chart.addSeries(&none, SeriesStyle{SeriesKind::Line, kRedInt});
    chart.bottomAxis().setLabelPattern(QStringLiteral("yyyy/mm/dd hh:nn:ss"));
    chart.setBottomRange(0, 0);
    EXPECT_EQ(labelInk(chart), 0);
    none.addPoint(46000.5, 97.0);
    chart.allDataChanged();
    chart.setBottomRange(46000.5, 46000.6);
    EXPECT_GT(labelInk(chart), 20);
}

// Body-state bars take the colour of their value; numeric bars stand at
// their x whatever the order of the points.
TEST(ChartRenderTest, ColouredAndNumericBars)
{
    const std::vector<int32_t> stateColours{0, 0x008000, 0x00FFFF, 0x0000FF};
    SampleSeries body;
    for (int i = 0; i < 1800; ++i)
        body.addPoint(MsTime(i) * 1000, double(1 + i / 600));
    for (const double window : {1800.0, 1800.0 / 4}) {
        Chart chart;
        SeriesStyle style{SeriesKind::ColouredBars, 0};
        style.valueColours = stateColours;
        chart.addSeries(&body, style);
        chart.leftAxis().setRange(0, 4);
        chart.setBottomRange(0, window / 86400.0);
        const QImage img = chart.renderImage(kSize);
        const PlotMapper m = chart.mapper(img.rect());
        const QRgb expect[] = {qRgb(0, 128, 0), qRgb(255, 255, 0), qRgb(255, 0, 0)};
        for (int state = 1; state <= 3; ++state) {
            const double t = (double(state - 1) * 600 + 300) / 86400.0;
            if (t > window / 86400.0)
                continue;
            const int x = int(std::lround(m.xPixel(t)));
            const auto rows = rowsOf(img, x, expect[state - 1], m.plot());
            ASSERT_TRUE(rows) << state << " " << window;
            EXPECT_NEAR(rows->first, std::lround(m.yPixel(state)), 1);
            EXPECT_NEAR(rows->second, std::lround(m.yPixel(0)), 1);
        }
    }

    SampleSeries levels; // SpO2 levels, descending x
    const int xs[] = {100, 95, 90, 85, 80, 75, 70, 65, 60, 50, 40, 30};
    for (int k = 0; k < 12; ++k)
        levels.addPoint(MsTime(xs[k]), double(10 + k));
    Chart bars;
    bars.bottomAxis().setKind(AxisKind::Value);
    bars.addSeries(&levels, SeriesStyle{SeriesKind::NumericBars, kRedInt});
    bars.leftAxis().setRange(0, 30);
    bars.setBottomRange(25, 105);
    const QImage img = bars.renderImage(QSize(736, 450));
    const PlotMapper m = bars.mapper(img.rect());
    for (int k = 0; k < 12; ++k) {
        const auto rows = rowsOf(img, int(std::lround(m.xPixel(xs[k]))), kRed, m.plot());
        ASSERT_TRUE(rows) << xs[k];
        EXPECT_NEAR(rows->first, std::lround(m.yPixel(10 + k)), 1);
    }
}

// The same renderer paints a printed page.
TEST(ChartRenderTest, PaintsOnPrinterPage)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("page.pdf");
    SampleSeries s;
    fillNight(s, 0.5, 7200);
    Chart chart;
    chart.addSeries(&s, SeriesStyle{SeriesKind::Line, kRedInt});
    setupChart(chart, 0.5, 0.5 + 2.0 / 24);
    {
        QPdfWriter writer(path);
        QPainter p(&writer);
        chart.paint(p, QRect(0, 0, 1046, 177), false);
    }
    EXPECT_GT(QFileInfo(path).size(), 1000);
}
