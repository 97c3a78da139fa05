#include "charts/ui/chartview.h"

#include "charts/model/sampleseries.h"

#include <gtest/gtest.h>

#include <QPaintEvent>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

using namespace tl;
using namespace tl::charts;

namespace {

// Records the regions of the paint events a widget gets.
class PaintRecorder : public QObject
{
public:
    QList<QRegion> regions;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            regions.append(static_cast<QPaintEvent *>(event)->region());
        return false;
    }
};

struct Fixture {
    SampleSeries spo2;
    SampleSeries pr;
    ChartView top;
    ChartView bottom;
    ChartGroup group;

    Fixture()
    {
        for (int i = 0; i < 7200; ++i) {
            spo2.addPoint(MsTime(i) * 1000, 96.0 + i % 3);
            pr.addPoint(MsTime(i) * 1000, 60.0 + i % 7);
        }
        top.chart().addSeries(&spo2, SeriesStyle{SeriesKind::Line, 0x0000FF});
        top.chart().leftAxis().setRange(50, 100);
        bottom.chart().addSeries(&pr, SeriesStyle{SeriesKind::Line, 0x008000});
        bottom.chart().leftAxis().setRange(40, 210);
        for (ChartView *v : {&top, &bottom}) {
            v->resize(640, 150);
            group.addChart(v);
            v->show();
        }
        group.setBottomRange(0, 1.0 / 24);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&top));
    }
};

} // namespace

// A cursor move repaints without rebuilding the cached layers; a range
// change rebuilds the series layer, and the group moves every chart.
TEST(ChartViewTest, LayersAndCursorGroup)
{
    Fixture f;
    f.top.grab();
    const int series = f.top.seriesRenders();
    const int background = f.top.backgroundRenders();
    ASSERT_GT(series, 0);

    // A cursor move repaints the old and the new column only.
    PaintRecorder recorder;
    f.top.installEventFilter(&recorder);
    f.group.setCursorX(300);
    QTRY_VERIFY(!recorder.regions.isEmpty());
    f.top.removeEventFilter(&recorder);
    for (const QRegion &r : recorder.regions)
        for (const QRect &rect : r)
            EXPECT_EQ(rect.width(), 1) << rect.x();
    EXPECT_EQ(f.top.seriesRenders(), series);
    EXPECT_EQ(f.top.backgroundRenders(), background);
    for (ChartView *v : {&f.top, &f.bottom}) {
        const QImage img = v->grab().toImage();
        for (int y = 0; y < img.height(); ++y)
            ASSERT_EQ(img.pixel(300, y), qRgb(255, 0, 0)) << y;
        EXPECT_NE(img.pixel(301, v->height() / 2), qRgb(255, 0, 0));
    }

    f.group.setBottomRange(0.5 / 24, 1.0 / 24);
    f.top.grab();
    EXPECT_GT(f.top.seriesRenders(), series);
    EXPECT_EQ(f.spo2.firstVisible(), 1800);
    EXPECT_EQ(f.spo2.lastVisible(), 3600);
    EXPECT_EQ(f.top.chart().bottomAxis().minimum(), f.bottom.chart().bottomAxis().minimum());
}

// Mouse presses, moves and releases reach the page with the pixel clamped
// to the plot area; the tag is the chart's own state.
TEST(ChartViewTest, MouseClampedToPlot)
{
    Fixture f;
    QSignalSpy pressed(&f.top, &ChartView::chartMousePressed);
    QSignalSpy moved(&f.top, &ChartView::chartMouseMoved);
    QSignalSpy released(&f.top, &ChartView::chartMouseReleased);
    QTest::mousePress(&f.top, Qt::LeftButton, {}, QPoint(2, 50));
    QTest::mouseMove(&f.top, QPoint(639, 50));
    QTest::mouseRelease(&f.top, Qt::LeftButton, {}, QPoint(639, 50));
    ASSERT_EQ(pressed.size(), 1);
    EXPECT_EQ(pressed[0][0].value<Qt::MouseButton>(), Qt::LeftButton);
    EXPECT_EQ(pressed[0][1].toInt(), f.top.plotLeft());
    ASSERT_EQ(released.size(), 1);
    EXPECT_EQ(released[0][1].toInt(), f.top.plotRight());
    for (const auto &args : moved)
        EXPECT_LE(args[1].toInt(), f.top.plotRight());

    EXPECT_EQ(f.top.chart().tag(), TagIdle);
    f.top.chart().setTag(TagDragging);
    EXPECT_EQ(f.top.chart().tag(), 1);
    // The cursor column of a time follows the chart's range.
    EXPECT_EQ(f.top.columnOf(0.5 / 24), (f.top.plotLeft() + f.top.plotRight() + 1) / 2);
}

