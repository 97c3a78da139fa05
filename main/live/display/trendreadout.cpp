/*
 * Finds the points between two times and reads out the first with a value above 0. The searches
 * from either end rely on times that ascend.
 */
#include "live/display/trendreadout.h"

namespace tl::live {
namespace {

QString valueText(double v) { return v > 0 ? QString::number(v) : QStringLiteral("--"); }

} // namespace

TrendReadout ShowTrendReadout(const charts::SampleSeries &first, const charts::SampleSeries *second, TDateTime before,
                              TDateTime at, TDateTime after)
{
    TrendReadout r;
    r.time = at;
    // The trend series hold the points of the page the chart shows.
    const int lo = 0;
    const int hi = first.count() - 1;
    if (first.isEmpty() || hi < lo || first.x(hi) < before || first.x(lo) > after)
        return r;
    int i1 = -1;
    for (int i = lo; i <= hi && i1 < 0; ++i) {
        if (first.x(i) >= before)
            i1 = i;
    }
    int i2 = -1;
    for (int i = hi; i >= lo && i2 < 0; --i) {
        if (first.x(i) <= after)
            i2 = i;
    }
    if (i1 < 0 || i2 < 0)
        return r;
    constexpr double kTwoSeconds = 2.0 / 86400;
    // With points at 2 s and 3 s and a cursor range of 2.2 to 2.6 s, i1 is the later point and i2
    // the earlier; one second apart, so the later is read.
    if (i2 < i1 && first.x(i1) - first.x(i2) < kTwoSeconds)
        i2 = i1;
    for (int i = i1; i <= i2; ++i) {
        const double a = first.isNull(i) ? 0 : first.y(i);
        const double b = second && i < second->count() && !second->isNull(i) ? second->y(i) : 0;
        r.first = valueText(a);
        r.second = second ? valueText(b) : QStringLiteral("--");
        r.time = first.x(i);
        // If no point has a value above 0, the last one's time stays with "--" for both.
        if (a > 0 || b > 0)
            return r;
    }
    return r;
}

} // namespace tl::live
