/*
 * Paints a chart in layers: background with axes and grid, then the series in the order they were
 * added, then the cursor. The bottom and left axes give a mapper that turns times and values into
 * pixels, and every series painter rounds through it in the same way. Where many points share a
 * pixel column, lines, coloured bars and areas ask a min-max pyramid instead of visiting each
 * point, so the pyramid has to be rebuilt or extended whenever the samples change. Painting a
 * strip sets a temporary x range that narrows which points are visited but leaves the mapping
 * alone. The key functions hash what a layer depends on, so equal keys stand for an unchanged
 * layer.
 */
#include "charts/render/chart.h"

#include "charts/model/sampleseries.h"
#include "tl/colour.h"
#include "tl/datetime.h"

#include <QHash>
#include <QPainter>
#include <QPolygon>
#include <algorithm>
#include <cmath>
#include <limits>

namespace tl::charts {

// The samples belong to the caller: the chart keeps the bare pointer and reads through it at each
// paint, so they must outlive the entry. The pyramid is derived from them and goes stale when they
// change.
struct Chart::Entry {
    SampleSeries *data = nullptr;
    SeriesStyle style;
    MinMaxPyramid pyramid;
};

namespace {

// Folds one value into a running hash. The seed is shifted into the result, so the same values in
// another order give another key.
size_t mix(size_t seed, size_t value) { return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2)); }

// A tick step that would give more than this many intervals is replaced by a fifth of the axis
// range, and the tick loops stop here too.
constexpr int kMaxTicks = 40;

// Draws a diamond marker centred on a pixel.
void drawDiamond(QPainter &p, const QPoint &c, int r)
{
    const QPoint pts[4] = {{c.x(), c.y() - r}, {c.x() + r, c.y()}, {c.x(), c.y() + r}, {c.x() - r, c.y()}};
    p.drawPolygon(pts, 4);
}

// The first index in [from, last + 1] whose column lies right of x, for
// indexes whose columns do not decrease. Starts at a guess (interpolated from
// the times), gallops away from it, then halves: for evenly spaced samples
// it reads two neighbouring points instead of jumping across the series.
template <typename Column> int firstRightOf(const Column &column, int x, int from, int last, int guess)
{
    // No index from here on belongs to column x or to one left of it, so the caller sees an empty
    // column.
    if (from > last || column(from) > x)
        return from;
    // column(from) is already known to be at most x, so the answer is at least from + 1. The value
    // last + 1 stands for "past the end" and is never read.
    guess = std::clamp(guess, from + 1, last + 1);
    int lo; // column(lo) <= x
    int hi; // hi == last + 1 or column(hi) > x
    if (guess > last || column(guess) > x) {
        // The guess is too far right: step back by 1, 2, 4 and so on. With from 0, guess 20 and
        // the answer 5, lo visits 19, 17, 13, 5 and then 0, which leaves 0 to 5 to halve.
        hi = guess;
        int step = 1;
        lo = hi - 1;
        while (lo > from && column(lo) > x) {
            hi = lo;
            step *= 2;
            lo = std::max(from, hi - step);
        }
    } else {
        // The guess is still in or left of the column: step forward, doubling. With guess 10 and
        // the answer 25, hi visits 11, 13, 17 and 25, which leaves 17 to 25 to halve.
        lo = guess;
        int step = 1;
        hi = lo + 1;
        while (hi <= last && column(hi) <= x) {
            lo = hi;
            step *= 2;
            hi = lo + step;
        }
        // The doubled step can jump past the end; without this cut the halving below would read
        // beyond last.
        hi = std::min(hi, last + 1);
    }
    // Each round keeps column(lo) at most x and hi right of it or past the end. When they are
    // neighbours, hi is the answer.
    while (hi - lo > 1) {
        const int mid = lo + (hi - lo) / 2;
        if (column(mid) <= x)
            lo = mid;
        else
            hi = mid;
    }
    return hi;
}

} // namespace

// Defined here, where Entry is complete, because destroying the owning pointers to it needs the
// full type.
Chart::Chart() = default;
Chart::~Chart() = default;

