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

bool inBand(double y, int band) { return std::fabs(y - RespBaseline) <= band; }

// Whether points lie inside one of the apnea events. The events lie in
// order and apart, and each cursor is only asked about points that move
// forward, so a whole night is one pass.
class ApneaCursor
{
public:
    explicit ApneaCursor(const EventLists *apneas) : m_a(apneas) { }
    bool inside(int64_t p)
    {
        if (!m_a)
            return false;
        while (m_c <= m_a->count && m_a->EventEnd[size_t(m_c)] < p)
            ++m_c;
        return m_c <= m_a->count && m_a->EventStart[size_t(m_c)] <= p;
    }

private:
    const EventLists *m_a;
    int m_c = 1;
};

// The candidate walk shared by the three detectors. A candidate g is
// confirmed by the first point more than respdur after it (within the
// look-ahead, in range and not a gap) when every point between them is
// `good`. Two pointers that only move forward find that point and the first
// point that is not good, so a candidate costs O(1) amortised even when
// every one of them almost makes it.
//   startOk(g): the candidate itself qualifies;
//   good(p): a point may lie inside the event (gives the extent as well);
//   extendEvent: false for snore, whose event ends at its confirming point.
template <typename StartOk, typename Good, typename ExtentGood>
int walkCandidates(const SampleSeries &s, const Scan &scan, EventLists &ev, StartOk startOk, Good good,
                   ExtentGood extentGood, bool extendEvent)
{
    ev.reset();
    const MsTime *x = s.times().data();
    const double *y = s.values().data();
    int64_t timePtr = scan.begin; // first point more than respdur after g (or a bound of it)
    int64_t badPtr = scan.begin;  // first point after g that is not good (or a bound of it)
    int64_t skip = 0;
    for (int64_t j = 0; j < scan.end - scan.begin; ++j) {
        const int64_t g = scan.begin + j + skip;
        if (g + 1 >= scan.end)
            break;
        if (!startOk(g))
            continue;
        const int64_t limit = std::min(g + scan.lookAhead, scan.end - 1);
        timePtr = std::max(timePtr, g + 1);
        while (timePtr <= limit && x[timePtr] - x[g] <= scan.durationMs)
            ++timePtr;
        if (timePtr > limit || y[timePtr] == 0)
            continue; // ran out of look-ahead or range, or the confirming point is a gap
        badPtr = std::max(badPtr, g + 1);
        while (badPtr < timePtr && good(badPtr))
            ++badPtr;
        if (badPtr < timePtr)
            continue; // a point before the confirmation broke it
        const int64_t kc = timePtr - g;
        const int count = ev.add(int32_t(g));
        int64_t m = kc;
        if (extendEvent) {
            m = kc + 1;
            while (g + m < scan.end && extentGood(g + m))
                ++m;
            ev.EventEnd[size_t(count)] = int32_t(g + m - 1);
            skip += m - 1;
        } else {
            ev.EventEnd[size_t(count)] = int32_t(std::min(g + kc, scan.end - 1));
            skip += kc;
        }
    }
    return ev.count;
}

} // namespace

int DetectSnoreEvents(const SampleSeries &s, int first, int count, int snoreThreshold, int respdur, EventLists &ev)
{
    const Scan scan = makeScan(s, first, count, respdur);
    const double *y = s.values().data();
    // Only the start needs the threshold; the points after it only have to be present.
    auto present = [&](int64_t p) { return y[p] != 0; };
    return walkCandidates(
        s, scan, ev, [&](int64_t g) { return y[g] >= snoreThreshold && y[g] != 0; }, present, present, false);
}

int DetectApneaEvents(const SampleSeries &resp, int first, int count, int apnea, int respdur, EventLists &ev)
{
    const Scan scan = makeScan(resp, first, count, respdur);
    const double *y = resp.values().data();
    auto good = [&](int64_t p) { return y[p] != 0 && inBand(y[p], apnea); };
    return walkCandidates(resp, scan, ev, good, good, good, true);
}

int DetectHypopneaEvents(const SampleSeries &resp, int first, int count, int hypopnea, int respdur,
                         const EventLists &apneas, EventLists &ev)
{
    const Scan scan = makeScan(resp, first, count, respdur);
    const double *y = resp.values().data();
    // One cursor per sequence of questions, each moving forward on its own.
    ApneaCursor candidates(&apneas), confirmations(&apneas), extents(&apneas);
    return walkCandidates(
        resp, scan, ev, [&](int64_t g) { return !candidates.inside(g) && y[g] != 0 && inBand(y[g], hypopnea); },
        [&](int64_t p) { return y[p] != 0 && inBand(y[p], hypopnea) && !confirmations.inside(p); },
        [&](int64_t p) { return y[p] != 0 && inBand(y[p], hypopnea) && !extents.inside(p); }, true);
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
