/*
 * Prepares interval lists for spline interpolation in two independent steps. cleanIntervals splits
 * or merges values that lie outside a band around a reference, and buildKnots turns a list into
 * knots whose position is the running sum of the intervals and whose height is the interval
 * itself. Both return false when the list cannot be used.
 */
#include "numeric_internal.h"

namespace tl::numeric {

bool cleanIntervals(const int32_t *w, int n, int r, std::vector<float> &out)
{
    const int64_t lo = (4 * static_cast<int64_t>(r)) / 5;
    const int64_t hi = (6 * static_cast<int64_t>(r)) / 5;
    const size_t limit = static_cast<size_t>((3 * static_cast<int64_t>(n)) / 2);
    int64_t acc = 0;
    int64_t last = r;

    out.clear();
    out.reserve(2 * static_cast<size_t>(n > 0 ? n : 0));
    // The limit also ends the splitting loop when "last" cannot shrink the
    // accumulator.
    auto append = [&](int64_t value) {
        out.push_back(static_cast<float>(value));
        return out.size() < limit;
    };

    for (int i = 0; i < n; ++i) {
        const int64_t v = w[i];
        if (v < lo || v > hi) {
            acc += v;
            // With r = 1000 and last = 1000, an input of 2500 gives 1000 and 1000 and leaves 500
            // in acc, below lo = 800, for later inputs.
            while (acc >= lo) {
                if (acc < last) {
                    const int64_t piece = acc;
                    acc = 0;
                    if (!append(piece))
                        return false;
                } else {
                    acc -= last;
                    if (!append(last))
                        return false;
                }
            }
        } else if (acc < 1) {
            last = v;
            acc = 0;
            if (!append(v))
                return false;
        } else if (v + acc < lo || v + acc > hi) {
            last = v;
            if (!append(v))
                return false;
        } else {
            last = v + acc;
            acc = 0;
            if (!append(last))
                return false;
        }
        if (out.size() >= limit)
            return false;
    }
    return true;
}

bool buildKnots(const std::vector<float> &c, Spline3Data &d)
{
    const size_t m = c.size();
    if (m < 5 || m - 2 > kSplineKnots)
        return false;
    // The first and last intervals are no knots; they only feed the end slopes.
    const size_t knots = m - 2;
    int64_t x = 0;
    d.x[0] = 0.0f;
    d.y[0] = c[1];
    for (size_t k = 1; k < knots; ++k) {
        // Summing in integers keeps rounding errors from building up. For c = {800, 1000, 900,
        // 1100, 1000} the knots lie at 0, 900 and 2000.
        x += static_cast<int64_t>(c[k + 1]);
        d.x[k] = static_cast<float>(x);
        d.y[k] = c[k + 1];
    }
    d.n = static_cast<uint32_t>(knots);
    d.dy0 = (c[1] - c[0]) / c[1];
    d.dyn = (c[m - 2] - c[m - 1]) / c[m - 1];
    return true;
}

} // namespace tl::numeric