void Chart::setBottomRange(double minimum, double maximum)
{
    m_bottom.setRange(minimum, maximum);
    // Date-times to the nearest millisecond (the series' own time base), row
    // numbers and values to the whole x values inside the range.
    const bool time = m_bottom.kind() == AxisKind::DateTime;
    // The small allowance absorbs rounding noise: a minimum of 2.0000000001 still counts as 2. A
    // range of 2.3 to 7.8 gives 3 to 7.
    const MsTime from = time ? toMs(m_bottom.minimum()) : MsTime(std::ceil(m_bottom.minimum() - 1e-9));
    const MsTime to = time ? toMs(m_bottom.maximum()) : MsTime(std::floor(m_bottom.maximum() + 1e-9));
    for (auto &e : m_series) {
        if (e->style.kind != SeriesKind::NumericBars)
            e->data->setVisibleWindow(from, to);
    }
}

// The returned index is the handle for the other calls and holds until removeAllSeries. The entry
// is stored before dataChanged runs, since that looks it up by index.
int Chart::addSeries(SampleSeries *data, const SeriesStyle &style)
{
    auto e = std::make_unique<Entry>();
    e->data = data;
    e->style = style;
    m_series.push_back(std::move(e));
    dataChanged(int(m_series.size()) - 1);
    return int(m_series.size()) - 1;
}

void Chart::removeAllSeries()
{
    m_series.clear();
    ++m_dataGeneration;
}

SampleSeries *Chart::seriesData(int i) const { return m_series[size_t(i)]->data; }

// Hands out a writable style, so each call counts as a change, even one that only reads. A change
// of kind does not build a pyramid by itself; that takes a call to dataChanged.
SeriesStyle &Chart::seriesStyle(int i)
{
    ++m_dataGeneration;
    return m_series[size_t(i)]->style;
}

// Call this after samples were replaced or edited. Only the kinds with a dense way of drawing
// carry a pyramid; the others drop theirs. The new generation changes layoutKey and seriesKey.
void Chart::dataChanged(int i)
{
    Entry &e = *m_series[size_t(i)];
    const SeriesKind kind = e.style.kind;
    if (kind == SeriesKind::Line || kind == SeriesKind::FastLine || kind == SeriesKind::ColouredBars
        || kind == SeriesKind::Area)
        e.pyramid.build(*e.data);
    else
        e.pyramid.clear();
    ++m_dataGeneration;
}

// For points added at the end only: the pyramid is extended instead of rebuilt. The generation
// stays, so layoutKey keeps its value and only seriesKey, which mixes in the counts, tells that
// there is more to draw.
void Chart::dataAppended(int i)
{
    Entry &e = *m_series[size_t(i)];
    const SeriesKind kind = e.style.kind;
    if (kind == SeriesKind::Line || kind == SeriesKind::FastLine || kind == SeriesKind::ColouredBars
        || kind == SeriesKind::Area)
        e.pyramid.append(*e.data);
}

// Average number of points per pixel column, which decides between drawing each point and drawing
// one bar per column. For 3600 points in range on a plot 600 pixels wide it is 6. Dividing an axis
// value by the series scale gives the time in milliseconds.
double Chart::pointsPerColumn(const SampleSeries &s, const PlotMapper &m) const
{
    // Over the whole bottom range, also while a strip is painted, so a strip
    // is drawn in the same manner as the rest of the chart.
    const double scale = m_bottom.seriesScale();
    const int n = s.count();
    const int a = s.lowerBound(MsTime(std::floor(m_bottom.drawMinimum() / scale)), 0, n - 1);
    const int b = s.upperBoundLast(MsTime(std::ceil(m_bottom.drawMaximum() / scale)), 0, n - 1);
    return double(b - a + 1) / double(std::max(m.plot().width(), 1));
}

// The left end of the x range whose points are visited: the strip's own while one is painted, else
// the axis range.
double Chart::drawFrom() const { return m_strip ? m_stripFrom : m_bottom.drawMinimum(); }

double Chart::drawTo() const { return m_strip ? m_stripTo : m_bottom.drawMaximum(); }

