#include "numeric.h"
#include "numeric_internal.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

static_assert(offsetof(Spline3Data, x) == 0);
static_assert(offsetof(Spline3Data, y) == 7204);
static_assert(offsetof(Spline3Data, n) == 14408);
static_assert(offsetof(Spline3Data, dy0) == 14412);
static_assert(offsetof(Spline3Data, dyn) == 14416);
static_assert(offsetof(Spline3Data, reserved1) == 14420);
static_assert(offsetof(Spline3Data, reserved2) == 21624);
static_assert(offsetof(Spline3Data, s1) == 28828);
static_assert(offsetof(Spline3Data, s2) == 36028);
static_assert(offsetof(Spline3Data, s3) == 43228);
static_assert(offsetof(Spline3Data, s4) == 50428);
static_assert(sizeof(Spline3Data) == 57628);

extern "C" int Spline3(Spline3Data *d)
{
    const uint32_t n = d->n;
    if (n < 3 || n > kSplineKnots)
        return 0;

    // Clamped cubic spline in single precision, solved for the second
    // derivatives M by the usual tridiagonal sweep.
    float h[kSplineKnots], slope[kSplineKnots], lambda[kSplineKnots], mu[kSplineKnots];
    float g[kSplineKnots], beta[kSplineKnots], z[kSplineKnots], m[kSplineKnots];
    const float *x = d->x;
    const float *y = d->y;

    for (uint32_t k = 0; k + 1 < n; ++k) {
        h[k] = x[k + 1] - x[k];
        slope[k] = (y[k + 1] - y[k]) / h[k];
    }
    for (uint32_t k = 1; k + 1 < n; ++k) {
        lambda[k] = h[k - 1] / (h[k] + h[k - 1]);
        mu[k] = h[k] / (h[k] + h[k - 1]);
        g[k] = 6 * (slope[k] - slope[k - 1]) / (h[k] + h[k - 1]);
    }
    lambda[n - 1] = 1;
    mu[0] = 1;
    mu[n - 1] = 0; // the last row has no right neighbour
    g[0] = 6 * (slope[0] - d->dy0) / h[0];
    g[n - 1] = 6 * (d->dyn - slope[n - 2]) / h[n - 2];

    beta[0] = mu[0] / 2;
    z[0] = g[0] / 2;
    for (uint32_t k = 1; k < n; ++k) {
        const float pivot = 2 - beta[k - 1] * lambda[k];
        beta[k] = mu[k] / pivot;
        z[k] = (g[k] - z[k - 1] * lambda[k]) / pivot;
    }
    m[n - 1] = z[n - 1];
    for (uint32_t k = n - 1; k-- > 0;)
        m[k] = z[k] - beta[k] * m[k + 1];

    for (uint32_t k = 0; k + 1 < n; ++k) {
        d->s1[k] = m[k] / (6 * h[k]);
        d->s2[k] = (y[k] - m[k] * h[k] * h[k] / 6) / h[k];
        d->s3[k] = m[k + 1] / (6 * h[k]);
        d->s4[k] = (y[k + 1] - m[k + 1] * h[k] * h[k] / 6) / h[k];
    }
    return 1;
}

namespace tl::numeric {

namespace {

// One interval's values, out[i] for t = t0 + i, eight at once: each lane
// does what evaluateSpline() does for its t, in the same order, in single
// precision and without fused multiply-adds, so the values are the same.
// Built a second time for AVX2 where the processor has it (not under the
// thread sanitizer, whose runtime is not up when the clone is chosen).
#if defined(__SANITIZE_THREAD__)
#define TL_SPLINE_CLONES
#else
#define TL_SPLINE_CLONES __attribute__((target_clones("avx2", "default")))
#endif
TL_SPLINE_CLONES void intervalValues(const float *c, int t0, int count, float *out)
{
    using V8 = float __attribute__((vector_size(32)));
    using I8 = int32_t __attribute__((vector_size(32)));
    const float x0 = c[0], x1 = c[1], s1 = c[2], s2 = c[3], s3 = c[4], s4 = c[5];
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const int t = t0 + i;
        const I8 ts = {t, t + 1, t + 2, t + 3, t + 4, t + 5, t + 6, t + 7};
        const V8 tf = __builtin_convertvector(ts, V8);
        const V8 a = x1 - tf;
        const V8 b = tf - x0;
        const V8 v = s1 * (a * a * a) + s2 * a + s3 * (b * b * b) + s4 * b;
        std::memcpy(out + i, &v, sizeof v);
    }
    for (; i < count; ++i) {
        const float tf = static_cast<float>(t0 + i);
        const float a = x1 - tf;
        const float b = tf - x0;
        out[i] = s1 * (a * a * a) + s2 * a + s3 * (b * b * b) + s4 * b;
    }
}

} // namespace

void appendSplineValues(const Spline3Data &d, std::vector<float> &out)
{
    // Below 2^24 every whole number is a float: float(t) < x1 holds exactly
    // for t < ceil(x1).
    constexpr float kExact = 16777216.0f;
    const int n = static_cast<int>(d.n);
    for (int k = 0; k + 1 < n; ++k) {
        const float x0 = d.x[k];
        const float x1 = d.x[k + 1];
        const int t0 = static_cast<int>(x0);
        int count = 0;
        if (x0 > -kExact && x0 < kExact && x1 > -kExact && x1 < kExact) {
            count = std::max(0, static_cast<int>(std::ceil(x1)) - t0);
        } else {
            for (int t = t0; static_cast<float>(t) < x1; ++t)
                ++count;
        }
        if (count == 0)
            continue;
        const float c[6] = {x0, x1, d.s1[k], d.s2[k], d.s3[k], d.s4[k]};
        const size_t at = out.size();
        out.resize(at + static_cast<size_t>(count));
        intervalValues(c, t0, count, out.data() + at);
    }
    out.push_back(d.y[n - 1]);
}

} // namespace tl::numeric
