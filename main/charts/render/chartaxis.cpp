#include "charts/render/chartaxis.h"

#include "tl/dateformat.h"

#include <QHash>
#include <algorithm>
#include <cmath>

namespace tl::charts {

namespace {
constexpr double kOneMinute = 1.0 / 1440.0;

size_t mixIn(size_t seed, size_t value) { return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2)); }
} // namespace

void ChartAxis::setRange(double minimum, double maximum)
{
    // The pages set "minimum to 0, then maximum, then minimum" so that the
    // range is never inverted on the way; the result is simply the new range,
    // whatever the old one was (negative ranges included).
    m_min = std::min(minimum, maximum);
    m_max = std::max(minimum, maximum);
    m_increment = (m_max - m_min) / 5.0;
    m_fixedStep = false;
}

void ChartAxis::setMinimum(double minimum) { m_min = std::min(minimum, m_max); }

void ChartAxis::setMaximum(double maximum) { m_max = std::max(maximum, m_min); }

double ChartAxis::drawMinimum() const
{
    if (m_max > m_min)
        return m_min;
    return m_min - (m_kind == AxisKind::DateTime ? kOneMinute : 1.0);
}

double ChartAxis::drawMaximum() const
{
    if (m_max > m_min)
        return m_max;
    return m_max + (m_kind == AxisKind::DateTime ? kOneMinute : 1.0);
}

QString ChartAxis::label(double value) const
{
    switch (m_kind) {
    case AxisKind::DateTime:
        return formatDateTime(m_pattern, value);
    case AxisKind::Row:
        return QString::number(std::llround(value));
    case AxisKind::Value:
        break;
    }
    const double rounded = std::round(value);
    if (std::abs(value - rounded) < 1e-9)
        return QString::number(qint64(rounded));
    return QString::number(value, 'f', 1);
}

namespace {

// The smallest of 1, 2, 5 x 10^n at or above raw.
double roundStep(double raw)
{
    if (!(raw > 0) || !std::isfinite(raw))
        return 0;
    const double decade = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * decade >= raw * (1 - 1e-9))
            return m * decade;
    return 10 * decade;
}

// Date-time steps in seconds: whole seconds, minutes, hours, then days.
constexpr double kTimeSteps[] = {1,    2,    5,    10,    15,    30,    60,    120,    300,    600,   900,
                                 1800, 3600, 7200, 10800, 21600, 43200, 86400, 172800, 432000, 864000};

} // namespace

double ChartAxis::tickStep() const
{
    const double range = drawMaximum() - drawMinimum();
    if (m_fixedStep && m_increment > 0)
        return m_increment;
    switch (m_kind) {
    case AxisKind::DateTime: {
        const double raw = range * 86400.0 / 5.0;
        for (double s : kTimeSteps)
            if (s >= raw)
                return s / 86400.0;
        return roundStep(raw / 86400.0); // beyond ten days: whole days of 1, 2, 5 x 10^n
    }
    case AxisKind::Row:
        return std::max(1.0, roundStep(range / 5.0));
    case AxisKind::Value:
        break;
    }
    return roundStep(range / 5.0);
}

double ChartAxis::firstTick(double step) const
{
    const double lo = drawMinimum();
    if (!(step > 0))
        return lo;
    if (m_kind == AxisKind::DateTime) {
        // In whole seconds: a day holds an exact number of them.
        const double seconds = std::max(1.0, std::round(step * 86400.0));
        return std::ceil(lo * 86400.0 / seconds - 1e-6) * seconds / 86400.0;
    }
    return std::ceil(lo / step - 1e-9) * step;
}

double ChartAxis::seriesScale() const { return m_kind == AxisKind::DateTime ? 1.0 / 86'400'000.0 : 1.0; }

size_t ChartAxis::stateHash() const
{
    size_t h = qHash(int(m_kind));
    h = mixIn(h, qHash(m_min));
    h = mixIn(h, qHash(m_max));
    h = mixIn(h, qHash(m_increment));
    h = mixIn(h, m_fixedStep ? 1 : 0);
    h = mixIn(h, qHash(m_pattern));
    h = mixIn(h, qHash(m_title));
    return mixIn(h, m_labels ? 1 : 0);
}

PlotMapper::PlotMapper(const QRect &plot, double xMin, double xMax, double yMin, double yMax)
    : m_plot(plot), m_xMin(xMin), m_xMax(xMax), m_yMin(yMin)
{
    const int columns = std::max(plot.width() - 1, 1);
    const int rows = std::max(plot.height() - 1, 1);
    m_xPerPixel = (xMax - xMin) / double(columns);
    m_pixelPerX = xMax > xMin ? double(columns) / (xMax - xMin) : 0.0;
    m_pixelPerY = yMax > yMin ? double(rows) / (yMax - yMin) : 0.0;
}

int PlotMapper::clampX(int x) const { return std::clamp(x, left(), std::max(right(), left())); }

int PlotMapper::columnOf(double value) const
{
    if (valueAt(left()) >= value)
        return left();
    if (valueAt(right()) <= value)
        return right();
    // Closed form, then a step either way to absorb rounding of the division.
    double estimate = std::ceil((value - m_xMin) * m_pixelPerX);
    estimate = std::clamp(estimate, 0.0, double(right() - left()));
    int x = left() + int(estimate);
    while (x > left() && valueAt(x - 1) >= value)
        --x;
    while (x < right() && valueAt(x) < value)
        ++x;
    return x;
}

} // namespace tl::charts