// Rounds exactly as the series painters do, so the result is the column in which the point is
// drawn.
int Chart::pointColumn(const QRect &target, int series, int i) const
{
    const SampleSeries &s = *m_series[size_t(series)]->data;
    return int(std::lround(mapper(target).xPixel(double(s.ms(i)) * m_bottom.seriesScale())));
}

void Chart::allDataChanged()
{
    for (int i = 0; i < seriesCount(); ++i)
        dataChanged(i);
}

QRect Chart::plotRect(const QRect &target) const { return target.marginsRemoved(m_margins); }

// Built anew from the axes on each call, so a changed range or margin takes effect at the next
// paint without any update step.
PlotMapper Chart::mapper(const QRect &target) const
{
    return PlotMapper(plotRect(target), m_bottom.drawMinimum(), m_bottom.drawMaximum(), m_left.drawMinimum(),
                      m_left.drawMaximum());
}

size_t Chart::backgroundKey(const QSize &size) const
{
    size_t h = qHash(size.width());
    h = mix(h, qHash(size.height()));
    h = mix(h, m_bottom.stateHash());
    h = mix(h, m_left.stateHash());
    // The shifts keep equal margins from cancelling out: 8 and 8 would give 0 under a plain
    // exclusive or, but the second enters as 2048.
    h = mix(h, qHash(m_margins.left()) ^ qHash(m_margins.top() << 8) ^ qHash(m_margins.right() << 16)
                   ^ qHash(m_margins.bottom() << 24));
    h = mix(h, m_background.rgba());
    // The background leaves out its time labels while there are no points, so the first point must
    // change the key.
    h = mix(h, hasPoints() ? 1 : 0);
    return mix(h, m_grid ? 1 : 0);
}

// Counts stored points, null ones included: a series holding nothing but gaps still has times to
// label.
bool Chart::hasPoints() const
{
    return std::any_of(m_series.begin(), m_series.end(), [](const auto &e) { return !e->data->isEmpty(); });
}

size_t Chart::layoutKey(const QSize &size) const { return mix(backgroundKey(size), m_dataGeneration); }

// Adds each series' count to the layout key, which catches points appended without a new
// generation.
size_t Chart::seriesKey(const QSize &size) const
{
    size_t h = layoutKey(size);
    for (const auto &e : m_series)
        h = mix(h, size_t(e->data->count()));
    return h;
}