// The cursor keys ask for a column one step from the cursor, the plot's
// ends, or a page step; keys with Ctrl are left to the window.
TEST(ChartViewTest, CursorKeys)
{
    Fixture f;
    f.top.setFocusPolicy(Qt::StrongFocus);
    f.group.setCursorX(300);
    QSignalSpy cursor(&f.top, &ChartView::chartKeyCursor);
    QSignalSpy page(&f.top, &ChartView::chartKeyPage);
    struct Case {
        Qt::Key key;
        int x; // -1: no cursor request
        int direction;
    } cases[] = {
        {Qt::Key_Left, 299, 0},
        {Qt::Key_Right, 301, 0},
        {Qt::Key_Home, f.top.plotLeft(), 0},
        {Qt::Key_End, f.top.plotRight(), 0},
        {Qt::Key_PageUp, -1, -1},
        {Qt::Key_PageDown, -1, 1},
    };
    for (const Case &c : cases) {
        cursor.clear();
        page.clear();
        QTest::keyClick(&f.top, c.key);
        if (c.x >= 0) {
            ASSERT_EQ(cursor.size(), 1) << c.key;
            EXPECT_EQ(cursor[0][0].toInt(), c.x) << c.key;
        } else {
            ASSERT_EQ(page.size(), 1) << c.key;
            EXPECT_EQ(page[0][0].toInt(), c.direction) << c.key;
        }
    }
    f.group.setCursorX(f.top.plotLeft());
    cursor.clear();
    QTest::keyClick(&f.top, Qt::Key_Left); // stays on the plot
    ASSERT_EQ(cursor.size(), 1);
    EXPECT_EQ(cursor[0][0].toInt(), f.top.plotLeft());
    page.clear();
    QTest::keyClick(&f.top, Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_TRUE(page.isEmpty());
}

// Points added at the end repaint only their strip, and the chart then
// looks exactly as one painted whole with the same points: for a sweep's
// line and area, a temperature point series and a dense trend.
TEST(ChartViewTest, AppendedPointsRepaintTheirStripAsAWholePaintWould)
{
    const struct {
        const char *name;
        SeriesStyle style;
        bool time;
        int first, appends, perAppend;
    } cases[] = {
        {"sweep line", SeriesStyle{SeriesKind::Line, 0x3E3EFF, 2}, false, 300, 12, 5},
        {"sweep area", SeriesStyle{SeriesKind::Area, 0x3E3EFF}, false, 300, 12, 5},
        {"temperature points", SeriesStyle{SeriesKind::Points, 0x008080, 1, PointStyle::Diamond}, true, 40, 6, 1},
        {"dense trend", SeriesStyle{SeriesKind::FastLine, 0xFF0000}, true, 5000, 20, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SampleSeries data;
        auto value = [](int i) { return 60.0 + 30.0 * std::sin(i * 0.07) + (i % 13 == 0 ? 8 : 0); };
        auto add = [&](int i) {
            if (i % 97 == 50)
                data.addNull(c.time ? MsTime(i) * 1000 : MsTime(i));
            else
                data.addPoint(c.time ? MsTime(i) * 1000 : MsTime(i), value(i));
        };
        auto setUp = [&](ChartView &v) {
            v.chart().bottomAxis().setKind(c.time ? AxisKind::DateTime : AxisKind::Value);
            v.chart().leftAxis().setRange(0, 130);
            v.chart().addSeries(&data, c.style);
            v.chart().setBottomRange(0, c.time ? 2.0 / 24 : 600);
            v.setCursorVisible(false);
            v.resize(640, 150);
            v.show();
        };
        for (int i = 0; i < c.first; ++i)
            add(i);
        ChartView live;
        setUp(live);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&live));
        live.grab();
        const int wholeRenders = live.seriesRenders();
        int next = c.first;
        for (int k = 0; k < c.appends; ++k) {
            for (int j = 0; j < c.perAppend; ++j)
                add(next++);
            live.chart().dataAppended(0);
            live.appended();
        }
        const QImage got = live.grab().toImage();
        EXPECT_EQ(live.seriesRenders(), wholeRenders);
        EXPECT_EQ(live.stripRenders(), c.appends);

        ChartView whole;
        setUp(whole);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&whole));
        EXPECT_TRUE(got == whole.grab().toImage());

        // A sweep that starts over is a whole repaint.
        data.clear();
        add(0);
        live.chart().dataAppended(0);
        live.appended();
        live.grab();
        EXPECT_EQ(live.seriesRenders(), wholeRenders + 1);
    }
}

// The cached images are painted over in place while the size stays: after
// a new axis range and a new series range the chart shows exactly what a
// chart drawn afresh in that state shows, nothing of the earlier picture.
TEST(ChartViewTest, RedrawnInPlaceEqualsAFreshChart)
{
    SampleSeries data;
    for (int i = 0; i < 9000; ++i)
        data.addPoint(MsTime(i) * 1000, 70.0 + 25.0 * std::sin(i * 0.01));
    auto setUp = [&](ChartView &v, double low, double hours) {
        v.chart().addSeries(&data, SeriesStyle{SeriesKind::Line, 0x0000FF, 2});
        v.chart().leftAxis().setRange(low, 100);
        v.chart().setBottomRange(0, hours / 24);
        v.resize(640, 150);
        v.show();
    };
    ChartView redrawn;
    setUp(redrawn, 40, 2.5);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&redrawn));
    redrawn.grab();
    const int backgrounds = redrawn.backgroundRenders();
    redrawn.chart().leftAxis().setRange(60, 100);
    redrawn.setBottomRange(0, 1.0 / 24);
    const QImage got = redrawn.grab().toImage();
    ASSERT_GT(redrawn.backgroundRenders(), backgrounds);

    ChartView fresh;
    setUp(fresh, 60, 1.0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fresh));
    EXPECT_TRUE(got == fresh.grab().toImage());
}
