#pragma once

#include "review/analysis/thresholds.h"
#include "tl/datetime.h"

#include <cstdint>

namespace tl::analysis {

// The analysed-time rule of EffectiveRecordTime over n samples at times T,
// with `valid(k)` telling whether sample k holds a reading; shared by the
// integer runs and the chart series so neither needs a converted copy.
template <typename Valid>
MsTime effectiveTime(const MsTime *T, int64_t n, Valid valid, MsTime initialTime, int gapSeconds)
{
    const MsTime gapMs = nonNegative(gapSeconds) * 1000;
    MsTime result = initialTime;

    // Steps after a valid sample: a jump between two readings, or the step
    // into a stretch without readings.
    for (int64_t k = 0; k + 1 < n; ++k) {
        const MsTime d = T[k + 1] - T[k];
        if (d <= 0 || !valid(k))
            continue;
        if (!valid(k + 1) || d >= gapMs)
            result -= d;
    }

    // Stretches without readings; a leading one lasts until the first reading.
    int64_t s = 0;
    while (s < n) {
        if (valid(s)) {
            ++s;
            continue;
        }
        int64_t q = s;
        while (q + 1 < n && !valid(q + 1))
            ++q;
        MsTime endTime = T[q];
        if (s == 0)
            endTime = q + 1 < n ? T[q + 1] : T[n - 1];
        const MsTime d = endTime - T[s];
        if (d >= 1000)
            result -= d;
        s = q + 1;
    }
    return result;
}

} // namespace tl::analysis
