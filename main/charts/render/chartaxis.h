#pragma once

#include <QRect>
#include <QString>

namespace tl::charts {

// What an axis counts: plain values, date-times in days (TDateTime, no time
// zone: every day has 24 equal hours) or row numbers of a grid.
enum class AxisKind { Value, DateTime, Row };

// One axis of a chart. The range is always set by the caller; the chart never
// zooms or scrolls on its own.
class ChartAxis
{
public:
    explicit ChartAxis(AxisKind kind = AxisKind::Value) : m_kind(kind) { }

    AxisKind kind() const { return m_kind; }
    void setKind(AxisKind kind) { m_kind = kind; }

    // Sets the range as the review pages do (minimum to 0, then maximum, then
    // minimum), so the minimum never exceeds the maximum; the increment
    // becomes a fifth of the range.
    void setRange(double minimum, double maximum);
    void setMinimum(double minimum);
    void setMaximum(double maximum);
    // A step the caller fixes; without one the ticks fall on round values.
    void setIncrement(double increment)
    {
        m_increment = increment;
        m_fixedStep = true;
    }

    double minimum() const { return m_min; }
    double maximum() const { return m_max; }
    double increment() const { return m_increment; }

    // The range that is drawn: a zero-width range is widened (one unit either
    // side, one minute for date-times) instead of drawn with no width.
    double drawMinimum() const;
    double drawMaximum() const;

    // Label pattern for date-time axes (the date-pattern formatter's letters).
    void setLabelPattern(const QString &pattern) { m_pattern = pattern; }
    const QString &labelPattern() const { return m_pattern; }
    void setTitle(const QString &title) { m_title = title; }
    const QString &title() const { return m_title; }
    void setLabelsVisible(bool visible) { m_labels = visible; }
    bool labelsVisible() const { return m_labels; }

    QString label(double value) const;

    // The distance between two ticks over [drawMinimum, drawMaximum]: the
    // fixed increment when the caller set one, else a round step for about
    // five ticks: 1, 2 or 5 x 10^n on value axes (at least 1 on row axes),
    // whole seconds, minutes, hours or days on date-time axes.
    double tickStep() const;
    // The first tick at or after drawMinimum: a whole multiple of the step
    // (of whole seconds on a date-time axis, so labels read 05:40, not 05:41:30).
    double firstTick(double step) const;
    // Series x values in this axis's unit: milliseconds map to days on a
    // date-time axis, other axes take the stored x as it is.
    double seriesScale() const;

    // A number that changes whenever anything drawn on the axis changes.
    size_t stateHash() const;

private:
    AxisKind m_kind;
    double m_min = 0;
    double m_max = 1;
    double m_increment = 0.2;
    bool m_fixedStep = false;
    QString m_pattern = QStringLiteral("hh:nn:ss");
    QString m_title;
    bool m_labels = true;
};

// Pixel <-> value mapping of a plot area: the plot's left column shows the
// axis minimum, its right column the maximum, every column in between a
// linear share (so a night across a daylight-saving change stays linear).
class PlotMapper
{
public:
    PlotMapper(const QRect &plot, double xMin, double xMax, double yMin, double yMax);

    const QRect &plot() const { return m_plot; }
    int left() const { return m_plot.left(); }
    int right() const { return m_plot.right(); }

    double valueAt(int x) const { return m_xMin + double(x - left()) * m_xPerPixel; }
    double xPixel(double value) const { return double(left()) + (value - m_xMin) * m_pixelPerX; }
    double yPixel(double value) const { return double(m_plot.bottom()) - (value - m_yMin) * m_pixelPerY; }
    int clampX(int x) const;

    // The cursor column of a value: the left edge when its value is already
    // at or after it, the right edge when its value is at or before it,
    // otherwise the leftmost column whose value is at or after it.
    int columnOf(double value) const;

private:
    QRect m_plot;
    double m_xMin, m_xMax, m_yMin;
    double m_xPerPixel, m_pixelPerX, m_pixelPerY;
};

} // namespace tl::charts