void Chart::paintBackground(QPainter &p, const QRect &target) const
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(target, m_background);
    const PlotMapper m = mapper(target);
    const QRect plot = m.plot();
    QFont font = p.font();
    font.setPixelSize(10);
    p.setFont(font);
    const QFontMetrics fm(font);

    // Left axis: ticks at the multiples of the increment within the range.
    const double yMin = m_left.drawMinimum();
    const double yMax = m_left.drawMaximum();
    double yInc = m_left.tickStep();
    // The negated test also catches a step that is not a number. A range of 0 to 100 with step 1
    // would need 100 intervals, so the step becomes 20.
    if (!(yInc > 0) || (yMax - yMin) / yInc > kMaxTicks)
        yInc = (yMax - yMin) / 5.0;
    if (yInc > 0) {
        const double first = m_left.firstTick(yInc);
        int labelsTop = std::numeric_limits<int>::max(); // top of the last label drawn (they go upward)
        for (int k = 0; k <= kMaxTicks; ++k) {
            const double v = first + k * yInc;
            // Each tick is computed from its number, so errors do not pile up, and the allowance
            // saves the last one: 3 times 0.1 comes out slightly above 0.3 and would otherwise be
            // lost on an axis ending at 0.3.
            if (v > yMax + yInc * 1e-9)
                break;
            const int y = int(std::lround(m.yPixel(v)));
            if (m_grid) {
                p.setPen(QPen(QColor(220, 220, 220), 0, Qt::DotLine));
                p.drawLine(plot.left(), y, plot.right(), y);
            }
            p.setPen(Qt::black);
            const QString text = m_left.label(v);
            if (!m_left.labelsVisible())
                continue;
            // Centres the label on its tick but keeps it inside the target. The inner max keeps
            // the clamp bounds in order when the target is lower than one line of text.
            const int top = std::clamp(y - fm.height() / 2, target.top(),
                                       std::max(target.top(), target.bottom() - fm.height() + 1));
            // A chart too low for every step's label skips those that would
            // overlap the one below.
            if (top + fm.height() > labelsTop)
                continue;
            p.drawText(QRect(target.left(), top, plot.left() - target.left() - 4, fm.height()),
                       Qt::AlignRight | Qt::AlignVCenter, text);
            labelsTop = top;
        }
    }
    if (!m_left.title().isEmpty()) {
        p.setPen(Qt::black);
        p.drawText(QRect(plot.left() + 3, plot.top() + 1, plot.width() - 6, fm.height()), Qt::AlignLeft,
                   m_left.title());
    }

    // Bottom axis: ticks on round values (whole minutes and hours on a
    // date-time axis). An empty chart has no times to show: no time labels.
    const double xMin = m_bottom.drawMinimum();
    const double xMax = m_bottom.drawMaximum();
    double xInc = m_bottom.tickStep();
    if (!(xInc > 0) || (xMax - xMin) / xInc > kMaxTicks)
        xInc = (xMax - xMin) / 5.0;
    const bool timeLabels = m_bottom.kind() != AxisKind::DateTime || hasPoints();
    int labelsEnd = std::numeric_limits<int>::min(); // right edge of the last label drawn
    if (xInc > 0) {
        const double first = m_bottom.firstTick(xInc);
        for (int k = 0; k <= kMaxTicks; ++k) {
            const double v = first + k * xInc;
            if (v > xMax + xInc * 1e-9)
                break;
            const int x = int(std::lround(m.xPixel(v)));
            if (m_grid) {
                p.setPen(QPen(QColor(220, 220, 220), 0, Qt::DotLine));
                p.drawLine(x, plot.top(), x, plot.bottom());
            }
            // The grid line is already drawn at this point; only the label depends on there being
            // more than a text line of room below the plot.
            if (timeLabels && m_bottom.labelsVisible() && target.bottom() - plot.bottom() > fm.height()) {
                p.setPen(Qt::black);
                const QString text = m_bottom.label(v);
                const int w = fm.horizontalAdvance(text);
                const int lx = std::clamp(x - w / 2, target.left(), std::max(target.left(), target.right() - w));
                // A label pushed in from the edge onto its neighbour is left out.
                if (lx < labelsEnd + fm.horizontalAdvance(QLatin1Char(' ')))
                    continue;
                p.drawText(QPoint(lx, plot.bottom() + 3 + fm.ascent()), text);
                labelsEnd = lx + w;
            }
        }
    }
    p.setPen(Qt::gray);
    p.setBrush(Qt::NoBrush);
    // An outline covers one pixel more than its width, so this frame lies just outside the plot on
    // all four sides: for columns 50 to 149 it runs at 49 and 150, and the series do not paint
    // over it.
    p.drawRect(plot.adjusted(-1, -1, 0, 0));
    p.restore();
}

void Chart::paintSeries(QPainter &p, const QRect &target)
{
    const PlotMapper m = mapper(target);
    paintSeriesIn(p, m, m.plot());
}

// Repaints the series in the pixel columns x0 to x1, both included, using the mapper of the full
// target so that the pixels meet those around the strip. It does not erase: the background has to
// be in place already.
void Chart::paintSeriesStrip(QPainter &p, const QRect &target, int x0, int x1)
{
    const PlotMapper m = mapper(target);
    const QRect clip = m.plot() & QRect(x0, target.top(), x1 - x0 + 1, target.height());
    if (clip.isEmpty())
        return;
    // Points a few columns either side still reach into the strip with
    // their lines and markers.
    constexpr int kReach = 8;
    // From here drawFrom and drawTo answer with the strip's range. The flag must be cleared after
    // painting, or the next full paint would visit only these points. Marks and numeric bars
    // ignore the range and rely on the clip alone. An outermost column that is only partly covered
    // falls outside the clip.
    m_strip = true;
    m_stripFrom = m.valueAt(x0 - kReach);
    m_stripTo = m.valueAt(x1 + kReach);
    paintSeriesIn(p, m, clip);
    m_strip = false;
}

