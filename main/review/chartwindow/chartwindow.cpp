/*
 * Turns the window items of the review pages into scroll geometry, then finds scroll positions and
 * cursor readings within it. A chosen text goes through parseWindowItem to trendWindow or
 * recordWindow, which derive length, step and maximum, each from the one before. Positions run
 * from 0 to that maximum, and the searches try them from the top down, so the latest fitting view
 * wins. The spot functions do the same with row numbers from 1 in place of times. Nothing is kept
 * between calls.
 */
#include "review/chartwindow/chartwindow.h"

#include "charts/model/sampleseries.h"

#include <algorithm>
#include <cmath>

namespace tl::review {

namespace {

constexpr int kMinuteItems[] = {5, 10, 15, 30};
constexpr int kHourItems[] = {1, 2, 3, 4, 5, 6, 7, 8, 12, 24, 48};

// The blank is part of the format: parseWindowItem looks for blank plus word and reads the number
// before it.
QString item(int n, const QString &word) { return QString::number(n) + QLatin1Char(' ') + word; }

// Round as the platform's Round does: halves to the even neighbour.
double roundEven(double v) { return std::nearbyint(v); }

} // namespace

QStringList trendWindowItems(const QString &strAll, const QString &strMin, const QString &strHour)
{
    QStringList items;
    for (int m : kMinuteItems)
        items << item(m, strMin);
    for (int h : kHourItems)
        items << item(h, strHour);
    items << strAll;
    return items;
}

QStringList recordWindowItems(const QString &strMin, const QString &strHour)
{
    QStringList items;
    for (int m : kMinuteItems)
        items << item(m, strMin);
    for (int h : kHourItems) {
        // Leaves out 24 and 48, so 4 minute and 9 hour items remain.
        if (h <= 12)
            items << item(h, strHour);
    }
    return items;
}

QStringList spotWindowItems(const QString &strAll)
{
    return {QStringLiteral("50"),
            QStringLiteral("100"),
            QStringLiteral("200"),
            QStringLiteral("400"),
            QStringLiteral("800"),
            QStringLiteral("1600"),
            strAll};
}

WindowChoice parseWindowItem(const QString &text, const QString &strAll, const QString &strMin, const QString &strHour)
{
    WindowChoice c;
    // Every text contains an empty string, so an empty "all" word must not be searched for. The
    // same holds for the unit words below, which would shrink to a lone blank.
    if (!strAll.isEmpty() && text.contains(strAll)) {
        c.kind = WindowChoice::All;
        return c;
    }
    const QString minWord = QLatin1Char(' ') + strMin;
    const QString hourWord = QLatin1Char(' ') + strHour;
    int at = text.indexOf(minWord);
    if (!strMin.isEmpty() && at >= 0) {
        c.kind = WindowChoice::Minutes;
    } else {
        at = text.indexOf(hourWord);
        if (strHour.isEmpty() || at < 0)
            return c;
        c.kind = WindowChoice::Hours;
    }
    bool ok = false;
    // In "5 min" the match is at 1, so the text before it is "5". A part that is no number, or is
    // 0 or less, resets the choice to None.
    c.count = text.left(at).trimmed().toInt(&ok);
    if (!ok || c.count <= 0)
        c = WindowChoice{};
    return c;
}

// 5 minutes / 20 is 15 s, raised to 150 s; 1 hour / 20 is 180 s and stays. The limit stops
// mattering at 50 minutes.
MsTime trendStep(MsTime window) { return std::max(window / 20, kStepLimitMs); }

MsTime recordStep(MsTime window) { return std::min(window / 60, kStepLimitMs); }

int scrollMaximum(MsTime start, MsTime end, MsTime window, MsTime step)
{
    if (start + window >= end || step <= 0)
        return 0;
    const MsTime rest = end - start - window;
    // Rounds up so that the last position reaches the end: 7 hours of rest at 180 s give exactly
    // 140, one millisecond more gives 141. The cap of 2^30 keeps the cast within int.
    MsTime m = rest / step;
    if (rest > m * step)
        ++m;
    return int(std::min<MsTime>(m, 1 << 30));
}

int bandPosition(MsTime start, MsTime window, MsTime step, int maximum, MsTime cursor)
{
    if (maximum <= 0 || step <= 0)
        return maximum;
    const double w = double(window);
    // A 1-hour trend window holds 20 steps and takes the narrower band; a 5-minute one holds 2 and
    // takes fifths. Either band is then wider than a step (0.62 x 2 = 1.24 steps), so neighbouring
    // bands leave no gap.
    const bool wide = w / double(step) > 5.0;
    const double a = wide ? 0.3 * w : w / 5.0;
    const double b = wide ? 0.71 * w : 4.1 * w / 5.0;
    const double s = double(start);
    const double c = double(cursor);
    for (int p = maximum; p >= 0; --p) {
        const double base = s + double(p) * double(step);
        if (base + a <= c && c <= base + b)
            return p;
    }
    // Reached near the ends of the range: with a 1-hour window and 180 s steps, a cursor at 10
    // minutes lies before every band, and position 3 (starting at 9 minutes) is the last window
    // holding it.
    for (int p = maximum; p >= 0; --p) {
        const double base = s + double(p) * double(step);
        if (base <= c && c <= base + w)
            return p;
    }
    return maximum;
}

int locatePosition(MsTime x0, MsTime window, MsTime step, int maximum, MsTime t, int current)
{
    if (maximum <= 0)
        return current;
    const double w = double(window);
    // For 4 h in a 1-hour window with 180 s steps, the view may start at 3.8 h at the latest,
    // which is position 76.
    for (int p = maximum; p >= 0; --p) {
        const double base = double(x0) + double(p) * double(step);
        if (base + w / 5.0 <= double(t) && double(t) <= base + 4.0 * w / 5.0)
            return p;
    }
    for (int p = maximum; p >= 0; --p) {
        const double base = double(x0) + double(p) * double(step);
        if (base <= double(t) && double(t) <= base + w)
            return p;
    }
    return current;
}

namespace {
// Treats every kind but Minutes as hours, so callers must sort out None and All first.
MsTime choiceLength(const WindowChoice &choice)
{
    if (choice.kind == WindowChoice::Minutes)
        return MsTime(choice.count) * 60'000;
    return MsTime(choice.count) * 3'600'000;
}
} // namespace

std::optional<ScrollWindow> trendWindow(MsTime start, MsTime end, const WindowChoice &choice)
{
    if (choice.kind == WindowChoice::None)
        return std::nullopt;
    ScrollWindow w;
    w.start = start;
    w.end = end;
    // With "all" the window spans the whole range, so scrollMaximum returns 0 and one view shows
    // everything.
    w.window = choice.kind == WindowChoice::All ? end - start : choiceLength(choice);
    w.step = trendStep(w.window);
    w.maximum = scrollMaximum(start, end, w.window, w.step);
    return w;
}

std::optional<ScrollWindow> recordWindow(MsTime start, MsTime finish, const WindowChoice &choice)
{
    if (choice.kind != WindowChoice::Minutes && choice.kind != WindowChoice::Hours)
        return std::nullopt;
    ScrollWindow w;
    w.start = start;
    w.end = finish;
    w.window = choiceLength(choice);
    w.step = recordStep(w.window);
    w.maximum = scrollMaximum(start, finish, w.window, w.step);
    return w;
}

Readout readoutAt(const charts::SampleSeries &spo2, const charts::SampleSeries &pr, MsTime t, MsTime tl, MsTime tr)
{
    Readout r;
    r.time = t;
    const int n = spo2.count();
    // The test for no points must come first, as ms(n - 1) needs a point. On this exit the
    // read-out keeps index -1 and time t.
    if (n == 0 || spo2.ms(n - 1) < tl || spo2.ms(0) > tr)
        return r;
    const int first = spo2.firstVisible();
    const int last = spo2.lastVisible();
    if (last < first)
        return r;
    const int p = spo2.lowerBound(tl, first, last);
    int q = spo2.upperBoundLast(tr, first, last);
    // An empty column leaves q just before p. With points at 0 and 8 s and a column from 3 to 5 s,
    // p is 1 and q is 0; the gap of 8,000 ms is allowed, so q moves to p. At 9 s the loop below
    // does not run.
    const bool bothExist = p <= last && q >= first;
    if (bothExist && q < p && spo2.ms(p) - spo2.ms(q) <= kReadoutReachMs)
        q = p;
    for (int i = p; i <= q; ++i) {
        r.shown = true;
        r.index = i;
        r.time = spo2.ms(i);
        // Both series are read by the same index, so they must line up; a missing pr point counts
        // as 0.
        const double rate = i < pr.count() ? pr.y(i) : 0.0;
        if (spo2.y(i) > 0 || rate > 0)
            break;
    }
    return r;
}

int recordAtTime(const std::vector<MsTime> &starts, MsTime t)
{
    if (starts.empty())
        return -1;
    // Needs ascending starts. For 10, 20, 30 and t = 20 the bound is index 2, giving record 1; t =
    // 5 gives -1, raised to 0.
    const auto it = std::upper_bound(starts.begin(), starts.end(), t);
    return std::max(int(it - starts.begin()) - 1, 0);
}

SpotWindow spotWindow(int count, const QString &item, const QString &strAll)
{
    SpotWindow w;
    w.count = count;
    w.window = (!strAll.isEmpty() && item.contains(strAll)) ? count : item.trimmed().toInt();
    int shown = w.window;
    if (count > shown) {
        // 125 readings at 100 per window leave 25, which takes 3 steps of 10.
        const int rest = count - w.window;
        w.maximum = rest / w.step;
        if (rest > w.maximum * w.step)
            ++w.maximum;
    } else {
        w.maximum = 0;
        shown = count;
    }
    // Minimum 0, then maximum, then minimum 1 (the maximum itself below 1).
    w.axisMaximum = shown;
    w.axisMinimum = shown < 1 ? shown : 1;
    // Rows 1 to 50 give an increment of 10; fewer than five rows truncate to 0.
    w.axisIncrement = std::trunc((w.axisMaximum - w.axisMinimum + 1) / 5.0);
    return w;
}

int spotBandPosition(const SpotWindow &w, double cursorPos)
{
    if (w.maximum <= 0)
        return w.maximum;
    const double W = w.window;
    const double S = w.step;
    const bool wide = W / S > 3.0;
    const double a = wide ? W * 3.0 / 10.0 : W / 5.0;
    const double b = wide ? W * 7.1 / 10.0 : W * 4.1 / 5.0;
    for (int v = w.maximum; v >= 0; --v) {
        // The extra 1 is there because rows count from 1. With window 50 and step 10, position 1
        // covers 26 to 46.5 and so holds a cursor at 30.
        if (a + 1 + S * v <= cursorPos && cursorPos <= b + 1 + S * v)
            return v;
    }
    for (int v = w.maximum; v >= 0; --v) {
        if (S * v + 1 <= cursorPos && cursorPos <= W + S * v)
            return v;
    }
    return w.maximum;
}

std::pair<int, int> spotVisibleRange(const SpotWindow &w, int position)
{
    // The last view is pulled back to stay full: position 3 of 125 readings at 100 per window
    // gives 26 to 125, not 31 to 130. Without readings the result is 1 and 0, an empty range.
    const int end = std::min(position * w.step + w.window, w.count);
    const int start = std::clamp(end - w.window + 1, 1, std::max(end, 1));
    return {start, end};
}

int spotRowPosition(const SpotWindow &w, int r)
{
    for (int v = w.maximum; v >= 0; --v) {
        if (w.step * v + 1 <= r && r <= w.step * v + w.window + 1)
            return v;
    }
    return 0;
}

SpotReadout spotReadoutAt(const charts::SampleSeries &series, double v, double vl, double vr)
{
    SpotReadout r;
    r.value = v;
    const int n = series.count();
    if (n == 0 || double(series.ms(n - 1)) < vl || double(series.ms(0)) > vr)
        return r;
    const int first = series.firstVisible();
    const int last = series.lastVisible();
    // Row numbers are stored as whole x values.
    const int p = series.lowerBound(MsTime(std::ceil(vl)), first, last);
    const int q = series.upperBoundLast(MsTime(std::floor(vr)), first, last);
    if (p <= last && q >= first) {
        r.snapped = true;
        r.value = double(series.ms(p));
    }
    return r;
}

TemperatureAxis temperatureAxis(std::optional<double> minC, std::optional<double> maxC, bool unitC)
{
    // An empty table gives no minimum or maximum: the default span stays.
    double lo = minC ? roundEven(*minC) : 35.0;
    double hi = maxC ? roundEven(*maxC) : 43.0;
    // The limits are compared in Celsius whatever the unit, before the margin of 1 is added: 36.2
    // and 37.9 end as 34 and 44, while a maximum of 45.3 gives 46.
    if (lo > 35)
        lo = 35;
    if (hi < 43)
        hi = 43;
    hi = roundEven(hi) + 1;
    lo = roundEven(lo) - 1;
    TemperatureAxis axis;
    if (unitC) {
        axis.minimum = lo;
        axis.maximum = hi;
        axis.title = QStringLiteral("°C");
    } else {
        // Converts the finished limits, so both units span the same range: 34 and 44 become 93.2
        // and 111.2, with an increment of 1.8.
        axis.minimum = lo * 9.0 / 5.0 + 32.0;
        axis.maximum = hi * 9.0 / 5.0 + 32.0;
        axis.title = QStringLiteral("°F");
    }
    axis.increment = (axis.maximum - axis.minimum) / 10.0;
    return axis;
}

} // namespace tl::review
