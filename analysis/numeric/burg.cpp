/*
 * Fits an autoregressive model to a series, raising its order step by step from forward and
 * backward prediction errors.
 */
#include "numeric.h"

#include <cstddef>
#include <vector>

extern "C" void burg(const double *x, int n, int p, double *a, double *e)
{
    std::vector<double> prev(static_cast<size_t>(p) + 1, 0.0);
    std::vector<double> f(static_cast<size_t>(n > 0 ? n : 1), 0.0);
    std::vector<double> b(static_cast<size_t>(n > 0 ? n : 1), 0.0);

    a[0] = 1.0;
    double power = 0.0;
    for (int i = 0; i < n; ++i)
        power += x[i] * x[i] / n;
    for (int i = 1; i < n; ++i) {
        f[i] = x[i];
        b[i - 1] = x[i - 1];
    }

    for (int k = 1; k <= p; ++k) {
        double num = 0.0;
        double den = 0.0;
        for (int j = k; j < n; ++j) {
            num += f[j] * b[j - 1];
            den += f[j] * f[j] + b[j - 1] * b[j - 1];
        }
        // An all-zero series gives 0/0 here, and the NaN carries through to the power.
        a[k] = -2 * num / den;
        for (int j = 1; j < k; ++j)
            prev[j] = a[j];
        // Works from the copy because a[j] and a[k - j] each need the other's old value.
        for (int j = 1; j < k; ++j)
            a[j] = prev[j] + a[k] * prev[k - j];
        power = (1 - a[k] * a[k]) * power;
        // Runs downwards so that f[j - 1] and b[j - 2] are still the previous order's values.
        for (int j = n - 1; j > k; --j) {
            const double fOld = f[j - 1];
            f[j] = f[j] + a[k] * b[j - 1];
            b[j - 1] = b[j - 2] + a[k] * fOld;
        }
    }
    *e = power;
}