void Chart::paintSeriesIn(QPainter &p, const PlotMapper &m, const QRect &clip)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setClipRect(clip);
    for (auto &e : m_series) {
        // The painters below index into the samples and expect at least one point.
        if (e->data->isEmpty())
            continue;
        switch (e->style.kind) {
        case SeriesKind::Line:
        case SeriesKind::FastLine:
            paintLine(p, m, *e);
            break;
        case SeriesKind::EventMarks:
            paintMarks(p, m, *e);
            break;
        case SeriesKind::NumericBars:
            paintNumericBars(p, m, *e);
            break;
        case SeriesKind::ColouredBars:
            paintColouredBars(p, m, *e);
            break;
        case SeriesKind::Area:
            paintArea(p, m, *e);
            break;
        case SeriesKind::Points:
            paintPoints(p, m, *e);
            break;
        }
    }
    p.restore();
}

// Draws either a polyline through every point or, when dense, one vertical bar per pixel column
// plus joins. The work of the dense way grows with the plot width rather than with the number of
// samples.
void Chart::paintLine(QPainter &p, const PlotMapper &m, Entry &e)
{
    const SampleSeries &s = *e.data;
    const int n = s.count();
    const double scale = m_bottom.seriesScale();
    const MsTime *t = s.times().data();
    const double *y = s.values().data();
    const uint8_t *nulls = s.nullFlags().data();
    const int pen = e.style.kind == SeriesKind::FastLine ? 1 : std::max(e.style.penWidth, 1);
    const QColor colour = colourFromInt(e.style.colour);
    auto px = [&](int i) {
        return QPoint(int(std::lround(m.xPixel(double(t[i]) * scale))), int(std::lround(m.yPixel(y[i]))));
    };
    auto column = [&](int i) { return std::lround(m.xPixel(double(t[i]) * scale)); };

    // Visible index range by binary search, widened by one point either side
    // so lines leave the plot towards their neighbours.
    const auto from = MsTime(std::floor(drawFrom() / scale));
    const auto to = MsTime(std::ceil(drawTo() / scale));
    const int a = s.lowerBound(from, 0, n - 1);
    const int b = s.upperBoundLast(to, 0, n - 1);
    const int lo = std::max(a - 1, 0);
    const int hi = std::min(b + 1, n - 1);
    const double perColumn = pointsPerColumn(s, m);

    p.setPen(QPen(colour, pen, Qt::SolidLine, Qt::SquareCap));
    // A pyramid that does not match the samples is not used: the polyline costs more on a long
    // series but needs nothing except the points.
    if (perColumn <= kBarThreshold || !e.pyramid.isBuiltFor(s)) {
        m_points.clear();
        // Ends the current run at a gap. A point alone between two gaps has no segment, so it is
        // drawn as a dot: 97, gap, 96, 95 gives one dot and one line.
        auto flush = [&] {
            if (m_points.size() == 1)
                p.drawPoint(m_points.front());
            else if (m_points.size() > 1)
                p.drawPolyline(m_points.data(), int(m_points.size()));
            m_points.clear();
        };
        for (int i = lo; i <= hi; ++i) {
            if (nulls[i]) {
                flush();
                continue;
            }
            m_points.push_back(px(i));
        }
        flush();
        // Markers come after the lines so they lie on top. They appear only in this branch; the
        // dense one draws none.
        if (e.style.points == PointStyle::Diamond) {
            p.setBrush(colour);
            for (int i = lo; i <= hi; ++i) {
                if (!nulls[i])
                    drawDiamond(p, px(i), 3 + pen / 2);
            }
            p.setBrush(Qt::NoBrush);
        }
        return;
    }

    // One min-to-max bar per pixel column, joined to its neighbours by the
    // segment between the last point of one column and the first of the
    // next, unless a null point breaks the line there.
    const int half = (pen - 1) / 2;
    // Index guess of the first point right of column x, from the mean spacing.
    const double t0 = double(t[a]);
    const double msPerPoint = b > a ? double(t[b] - t[a]) / double(b - a) : 1.0;
    // Rounding puts everything up to x + 0.5 into column x, so the guess aims half a column past
    // its centre.
    auto guessAfter = [&](int x) {
        const double ms = m.valueAt(x) / scale + 0.5 * (m.valueAt(x + 1) - m.valueAt(x)) / scale;
        return a + int(std::ceil((ms - t0) / msPerPoint));
    };
    m_rects.clear();
    m_lines.clear();
    int start = a;
    // Each round takes the points [start, end) of one column and hands end on, so each is counted
    // once. While a strip is painted, the columns left of its points come back empty after a
    // single comparison.
    for (int x = m.left(); x <= m.right() && start <= b; ++x) {
        const int end = firstRightOf(column, x, start, b, guessAfter(x));
        // A column without points gets no bar; the join drawn at the next filled column crosses
        // it.
        if (end == start)
            continue;
        const MinMaxPyramid::Span span = e.pyramid.query(start, end);
        if (span.any) {
            const int top = int(std::lround(m.yPixel(span.max)));
            const int bottom = int(std::lround(m.yPixel(span.min)));
            // Pixel rows grow downward, so the maximum gives the top. With pen 3, top 40 and
            // bottom 44 the bar covers rows 39 to 45, as a stroke of that width would; a flat
            // column still gets a square of the pen's size.
            m_rects.emplace_back(x - half, top - half, pen, bottom - top + pen);
        }
        // In the first filled column this joins to the point left of the range, so the line enters
        // from the plot's edge.
        if (start > 0 && !nulls[start - 1] && !nulls[start])
            m_lines.emplace_back(px(start - 1), px(start));
        start = end;
    }
    // The same join on the right: to the first point not taken by a column, unless the series ends
    // there.
    if (start < n && start > 0 && !nulls[start - 1] && !nulls[start])
        m_lines.emplace_back(px(start - 1), px(start));
    // One call each for the bars and the joins.
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRects(m_rects.data(), int(m_rects.size()));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(colour, pen, Qt::SolidLine, Qt::SquareCap));
    p.drawLines(m_lines.data(), int(m_lines.size()));
}

