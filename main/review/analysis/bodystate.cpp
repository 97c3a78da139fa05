/*
 * Finds the body state, 0 to 3, for a time from the visible points in the 500 ms that follow it; 0
 * is also the answer when no point applies.
 */
#include "review/analysis/sampleseries.h"

namespace tl::analysis {

int bodyStateAt(const SampleSeries &body, MsTime t)
{
    const int first = body.firstVisible();
    const int last = body.lastVisible();
    if (body.isEmpty() || last < first)
        return 0;
    const MsTime windowStart = t;
    const MsTime windowEnd = t + 500;
    if (body.ms(body.count() - 1) < windowStart || body.ms(0) > windowEnd)
        return 0;
    const int i1 = body.lowerBound(windowStart, first, last);
    int i2 = body.upperBoundLast(windowEnd, first, last);
    if (i1 > last || i2 < first)
        return 0;
    // With points at 10,000 and 11,000 ms and t = 10,200, i2 is the earlier point and i1 the
    // later.
    if (i2 < i1) {
        // No point inside: the next one counts when the gap is at most 2 s.
        if (body.ms(i1) - body.ms(i2) > 2000)
            return 0;
        i2 = i1;
    }
    int state = 0;
    for (int i = i1; i <= i2; ++i) {
        state = body.yInt(i);
        // A value such as 5 becomes 0 and, being positive, still ends the search.
        if (state < 0 || state > 3)
            state = 0;
        if (body.y(i) > 0)
            break;
    }
    return state;
}

} // namespace tl::analysis
