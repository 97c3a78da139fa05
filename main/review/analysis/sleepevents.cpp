#include "review/analysis/sleepevents.h"

#include "review/analysis/thresholds.h"

#include <algorithm>
#include <cmath>

namespace tl::analysis {

namespace {

// The examined points and the bounded look-ahead, in 64-bit arithmetic so no
// setting can index outside the series.
struct Scan {
    int64_t begin; // first point examined
    int64_t end;   // one past the last point examined
    int64_t lookAhead;
    MsTime durationMs;
};

Scan makeScan(const SampleSeries &s, int first, int count, int respdur)
{
    Scan scan;
    scan.begin = std::clamp<int64_t>(first, 0, s.count());
    scan.end = std::clamp<int64_t>(int64_t(first) + std::max(count, 0), scan.begin, s.count());
    scan.lookAhead = nonNegative(respdur) * 25 + 3;
    scan.durationMs = nonNegative(respdur) * 1000;
    return scan;
}

bool inBand(double y, int band)
{
    return std::fabs(y - RespBaseline) <= band;
}

// Apnea and hypopnea share the walk; `blocked(p)` is true for points the
// event may not contain (inside an apnea, for hypopneas).
template <typename Blocked, typename Moved>
int detectBandEvents(const SampleSeries &s, const Scan &scan, int band, EventLists &ev, Blocked blocked, Moved moved)
{
    ev.reset(scan.end - scan.begin + 1);
    int count = 0;
    int64_t skip = 0;
    for (int64_t j = 0; j < scan.end - scan.begin; ++j) {
        const int64_t g = scan.begin + j + skip;
        if (g + 1 >= scan.end)
            break;
        const double yg = s.y(int(g));
        if (blocked(g, true) || yg == 0 || !inBand(yg, band))
            continue;
        int64_t kc = 0;
        for (int64_t k = 1; k <= scan.lookAhead; ++k) {
            const int64_t p = g + k;
            if (p >= scan.end || s.y(int(p)) == 0)
                break;
            if (s.ms(int(p)) - s.ms(int(g)) > scan.durationMs) {
                kc = k;
                break;
            }
            if (blocked(p, false) || !inBand(s.y(int(p)), band))
                break;
        }
        if (kc == 0)
            continue;
        ++count;
        ev.EventStart[size_t(count)] = int32_t(g);
        int64_t m = kc + 1;
        while (g + m < scan.end && s.y(int(g + m)) != 0 && inBand(s.y(int(g + m)), band) && !blocked(g + m, false))
            ++m;
        if (g + m < scan.end)
            moved(g + m);
        skip += m - 1;
        ev.EventEnd[size_t(count)] = int32_t(g + m - 1);
    }
    ev.count = count;
    return count;
}

} // namespace

int DetectSnoreEvents(const SampleSeries &s, int first, int count, int snoreThreshold, int respdur, EventLists &ev)
{
    const Scan scan = makeScan(s, first, count, respdur);
    ev.reset(scan.end - scan.begin + 1);
    int events = 0;
    int64_t skip = 0;
    for (int64_t j = 0; j < scan.end - scan.begin; ++j) {
        const int64_t g = scan.begin + j + skip;
        if (g + 1 >= scan.end)
            break;
        const double yg = s.y(int(g));
        if (!(yg >= snoreThreshold && yg != 0))
            continue;
        int64_t h = 0;
        for (int64_t k = 1; k <= scan.lookAhead; ++k) {
            const int64_t p = g + k;
            if (p >= scan.end || s.y(int(p)) == 0)
                break;
            if (s.ms(int(p)) - s.ms(int(g)) > scan.durationMs) {
                h = k;
                break;
            }
        }
        if (h == 0)
            continue;
        ++events;
        ev.EventStart[size_t(events)] = int32_t(g);
        skip += h;
        ev.EventEnd[size_t(events)] = int32_t(std::min(g + h, scan.end - 1));
    }
    ev.count = events;
    return events;
}

int DetectApneaEvents(const SampleSeries &resp, int first, int count, int apnea, int respdur, EventLists &ev)
{
    const Scan scan = makeScan(resp, first, count, respdur);
    return detectBandEvents(resp, scan, apnea, ev, [](int64_t, bool) { return false; }, [](int64_t) {});
}

int DetectHypopneaEvents(const SampleSeries &resp, int first, int count, int hypopnea, int respdur,
                         const EventLists &apneas, EventLists &ev)
{
    const Scan scan = makeScan(resp, first, count, respdur);
    // The apnea events lie in order and apart, and the points asked about
    // only move forward: a cursor keeps the whole night one pass.
    int cursor = 1;
    auto firstEndingAtOrAfter = [&](int64_t p) {
        int c = cursor;
        while (c <= apneas.count && apneas.EventEnd[size_t(c)] < p)
            ++c;
        return c;
    };
    auto inside = [&](int64_t p, bool moveCursor) {
        const int c = firstEndingAtOrAfter(p);
        if (moveCursor)
            cursor = c;
        return c <= apneas.count && apneas.EventStart[size_t(c)] <= p;
    };
    return detectBandEvents(
        resp, scan, hypopnea, ev, inside, [&](int64_t p) { cursor = firstEndingAtOrAfter(p); });
}

WindowExtremes EventWindowExtremes(const SampleSeries &spo2, const SampleSeries &pr, MsTime start, MsTime end)
{
    WindowExtremes w;
    MsTime S = start, E = end;
    if (S > E || spo2.isEmpty() || spo2.ms(0) > E || spo2.ms(spo2.count() - 1) < S)
        return w;
    S = std::max(S, spo2.ms(0));
    E = std::min(E, spo2.ms(spo2.count() - 1));
    const int lo = spo2.firstVisible();
    const int hi = spo2.lastVisible();
    if (hi < lo)
        return w;
    int iS = spo2.lowerBound(S, lo, hi);
    int iE = spo2.upperBoundLast(E, lo, hi);
    if (iS > hi || iE < lo)
        return w;
    if (iE < iS) {
        if (spo2.ms(iS) - spo2.ms(iE) > 2000)
            return w;
        iE = iS;
    }
    auto prAt = [&](int i) { return i < pr.count() ? pr.yInt(i) : 0; };
    while (iS <= iE && !(spo2.yInt(iS) > 0 || prAt(iS) > 0))
        ++iS;
    if (iS > iE)
        return w;
    for (int i = iS; i <= iE; ++i) {
        const int v = spo2.yInt(i);
        const int p = prAt(i);
        if (v > 0 && (w.minSpo2 == 0 || v < w.minSpo2))
            w.minSpo2 = v;
        if (p > 0 && (w.minPr == 0 || p < w.minPr))
            w.minPr = p;
        w.maxPr = std::max(w.maxPr, p);
    }
    return w;
}

} // namespace tl::analysis