// Walks the series' own visible range, which setBottomRange or the caller sets, and not the range
// of a strip.
void Chart::paintMarks(QPainter &p, const PlotMapper &m, const Entry &e) const
{
    const SampleSeries &s = *e.data;
    const int first = s.firstVisible();
    const int last = s.lastVisible();
    const double scale = m_bottom.seriesScale();
    const QColor colour = colourFromInt(e.style.colour);
    p.setPen(colour);
    p.setBrush(colour);
    const int w = std::max(e.style.markWidth, 1);
    const int h = std::max(e.style.markHeight, 1);
    for (int i = first; i <= last; ++i) {
        if (s.isNull(i))
            continue;
        const QPoint c(int(std::lround(m.xPixel(double(s.ms(i)) * scale))), int(std::lround(m.yPixel(s.y(i)))));
        if (e.style.points == PointStyle::Diamond)
            drawDiamond(p, c, h / 2);
        else
            p.fillRect(QRect(c.x() - (w - 1) / 2, c.y() - h / 2, w, h), colour);
    }
    p.setBrush(Qt::NoBrush);
}

// Draws every point whatever the visible range, since setBottomRange leaves this kind alone.
void Chart::paintNumericBars(QPainter &p, const PlotMapper &m, const Entry &e) const
{
    const SampleSeries &s = *e.data;
    const double scale = m_bottom.seriesScale();
    const QColor colour = colourFromInt(e.style.colour);
    int width = e.style.barWidth;
    // Without a set width a bar takes 60 percent of its slot, counting one slot more than there
    // are bars: 9 bars on 500 pixels are 30 wide.
    if (width <= 0)
        width = std::max(1, int(0.6 * m.plot().width() / std::max(s.count() + 1, 1)));
    // Bars stand on y 0, or on the axis minimum when that is higher: on an axis of 50 to 100 they
    // start at 50.
    const int base = int(std::lround(m.yPixel(std::max(m_left.drawMinimum(), 0.0))));
    for (int i = 0; i < s.count(); ++i) {
        if (s.isNull(i))
            continue;
        const int x = int(std::lround(m.xPixel(double(s.ms(i)) * scale)));
        const int top = int(std::lround(m.yPixel(s.y(i))));
        // Taking min and max lets a value below the base hang downward from it. Both corners are
        // included, so x 100 with width 5 covers 98 to 102.
        p.fillRect(
            QRect(QPoint(x - width / 2, std::min(top, base)), QPoint(x - width / 2 + width - 1, std::max(top, base))),
            colour);
    }
}

