/*
 * Converts between scroll positions and time windows of the sleep page and looks up the values
 * shown at a cursor. sleepWindow turns a width choice into width, step and scroll maximum, and
 * keptPosition and positionShowing use that result to go from a time back to a position. The
 * read-out functions turn a pixel or a time into a search window, and pointAt then picks one point
 * of each series for readoutsInWindow to format.
 */
#include "review/sleepview/sleepnav.h"

#include "core/routines/textnumbers.h"

#include <algorithm>
#include <cmath>

namespace tl::sleepview {

// The order is fixed by the header's constants: five minute items put "1 hour" at index 5, and 5 +
// 11 + 1 items make the 17 that zoomedIndex uses as its default count.
QStringList sleepWindowItems(const QString &strMin, const QString &strHour, const QString &strAll)
{
    QStringList items;
    for (int m : {1, 5, 10, 15, 30})
        items << QString::number(m) + QLatin1Char(' ') + strMin;
    for (int h : {1, 2, 3, 4, 5, 6, 7, 8, 12, 18, 24})
        items << QString::number(h) + QLatin1Char(' ') + strHour;
    items << strAll;
    return items;
}

std::optional<SleepWindow> sleepWindow(MsTime selStart, MsTime selEnd, const review::WindowChoice &choice)
{
    SleepWindow w;
    w.selStart = selStart;
    w.selEnd = selEnd;
    switch (choice.kind) {
    case review::WindowChoice::All:
        // A selection whose end lies before its start gives width 0, not a negative width.
        w.width = std::max<MsTime>(selEnd - selStart, 0);
        break;
    case review::WindowChoice::Minutes:
        w.width = MsTime(choice.count) * 60'000;
        break;
    case review::WindowChoice::Hours:
        w.width = MsTime(choice.count) * 3'600'000;
        break;
    case review::WindowChoice::None:
        return std::nullopt;
    }
    w.step = w.width / 6;
    w.maximum = review::scrollMaximum(selStart, selEnd, w.width, w.step);
    return w;
}

int keptPosition(const SleepWindow &w, MsTime kept)
{
    if (w.maximum <= 0)
        return 0;
    return review::bandPosition(w.selStart, w.width, w.step, w.maximum, kept);
}

int positionShowing(const SleepWindow &w, MsTime t)
{
    if (w.maximum <= 0)
        return 0;
    // Neighbouring windows overlap by five sixths, so several can hold t; searching downwards
    // finds the last. With one-hour windows and t 3 h after the start, position 18 wins, as 18
    // steps of 10 minutes begin exactly at t. A time before the selection is in no window and also
    // ends at the maximum.
    for (int v = w.maximum; v >= 0; --v)
        if (w.viewStart(v) <= t && t < w.viewEnd(v))
            return v;
    return w.maximum;
}

std::optional<int> typedPosition(const QString &text, int maximum)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    if (!ok)
        return std::nullopt;
    // "12" becomes position 11 and "0" becomes 0. The inner max keeps the upper bound from falling
    // below the lower one, which std::clamp does not allow.
    return std::clamp(n - 1, 0, std::max(maximum, 0));
}

bool acceptsPositionKey(QChar c) { return c == QChar(8) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')); }

QString positionText(int position, int maximum, const QString &separator)
{
    return QString::number(position + 1) + separator + QString::number(maximum + 1);
}

int zoomedIndex(int index, int delta, int count)
{
    const int next = index + delta;
    return next < 0 || next >= count ? index : next;
}

PointAt pointAt(const charts::SampleSeries &s, MsTime from, MsTime to)
{
    PointAt p;
    const int first = s.firstVisible(), last = s.lastVisible();
    if (s.isEmpty() || last < first || s.ms(last) < from || s.ms(first) > to)
        return p;
    const int i1 = s.lowerBound(from, first, last);
    int i2 = s.upperBoundLast(to, first, last);
    if (i1 > last || i2 < first)
        return p;
    if (i2 < i1) {
        // Nothing inside the window: the next point stands in across a short gap.
        if (s.ms(i1) - s.ms(i2) > kReadoutGapMs)
            return p;
        // i2 was the last point before the window and i1 the first after it. For points at 100 s
        // and 102 s and a window between them, the 2000 ms distance still passes and the point at
        // 102 s is used; at 103 s nothing is found.
        i2 = i1;
    }
    for (int i = i1; i <= i2; ++i) {
        p.found = true;
        p.index = i;
        p.value = s.y(i);
        p.time = s.ms(i);
        // Values of 0 or less are passed over, but if no positive one follows, the last walked is
        // still returned as found.
        if (p.value > 0)
            break;
    }
    return p;
}

SleepReadouts readoutsInWindow(const charts::SleepViewSeries &s, MsTime from, MsTime to, MsTime nominal,
                               const std::array<QString, 4> &names)
{
    static const QString dashes = QStringLiteral("--");
    SleepReadouts r;
    const PointAt body = pointAt(s.ss_bodyA, from, to);
    r.bodyFound = body.found;
    if (body.found) {
        const int state = int(std::trunc(body.value));
        // A state outside 0 to 3, such as 7, reads as names[0] with bodyFound still true; dashes
        // appear only without a point.
        r.bodyState = state < 0 || state > 3 ? 0 : state;
        r.body = names[size_t(r.bodyState)];
        r.cursorTime = body.time;
    } else {
        r.body = dashes;
        r.cursorTime = nominal;
    }
    // The other read-outs look half a second on from the nominal time.
    const MsTime a = nominal;
    const MsTime b = nominal + kReadoutReachMs;
    const PointAt spo2 = pointAt(s.ss_snuSpo2A, a, b);
    r.spo2 = spo2.found ? core::FloatOrDashes(spo2.value) : dashes;
    // The pulse rate is read at the SpO2 point's index, not searched by time, so both series must
    // get their points and gaps in step. Without an SpO2 point it shows dashes too.
    r.pr = spo2.found && spo2.index < s.ss_snuPrA.count() ? core::FloatOrDashes(s.ss_snuPrA.y(spo2.index)) : dashes;
    const PointAt resp = pointAt(s.ss_respA, a, b);
    r.resp = resp.found ? core::FloatOrDashes(resp.value) : dashes;
    const PointAt snore = pointAt(s.ss_snoreA, a, b);
    r.snore = snore.found ? core::FloatOrDashes(snore.value) : dashes;
    const PointAt rr = pointAt(s.ss_rrA, a, b);
    r.rr = rr.found ? core::FloatOrDashes(rr.value) : dashes;
    return r;
}

MsTime timeOfPixel(const charts::PlotMapper &m, int pixel) { return toMs(m.valueAt(pixel)); }

int pixelOf(const charts::PlotMapper &m, MsTime t) { return m.columnOf(fromMs(t)); }

SleepReadouts readoutsAtPixel(const charts::SleepViewSeries &s, const charts::PlotMapper &m, int pixel,
                              const std::array<QString, 4> &names)
{
    return readoutsInWindow(s, timeOfPixel(m, pixel - 1), timeOfPixel(m, pixel + 1), timeOfPixel(m, pixel), names);
}

SleepReadouts readoutsAtTime(const charts::SleepViewSeries &s, MsTime t, const std::array<QString, 4> &names)
{
    return readoutsInWindow(s, t, t + kReadoutReachMs, t, names);
}

} // namespace tl::sleepview
