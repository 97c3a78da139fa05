/*
 * Draws charts into white images that the report forms then place as pictures. One function stacks
 * charts the caller already owns; the other two build a temporary chart from analysis figures,
 * paint it and add the titles on top. All sizes are pixels of the target image, including the
 * fonts. The chart margins and the title positions depend on each other: prepare reserves the room
 * that drawTitles and the hand-drawn axis labels use.
 */
#include "review/report/forms/reportpictures.h"

#include "charts/model/sampleseries.h"
#include "charts/render/chart.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tl::report {

namespace {

constexpr int32_t Red = 0x0000FF; // stored colour integers keep red in the low byte
constexpr int TitleHeight = 22;
// The event bars sit between whole SpO2 values (97.5, 92.5, ...), and series
// x values are whole numbers: that chart counts its SpO2 axis in tenths.
constexpr int Tenths = 10;

// The fill is needed because a new QImage holds undefined pixels.
QImage whiteImage(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

// The chart's title above the plot and the bottom axis title below its labels.
void drawTitles(QPainter &p, const QRect &target, const QRect &plot, const ReportChartTexts &texts)
{
    QFont font = p.font();
    font.setPixelSize(12);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(QRect(target.left(), target.top() + 2, target.width(), TitleHeight - 4), Qt::AlignCenter, texts.title);
    font.setPixelSize(10);
    font.setBold(false);
    p.setFont(font);
    p.drawText(QRect(plot.left(), target.bottom() - 14, plot.width(), 14), Qt::AlignCenter, texts.bottomTitle);
}

void prepare(charts::Chart &chart, const ReportChartTexts &texts)
{
    // Left, top, right, bottom. The top margin is the title height plus 4 pixels; the 34 pixels
    // below the plot hold the axis labels and, in the lowest 14, the bottom title.
    chart.setMargins(QMargins(40, TitleHeight + 4, 14, 34));
    chart.bottomAxis().setKind(charts::AxisKind::Value);
    chart.leftAxis().setTitle(texts.leftTitle);
    chart.setCursorVisible(false);
}

} // namespace

QImage renderTrendPicture(const std::vector<TrendPictureRow> &rows, const QSize &size)
{
    QImage image = whiteImage(size);
    int fixed = 0;
    int shared = 0;
    for (const TrendPictureRow &r : rows) {
        fixed += r.fixedHeight;
        shared += r.fixedHeight == 0 ? 1 : 0;
    }
    // When the fixed rows alone fill the picture, the shared rows get height 0 and are not
    // painted.
    const int rest = std::max(0, size.height() - fixed);
    QPainter p(&image);
    int top = 0;
    int sharedLeft = shared;
    int restLeft = rest;
    for (const TrendPictureRow &r : rows) {
        int h = r.fixedHeight;
        if (h == 0) {
            // Dividing what is left by the rows still to come loses no pixel: 400 pixels over
            // three rows give 133, 133 and 134.
            h = restLeft / std::max(sharedLeft, 1); // the last shared row takes the odd pixels
            restLeft -= h;
            --sharedLeft;
        }
        // A row without a chart stays white but still takes its height, so the rows below keep
        // their places.
        if (r.chart && h > 0)
            r.chart->paint(p, QRect(0, top, size.width(), h), false);
        top += h;
    }
    return image;
}

QImage renderTimeChartPicture(const std::vector<QPointF> &timePoints, int axisStart, const ReportChartTexts &texts,
                              const QSize &size)
{
    // The chart is given a pointer to the series, which is therefore declared first and destroyed
    // last.
    charts::SampleSeries series;
    std::vector<QPointF> points = timePoints;
    // Sorting a copy makes the caller's order irrelevant; the line then runs from the lowest level
    // to the highest.
    std::sort(points.begin(), points.end(), [](const QPointF &a, const QPointF &b) { return a.x() < b.x(); });
    for (const QPointF &pt : points)
        series.addPoint(MsTime(std::llround(pt.x())), pt.y());
    charts::Chart chart;
    prepare(chart, texts);
    chart.leftAxis().setRange(0, 100);
    chart.leftAxis().setIncrement(20);
    chart.bottomAxis().setRange(axisStart, 100);
    chart.bottomAxis().setIncrement(10);
    chart.addSeries(&series, charts::SeriesStyle(charts::SeriesKind::Line, Red, 2, charts::PointStyle::Diamond));

    QImage image = whiteImage(size);
    QPainter p(&image);
    const QRect target(QPoint(0, 0), size);
    chart.paint(p, target, false);
    drawTitles(p, target, chart.plotRect(target), texts);
    return image;
}

QImage renderEventChartPicture(const analysis::ListChartFigures &figures, const ReportChartTexts &texts,
                               const QSize &size)
{
    charts::SampleSeries series;
    std::vector<analysis::ListChartFigures::Bar> bars = figures.eventBars;
    std::sort(bars.begin(), bars.end(), [](const auto &a, const auto &b) { return a.x < b.x; });
    // A bar at 97.5 becomes x = 975; without the factor, rounding would move it to 98.
    for (const auto &bar : bars)
        series.addPoint(MsTime(std::llround(bar.x * Tenths)), bar.count);
    charts::Chart chart;
    prepare(chart, texts);
    chart.leftAxis().setRange(0, figures.chartEvLeftMax);
    // At most five steps up the axis: a maximum of 23 gives ceil(4.6) = 5, and a maximum of 3
    // gives 1 instead of a fraction.
    chart.leftAxis().setIncrement(std::max(1.0, std::ceil(figures.chartEvLeftMax / 5.0))); // whole events
    chart.bottomAxis().setRange(figures.chartEvAxisStart * Tenths, 100 * Tenths);
    chart.bottomAxis().setIncrement(10 * Tenths);
    // The chart's own labels would count in tenths, 600 to 1000, so they are hidden and drawn by
    // hand below.
    chart.bottomAxis().setLabelsVisible(false);
    charts::SeriesStyle style(charts::SeriesKind::NumericBars, Red);
    style.barWidth = 20;
    chart.addSeries(&series, style);

    QImage image = whiteImage(size);
    QPainter p(&image);
    const QRect target(QPoint(0, 0), size);
    chart.paint(p, target, false);
    // The SpO2 labels in whole per cent under the tenths axis.
    const charts::PlotMapper m = chart.mapper(target);
    QFont font = p.font();
    font.setPixelSize(10);
    p.setFont(font);
    p.setPen(Qt::black);
    const QFontMetrics fm(font);
    for (int v = figures.chartEvAxisStart; v <= 100; v += 10) {
        const QString text = QString::number(v);
        // The label value is scaled to the axis unit first: 70 is looked up at 700.
        const int x = int(std::lround(m.xPixel(v * Tenths)));
        // drawText takes the baseline, so the ascent is added to put the top of the digits 3
        // pixels below the plot; half the text width centres them on the tick.
        p.drawText(QPoint(x - fm.horizontalAdvance(text) / 2, m.plot().bottom() + 3 + fm.ascent()), text);
    }
    drawTitles(p, target, m.plot(), texts);
    return image;
}

} // namespace tl::report
