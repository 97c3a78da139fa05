#include "numeric.h"

#include <cstddef>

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
