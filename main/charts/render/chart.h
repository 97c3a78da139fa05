#pragma once

#include "charts/render/chartaxis.h"
#include "charts/render/minmaxpyramid.h"

#include <QColor>
#include <QImage>
#include <QLine>
#include <QRect>
#include <QMargins>
#include <QPoint>
#include <QSize>
#include <cstdint>
#include <memory>
#include <vector>

class QPainter;

namespace tl::charts {

class SampleSeries;

// How a series is drawn.
enum class SeriesKind {
    Line,         // line broken at null points, optional point markers
    FastLine,     // the same without markers, one-pixel pen
    EventMarks,   // every point an upright 1 x 11 pixel bar at its y
    NumericBars,  // bars from 0 to y at numeric x (points in any x order)
    ColouredBars, // bars from 0 to y on a time axis, coloured by value
    Area,         // filled from the bottom of the plot up to the line, broken at null points
    Points,       // a marker at every point (markHeight wide), no line
};

enum class PointStyle { None, Diamond };

struct SeriesStyle {
    SeriesStyle() = default;
    SeriesStyle(SeriesKind k, int32_t c, int pen = 1, PointStyle p = PointStyle::None)
        : kind(k), colour(c), penWidth(pen), points(p)
    { }

    SeriesKind kind = SeriesKind::Line;
    int32_t colour = 0; // stored colour integer (red in the low byte)
    int penWidth = 1;
    PointStyle points = PointStyle::None;
    int markWidth = 1; // event marks
    int markHeight = 11;
    int barWidth = 0;                  // numeric bars in pixels; 0 picks one
    int64_t barSpanMs = 1000;          // coloured bars: the time one bar covers
    std::vector<int32_t> valueColours; // coloured bars: colour of value 0, 1, ...
};

// The interaction state a chart carries for its page.
enum ChartTag : int { TagIdle = 0, TagDragging = 1, TagBusy = 2 };

// One chart: axes, the series it shows (read from the shared series model,
// never copied) and its view state (ranges, cursor, tag). Paints in layers
// onto any QPainter: the window, a report picture or a printed page.
class Chart
{
public:
    // Above this many points per pixel column a series is drawn as one
    // min-to-max bar per column, below it as the plain polyline.
    static constexpr double kBarThreshold = 8.0;

    Chart();
    ~Chart();
    Chart(const Chart &) = delete;
    Chart &operator=(const Chart &) = delete;

    ChartAxis &bottomAxis() { return m_bottom; }
    const ChartAxis &bottomAxis() const { return m_bottom; }
    ChartAxis &leftAxis() { return m_left; }
    const ChartAxis &leftAxis() const { return m_left; }

    // Sets the bottom range and the visible range of every time series.
    void setBottomRange(double minimum, double maximum);

    // The series stays owned by the caller and must outlive the chart's use of it.
    int addSeries(SampleSeries *data, const SeriesStyle &style);
    void removeAllSeries();
    int seriesCount() const { return int(m_series.size()); }
    SampleSeries *seriesData(int i) const;
    SeriesStyle &seriesStyle(int i);
    // Call after the data of a series was (re)loaded: rebuilds its pyramid.
    void dataChanged(int i);
    void allDataChanged();
    // Call after points were only added at the end of a series: its
    // pyramid takes in the new points alone.
    void dataAppended(int i);

    void setMargins(const QMargins &margins) { m_margins = margins; }
    const QMargins &margins() const { return m_margins; }
    QRect plotRect(const QRect &target) const;
    PlotMapper mapper(const QRect &target) const;

    void setBackground(const QColor &colour) { m_background = colour; }
    void setGridVisible(bool visible) { m_grid = visible; }

    // View state.
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    bool cursorVisible() const { return m_cursorVisible; }
    void setCursorVisible(bool visible) { m_cursorVisible = visible; }
    int cursorX() const { return m_cursorX; }
    void setCursorX(int x) { m_cursorX = x; }

    // Layers. The background (frame, grid, axes) depends only on the size and
    // the axes; the series on the ranges and the data; the cursor on itself.
    void paintBackground(QPainter &p, const QRect &target) const;
    void paintSeries(QPainter &p, const QRect &target);
    // The series layer of the pixel columns x0..x1 only (a strip of newly
    // added points); the caller has restored the background there.
    void paintSeriesStrip(QPainter &p, const QRect &target, int x0, int x1);
    // Pixel column of a series' point i.
    int pointColumn(const QRect &target, int series, int i) const;
    void paintCursor(QPainter &p, const QRect &target) const;
    // All layers; the cursor only when asked (pictures and pages have none).
    void paint(QPainter &p, const QRect &target, bool withCursor);
    QImage renderImage(const QSize &size);

    size_t backgroundKey(const QSize &size) const;
    // Any series holds a point (an empty chart shows no time labels).
    bool hasPoints() const;
    size_t seriesKey(const QSize &size) const;
    // The series key without the point counts: the same before and after
    // points are only appended.
    size_t layoutKey(const QSize &size) const;

private:
    struct Entry;
    void paintSeriesIn(QPainter &p, const PlotMapper &m, const QRect &clip);
    void paintLine(QPainter &p, const PlotMapper &m, Entry &e);
    void paintMarks(QPainter &p, const PlotMapper &m, const Entry &e) const;
    void paintNumericBars(QPainter &p, const PlotMapper &m, const Entry &e) const;
    void paintColouredBars(QPainter &p, const PlotMapper &m, Entry &e) const;
    void paintArea(QPainter &p, const PlotMapper &m, Entry &e);
    void paintPoints(QPainter &p, const PlotMapper &m, const Entry &e) const;
    // The bottom range to draw: the whole axis, or the strip being repainted.
    double drawFrom() const;
    double pointsPerColumn(const SampleSeries &s, const PlotMapper &m) const;
    double drawTo() const;

    ChartAxis m_bottom{AxisKind::DateTime};
    ChartAxis m_left{AxisKind::Value};
    std::vector<std::unique_ptr<Entry>> m_series;
    // Drawing buffers, reused from paint to paint (no allocation per point).
    std::vector<QPoint> m_points;
    std::vector<QRect> m_rects;
    std::vector<QLine> m_lines;
    QMargins m_margins{44, 8, 10, 22};
    QColor m_background = Qt::white;
    bool m_grid = true;
    int m_tag = TagIdle;
    bool m_cursorVisible = true;
    int m_cursorX = 0;
    size_t m_dataGeneration = 0;
    bool m_strip = false;
    double m_stripFrom = 0;
    double m_stripTo = 0;
};

} // namespace tl::charts