void Chart::paintColouredBars(QPainter &p, const PlotMapper &m, Entry &e) const
{
    const SampleSeries &s = *e.data;
    const int n = s.count();
    const double scale = m_bottom.seriesScale();
    const auto &colours = e.style.valueColours;
    // The rounded value is the index into the colour list: 2.4 takes entry 2. Values of 0 or less,
    // or past the list, give an invalid colour, which both branches read as "draw nothing".
    auto colourOf = [&](double v) -> QColor {
        const auto k = size_t(std::lround(v));
        if (v <= 0 || k >= colours.size())
            return QColor();
        return colourFromInt(colours[k]);
    };
    const int base = int(std::lround(m.yPixel(std::max(m_left.drawMinimum(), 0.0))));
    const auto from = MsTime(std::floor(drawFrom() / scale));
    const auto to = MsTime(std::ceil(drawTo() / scale));
    // One point earlier is included because its bar extends to the right and can reach into the
    // range. Nothing is needed past b, as bars never extend to the left.
    const int a = std::max(s.lowerBound(from, 0, n - 1) - 1, 0);
    const int b = s.upperBoundLast(to, 0, n - 1);
    const double perColumn =
        m_strip ? pointsPerColumn(s, m) : double(b - a + 1) / double(std::max(m.plot().width(), 1));
    auto column = [&](int i) { return std::lround(m.xPixel(double(s.ms(i)) * scale)); };

    if (perColumn <= 1.0 || !e.pyramid.isBuiltFor(s)) {
        for (int i = a; i <= b; ++i) {
            const QColor c = colourOf(s.y(i));
            if (s.isNull(i) || !c.isValid())
                continue;
            const int x0 = int(column(i));
            // The bar stops one pixel before the column where its time span ends, so adjoining
            // bars do not overlap: 100 to 104 fills 100 to 103. A span narrower than a pixel still
            // fills one.
            const int x1 = int(std::lround(m.xPixel(double(s.ms(i) + e.style.barSpanMs) * scale)));
            const int top = int(std::lround(m.yPixel(s.y(i))));
            p.fillRect(QRect(QPoint(x0, top), QPoint(std::max(x1 - 1, x0), base)), c);
        }
        return;
    }
    // Dense: one bar per column in the colour of the column's highest value.
    int start = a;
    for (int x = m.left(); x <= m.right() && start <= b; ++x) {
        const int l = firstRightOf(column, x, start, b, start + int(perColumn));
        const MinMaxPyramid::Span span = e.pyramid.query(start, l);
        start = l;
        const QColor c = span.any ? colourOf(span.max) : QColor();
        if (!c.isValid())
            continue;
        p.fillRect(QRect(QPoint(x, int(std::lround(m.yPixel(span.max)))), QPoint(x, base)), c);
    }
}

