/*
 * Pins the 429-tap table LPF_Coef from two sides. One test checks the integers themselves:
 * symmetry, sum, extremes and sign pattern. The other checks how they act as a filter, through
 * gain(), which turns the table into a frequency response. Changing a single tap breaks either the
 * symmetry or the sum.
 */
#include "numeric.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// Relies on the symmetry of the taps: around tap 214 the sine parts cancel, so the cosine sum is
// the whole response. f is in cycles per sample, up to 0.5.
double gain(double f)
{
    double s = 0;
    for (int n = 0; n < 429; ++n)
        s += LPF_Coef[n] * std::cos(2 * M_PI * f * (n - 214));
    return s / 65489.0;
}

} // namespace

TEST(LpfCoef, PinnedFigures)
{
    int64_t sum = 0;
    for (int i = 0; i < 429; ++i) {
        ASSERT_EQ(LPF_Coef[i], LPF_Coef[428 - i]) << i;
        sum += LPF_Coef[i];
    }
    EXPECT_EQ(sum, 65489);

    const int32_t first[] = {-8, -8, -9, -9};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(LPF_Coef[i], first[i]) << i;
    const int32_t centre[] = {952, 964, 976, 986, 996, 1005, 1013, 1020, 1026, 1031, 1036, 1039, 1041, 1043, 1043};
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(LPF_Coef[200 + i], centre[i]) << 200 + i;

    const int32_t *lo = std::min_element(LPF_Coef, LPF_Coef + 429);
    const int32_t *hi = std::max_element(LPF_Coef, LPF_Coef + 429);
    EXPECT_EQ(*lo, -168);
    EXPECT_EQ(*hi, 1043);
    for (int i = 0; i < 429; ++i) {
        const bool isMin = i == 127 || i == 128 || i == 300 || i == 301;
        const bool isMax = i >= 213 && i <= 215;
        EXPECT_EQ(LPF_Coef[i] == -168, isMin) << i;
        EXPECT_EQ(LPF_Coef[i] == 1043, isMax) << i;
    }

    // Sign runs on the first half, mirrored on the second; no zero taps.
    for (int i = 0; i <= 214; ++i) {
        const int want = i <= 25 ? -1 : i <= 89 ? 1 : i <= 151 ? -1 : 1;
        EXPECT_EQ(LPF_Coef[i] > 0 ? 1 : -1, want) << i;
        EXPECT_NE(LPF_Coef[i], 0) << i;
    }
}

TEST(LpfCoef, FrequencyResponse)
{
    EXPECT_DOUBLE_EQ(gain(0), 1.0);
    for (int i = 0; i <= 500; ++i)
        ASSERT_NEAR(gain(0.005 * i / 500), 1.0, 0.01) << i;
    EXPECT_NEAR(gain(0.008), 0.5, 0.001);
    for (int i = 0; i <= 20000; ++i) {
        // Steps of about 0.000024 put some 95 points in each 1/429 of frequency, so a peak can
        // hardly hide between two of them.
        const double f = 0.0125 + (0.5 - 0.0125) * i / 20000;
        ASSERT_LT(std::fabs(gain(f)), 0.0025) << f;
    }
}
