/*
 * Finds pulse and desaturation events in one pass each over parallel arrays of times and values. A
 * candidate is first confirmed by samples that hold the change past the time setting, then
 * walkExtent follows the event to its end. The length found there decides how far skip moves the
 * scan. That position is also stored as EventEnd, so for a long event EventEnd marks where the
 * scan left it, not where it really ended. An optional last pass fills the New lists from the
 * finished events.
 */
#include "review/analysis/spo2events.h"

#include "review/analysis/effectivetime.h"
#include "review/analysis/thresholds.h"

#include <cstdlib>

namespace tl::analysis {

namespace {
constexpr MsTime kPulseLongEventMs = 60'000; // a longer pulse event resumes at start + 4
constexpr MsTime kDesatLongEventMs = 48'000; // a longer desaturation resumes after its confirmation

// End time of an event's extent: the walk stopped at sample i + m, or ran to
// the series end (then the sample before the last one is used).
struct Extent {
    int64_t m;
    MsTime endTime;
};

// Starts behind the confirming sample kc. The returned m is the offset of the first sample past
// the event, so i + m - 1 is its last one. Reading T[n - 2] needs at least two samples.
template <typename Keeps> Extent walkExtent(std::span<const MsTime> T, int64_t i, int64_t kc, Keeps keeps)
{
    const int64_t n = int64_t(T.size());
    int64_t m = kc + 1;
    while (i + m <= n - 1 && keeps(i + m))
        ++m;
    if (i + m > n - 1)
        return {n - i, T[size_t(n - 2)]};
    return {m, T[size_t(i + m - 1)]};
}
} // namespace

MsTime EffectiveRecordTime(std::span<const MsTime> T, std::span<const int32_t> V, MsTime initialTime, int gapSeconds)
{
    const int64_t n = int64_t(std::min(T.size(), V.size()));
    return effectiveTime(
        T.data(), n, [&](int64_t k) { return V[size_t(k)] > 0; }, initialTime, gapSeconds);
}

int DetectPulseEvents(std::span<const MsTime> T, std::span<const int32_t> PR, int prchange, int prtime, bool fillNew,
                      EventLists &ev)
{
    const int64_t n = int64_t(std::min(T.size(), PR.size()));
    ev.reset();
    if (n < 2)
        return 0;
    const int64_t pt = nonNegative(prtime);
    const MsTime limitMs = pt * 1000;
    auto departs = [&](int64_t i, int64_t m) {
        const int32_t base = PR[size_t(i)];
        const int32_t v = PR[size_t(m)];
        return base != 0 && v != 0 && std::llabs(int64_t(v) - base) >= prchange;
    };

    int count = 0;
    int64_t skip = 0;
    for (int64_t j = 0; j < n; ++j) {
        const int64_t i = j + skip;
        // Attempt A reads up to sample i + pt + 1. With prtime 8, nine samples must follow the
        // start, so a run of nine in all is too short.
        if (i + pt + 1 >= n)
            break;

        int64_t kc = 0;
        for (int64_t k = 1; k <= pt + 1; ++k) {
            if (!departs(i, i + k))
                break;
            if (T[size_t(i + k)] - T[size_t(i)] > limitMs) {
                kc = k;
                break;
            }
        }
        // Attempt B reads one sample further and measures from i + 1. For 70, 73 and nine times 76
        // with prchange 6 and prtime 8 at 1 s steps, A stops at the 73, while B confirms at k =
        // 10, 9 s after it. If p1 equals p0, the next candidate has the same base and attempt A
        // can time it.
        if (kc == 0 && i + pt + 2 < n) {
            const int32_t p0 = PR[size_t(i)], p1 = PR[size_t(i + 1)], p2 = PR[size_t(i + 2)];
            if (p0 > 0 && p1 > 0 && p2 > 0 && p1 != p0 && std::llabs(int64_t(p2) - p0) >= prchange) {
                for (int64_t k = 2; k <= pt + 2; ++k) {
                    if (!departs(i, i + k))
                        break;
                    if (T[size_t(i + k)] - T[size_t(i + 1)] > limitMs) {
                        kc = k;
                        break;
                    }
                }
            }
        }
        if (kc == 0)
            continue;

        count = ev.add(int32_t(i));
        const Extent ext = walkExtent(T, i, kc, [&](int64_t p) { return departs(i, p); });
        // The loop's ++j adds one more, so a short event resumes at the first sample that no
        // longer departs.
        if (ext.endTime - T[size_t(i)] <= kPulseLongEventMs)
            skip += ext.m - 1;
        else
            skip += 3;
        if (j + skip > n - 1)
            skip = n - 1 - j;
        ev.EventEnd[size_t(count)] = int32_t(j + skip);
    }

    if (fillNew) {
        for (int e = 1; e <= count; ++e) {
            const int64_t s = ev.EventStart[size_t(e)];
            for (int64_t m = s + 1; m <= ev.EventEnd[size_t(e)]; ++m) {
                if (PR[size_t(m)] > 0 && std::llabs(int64_t(PR[size_t(m)]) - PR[size_t(s)]) >= prchange) {
                    ev.EventStartNew[size_t(e)] = int32_t(m);
                    break;
                }
            }
        }
    }
    return count;
}

int DetectDesatEvents(std::span<const MsTime> T, std::span<const int32_t> SpO2, int spo2drop, int spo2time,
                      bool fillNew, EventLists &ev)
{
    const int64_t n = int64_t(std::min(T.size(), SpO2.size()));
    ev.reset();
    if (n < 2)
        return 0;
    const int64_t st = nonNegative(spo2time);
    const MsTime limitMs = st * 1000;
    auto at = [&](int64_t k) { return int64_t(SpO2[size_t(k)]); };

    int count = 0;
    int64_t skip = 0;
    for (int64_t j = 0; j < n; ++j) {
        const int64_t i = j + skip;
        if (i + st + 1 >= n)
            break;
        const int64_t start = at(i);
        if (start <= 0)
            continue;
        const int64_t level = start - spo2drop;

        int64_t kd = 0;
        // First step: find the sample that reaches level, with those on the way strictly below the
        // start value. Time ends this search only from the fourth sample on: at 4 s a sample and
        // spo2time 10, sample 3 at 12 s doesn't end it yet.
        for (int64_t k = 1; k <= st + 1; ++k) {
            const int64_t v = at(i + k);
            if (v <= 0 || v >= start)
                break;
            if (v <= level) {
                kd = k;
                break;
            }
            if (k >= 4 && T[size_t(i + k)] - T[size_t(i)] > limitMs)
                break;
        }
        if (kd == 0)
            continue;

        int64_t kc = 0;
        // Second step: the value must hold at or below level. Time still counts from the start
        // sample, so the fall is included: 98, 97, 96, 95, then 94 with a drop of 4 gives kd = 4,
        // and at 1 s steps k = 11 is the first past 10 s.
        for (int64_t k = kd; k <= st + 1; ++k) {
            const int64_t v = at(i + k);
            if (v > level || v == 0)
                break;
            if (T[size_t(i + k)] - T[size_t(i)] > limitMs) {
                kc = k;
                break;
            }
        }
        if (kc == 0)
            continue;

        count = ev.add(int32_t(i));
        const Extent ext = walkExtent(T, i, kc, [&](int64_t p) { return at(p) <= level && at(p) != 0; });
        // A long event ends at its confirming sample, and the scan goes on behind it with the low
        // value as start value. A steady low level then raises no further event, because the first
        // step needs a fall.
        if (ext.endTime - T[size_t(i)] <= kDesatLongEventMs)
            skip += ext.m - 1;
        else
            skip += kc;
        if (j + skip > n - 1)
            skip = n - 1 - j;
        ev.EventEnd[size_t(count)] = int32_t(j + skip);
    }

    if (fillNew) {
        // The last sample at or below the drop level of event e, walking on
        // from `from` and never reaching `to`.
        auto walkEnd = [&](int e, int64_t from, int64_t to) {
            const int64_t level = at(ev.EventStart[size_t(e)]) - spo2drop;
            // Stays 0 when the sample at `from` is already off the level, so there is nothing to
            // add to EventEnd.
            int64_t last = 0;
            for (int64_t m = from; m < to; ++m) {
                if (!(at(m) > 0 && at(m) <= level))
                    break;
                last = m;
            }
            return int32_t(last);
        };
        for (int e = 1; e <= count; ++e) {
            const int64_t s = ev.EventStart[size_t(e)];
            const int64_t level = at(s) - spo2drop;
            for (int64_t m = s + 1; m <= ev.EventEnd[size_t(e)]; ++m) {
                if (at(m) > 0 && at(m) <= level) {
                    ev.EventStartNew[size_t(e)] = int32_t(m);
                    break;
                }
            }
            // The bound for an event is the start of the next one, so each round completes event e
            // - 1. With starts 0 and 60 and a first EventEnd of 11, the walk covers 12 to 59.
            if (e >= 2 && ev.EventEnd[size_t(e - 1)] + 1 < ev.EventStart[size_t(e)])
                ev.EventEndNew[size_t(e - 1)] =
                    walkEnd(e - 1, ev.EventEnd[size_t(e - 1)] + 1, ev.EventStart[size_t(e)]);
            if (e == count)
                ev.EventEndNew[size_t(e)] = walkEnd(e, int64_t(ev.EventEnd[size_t(e)]) + 1, n);
        }
    }
    return count;
}

} // namespace tl::analysis