void Chart::paintArea(QPainter &p, const PlotMapper &m, Entry &e)
{
    const SampleSeries &s = *e.data;
    const int n = s.count();
    const double scale = m_bottom.seriesScale();
    const MsTime *t = s.times().data();
    const double *y = s.values().data();
    const uint8_t *nulls = s.nullFlags().data();
    const QColor colour = colourFromInt(e.style.colour);
    // The area is filled down to the plot's lower edge, wherever y 0 lies.
    const int base = m.plot().bottom();
    auto px = [&](int i) {
        return QPoint(int(std::lround(m.xPixel(double(t[i]) * scale))), int(std::lround(m.yPixel(y[i]))));
    };
    auto column = [&](int i) { return std::lround(m.xPixel(double(t[i]) * scale)); };
    const auto from = MsTime(std::floor(drawFrom() / scale));
    const auto to = MsTime(std::ceil(drawTo() / scale));
    const int a = s.lowerBound(from, 0, n - 1);
    const int b = s.upperBoundLast(to, 0, n - 1);
    const int lo = std::max(a - 1, 0);
    const int hi = std::min(b + 1, n - 1);
    const double perColumn = pointsPerColumn(s, m);

    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    if (perColumn <= kBarThreshold || !e.pyramid.isBuiltFor(s)) {
        // One polygon per run between null points, closed along the bottom.
        m_points.clear();
        // Adds the two corners on the base line below the first and last point: (10,40), (20,30)
        // with base 90 becomes (10,90), (10,40), (20,30), (20,90). A single point between gaps
        // encloses no area and is dropped.
        auto flush = [&] {
            if (m_points.size() >= 2) {
                m_points.insert(m_points.begin(), QPoint(m_points.front().x(), base));
                m_points.emplace_back(m_points.back().x(), base);
                p.drawPolygon(m_points.data(), int(m_points.size()));
            }
            m_points.clear();
        };
        for (int i = lo; i <= hi; ++i) {
            if (nulls[i]) {
                flush();
                continue;
            }
            m_points.push_back(px(i));
        }
        flush();
    } else {
        // Dense: each pixel column filled up to its highest value.
        m_rects.clear();
        int start = a;
        for (int x = m.left(); x <= m.right() && start <= b; ++x) {
            // The average count per column serves as the guess, which is close for even sampling;
            // the search still returns the exact end.
            const int end = firstRightOf(column, x, start, b, start + int(perColumn));
            if (end == start)
                continue;
            const MinMaxPyramid::Span span = e.pyramid.query(start, end);
            if (span.any) {
                const int top = int(std::lround(m.yPixel(span.max)));
                m_rects.emplace_back(x, top, 1, base - top + 1);
            }
            start = end;
        }
        p.drawRects(m_rects.data(), int(m_rects.size()));
    }
    p.setBrush(Qt::NoBrush);
}

void Chart::paintPoints(QPainter &p, const PlotMapper &m, const Entry &e) const
{
    const SampleSeries &s = *e.data;
    const int n = s.count();
    const double scale = m_bottom.seriesScale();
    const auto from = MsTime(std::floor(drawFrom() / scale));
    const auto to = MsTime(std::ceil(drawTo() / scale));
    // Takes one neighbour on either side, because a marker centred just outside the range can
    // reach into the plot.
    const int a = std::max(s.lowerBound(from, 0, n - 1) - 1, 0);
    const int b = std::min(s.upperBoundLast(to, 0, n - 1) + 1, n - 1);
    const QColor colour = colourFromInt(e.style.colour);
    const int r = std::max(e.style.markHeight / 2, 1);
    p.setPen(colour);
    p.setBrush(colour);
    for (int i = a; i <= b; ++i) {
        if (s.isNull(i))
            continue;
        const QPoint c(int(std::lround(m.xPixel(double(s.ms(i)) * scale))), int(std::lround(m.yPixel(s.y(i)))));
        if (e.style.points == PointStyle::Diamond)
            drawDiamond(p, c, r);
        else
            p.drawRect(QRect(c.x() - r, c.y() - r, 2 * r, 2 * r));
    }
    p.setBrush(Qt::NoBrush);
}

// The line spans the target's whole height, margins included, and is drawn last so that it lies
// over the series.
void Chart::paintCursor(QPainter &p, const QRect &target) const
{
    if (!m_cursorVisible)
        return;
    const PlotMapper m = mapper(target);
    const int x = m.clampX(m_cursorX);
    p.fillRect(QRect(x, target.top(), 1, target.height()), Qt::red);
}

void Chart::paint(QPainter &p, const QRect &target, bool withCursor)
{
    paintBackground(p, target);
    paintSeries(p, target);
    if (withCursor)
        paintCursor(p, target);
}

// Draws the chart without its cursor into a new image, whose pixels are undefined until they are
// filled.
QImage Chart::renderImage(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(m_background);
    QPainter p(&image);
    paint(p, QRect(QPoint(0, 0), size), false);
    return image;
}

} // namespace tl::charts
