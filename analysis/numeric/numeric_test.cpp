/*
 * Holds the numeric routines to references worked out independently: a direct DFT, a
 * double-precision spline, a plain convolution, closed formulas and hand-made tables. The routines
 * that do several values at once or skip work are compared exactly with their plain counterparts
 * instead, since they promise equal results and not just close ones. Random inputs come from fixed
 * seeds, so a failure can be repeated. Each test builds its own data and rings, so the order of
 * the tests does not matter.
 */
#include "numeric_internal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

using namespace tl::numeric;

namespace {

// The braces evaluate left to right, so the real part is drawn before the imaginary one and a seed
// gives the same signal on each run.
std::vector<complex> randomSignal(int n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    std::vector<complex> v(static_cast<size_t>(n));
    for (auto &c : v)
        c = {dist(gen), dist(gen)};
    return v;
}

// Sums the definition directly, with a negative exponent and no scaling, which is the convention
// fft() is held to. Long double keeps its own rounding well below the tolerance where that type is
// wider than double.
std::vector<complex> naiveDft(const std::vector<complex> &x)
{
    const size_t n = x.size();
    std::vector<complex> out(n, complex{0, 0});
    for (size_t k = 0; k < n; ++k) {
        long double re = 0, im = 0;
        for (size_t t = 0; t < n; ++t) {
            // The exponential repeats every n steps, so k * t is reduced first and the angle stays
            // within one turn: for n = 8, k = 5, t = 7 the product 35 becomes 3. Large angles
            // would cost precision.
            const long double ang =
                -2.0L * 3.14159265358979323846264338327950288L * static_cast<long double>((k * t) % n) / n;
            re += x[t].real * std::cos(ang) - x[t].imag * std::sin(ang);
            im += x[t].real * std::sin(ang) + x[t].imag * std::cos(ang);
        }
        out[k] = {static_cast<double>(re), static_cast<double>(im)};
    }
    return out;
}

} // namespace

TEST(Complex, ArithmeticAndSquaredMagnitude)
{
    complex r;
    c_mul({1, 2}, {3, -4}, &r);
    EXPECT_DOUBLE_EQ(r.real, 11);
    EXPECT_DOUBLE_EQ(r.imag, 2);
    // Undoes the product above: (1 + 2i)(3 - 4i) = 11 + 2i, so dividing by 3 - 4i must return 1 +
    // 2i.
    c_div({11, 2}, {3, -4}, &r);
    EXPECT_DOUBLE_EQ(r.real, 1);
    EXPECT_DOUBLE_EQ(r.imag, 2);
    c_plus({1, 2}, {3, 4}, &r);
    EXPECT_EQ(r.real, 4);
    c_sub({1, 2}, {3, 5}, &r);
    EXPECT_EQ(r.imag, -3);

    const complex v[2] = {{3, 4}, {1, -1}};
    double mag[2];
    c_abs(v, mag, 2);
    EXPECT_EQ(mag[0], 25.0); // squared, not 5
    EXPECT_EQ(mag[1], 2.0);

    complex conj[2];
    conjugate_complex(2, v, conj);
    EXPECT_EQ(conj[0].imag, -4);
    EXPECT_EQ(conj[1].imag, 1);
}

TEST(Complex, TwiddleFlagLeavesImaginaryPartAloneOutsideZeroAndOne)
{
    // The 7 is a marker. Flag 2 must write just the real part, cos(2 pi / 8), and leave it
    // standing; flag 0 then replaces it with -sin(2 pi / 8).
    complex w{0, 7};
    Wn_i(8, 1, &w, 2);
    EXPECT_NEAR(w.real, std::sqrt(0.5), 1e-15);
    EXPECT_EQ(w.imag, 7);
    Wn_i(8, 1, &w, 0);
    EXPECT_NEAR(w.imag, -std::sqrt(0.5), 1e-15);
}

// The parameter is the transform size, which also seeds the input signal.
class FftSizes : public ::testing::TestWithParam<int>
{
};

TEST_P(FftSizes, MatchesNaiveDftAndRoundTrips)
{
    const int n = GetParam();
    const auto input = randomSignal(n, static_cast<unsigned>(n));
    auto x = input;
    fft(n, x.data());
    const auto ref = naiveDft(input);
    // Rounding error grows with the size and the number of stages, so the bound does too: about
    // 2.1e-12 for n = 2 and 1.0e-8 for n = 1024.
    const double tol = 1e-12 * n * std::log2(n) + 1e-13;
    for (int k = 0; k < n; ++k) {
        ASSERT_NEAR(x[k].real, ref[k].real, tol) << "bin " << k;
        ASSERT_NEAR(x[k].imag, ref[k].imag, tol) << "bin " << k;
    }
    // The result is compared with the input unscaled, so ifft() has to include the division by n.
    ifft(n, x.data());
    for (int k = 0; k < n; ++k) {
        ASSERT_NEAR(x[k].real, input[k].real, 1e-13);
        ASSERT_NEAR(x[k].imag, input[k].imag, 1e-13);
    }
}

INSTANTIATE_TEST_SUITE_P(Numeric, FftSizes, ::testing::Values(2, 4, 8, 64, 1024));

TEST(Fft, ImpulseGivesAllOnes)
{
    // Exact comparison is justified here: the single 1 is only ever combined with zeros, so no
    // stage rounds. A negative zero in the imaginary part also passes.
    std::vector<complex> x(4096, complex{0, 0});
    x[0] = {1, 0};
    fft(4096, x.data());
    for (const auto &c : x) {
        ASSERT_EQ(c.real, 1.0);
        ASSERT_EQ(c.imag, 0.0);
    }
}

// One interval list with the answer expected from each variant; the name is printed when a check
// fails.
struct AvgRrCase {
    const char *name;
    std::vector<int32_t> v;
    int fs;
    int resp;
    int hrv;
};

TEST(CalculateAvgRr, BothVariants)
{
    // The rates in the names are 60 * fs / interval: 60 * 200 / 40 = 300 and 60 * 196 / 42 = 280.
    // Both are above 270, so Hrv answers 270 for each, while Resp rejects the first and returns
    // the interval 42 for the second.
    const std::vector<AvgRrCase> cases = {
        {"three values", {200, 200, 200}, 200, 0, 0},
        {"four equal: last ignored, only 3 accepted", {200, 200, 200, 200}, 200, 0, 0},
        {"ten equal at 60 per minute", std::vector<int32_t>(10, 200), 200, 200, 200},
        {"rate 300 per minute", std::vector<int32_t>(10, 40), 200, 0, 270},
        {"rate 20 per minute", std::vector<int32_t>(10, 600), 200, 0, 0},
        {"rate 280 accepted by both", std::vector<int32_t>(10, 42), 196, 42, 270},
        {"outliers rejected", {200, 200, 1000, 200, 200, 200, 50, 200, 200, 200}, 200, 200, 200},
        // (900,600,300) contributes 300, not the middle 600: the reference is
        // 300 and 600 is rejected; a true median would accept it (mean 360).
        {"descending triple takes its third value", {900, 600, 300, 300, 300, 300, 300}, 200, 300, 300},
        {"non-positive sum", {0, 0, 0, 0, 0, 0}, 200, 0, 0},
    };
    for (const auto &c : cases) {
        const int n = static_cast<int>(c.v.size());
        EXPECT_EQ(calculateAvgRr(c.v.data(), n, c.fs, AvgRrVariant::Resp), c.resp) << c.name;
        EXPECT_EQ(calculateAvgRr(c.v.data(), n, c.fs, AvgRrVariant::Hrv), c.hrv) << c.name;
    }
}

namespace {

// Double-precision clamped spline by the textbook moment equations, as the
// reference for the single-precision routine.
double referenceSpline(const std::vector<double> &x, const std::vector<double> &y, double d0, double dn, double t)
{
    // The unknowns m are the second derivatives at the knots, one equation per knot, held as the
    // three diagonals a, b, c and the right side r. Needs at least two knots with strictly rising
    // x, as each gap h is a divisor.
    const size_t n = x.size();
    std::vector<double> h(n - 1), a(n), b(n), c(n), r(n), m(n);
    for (size_t k = 0; k + 1 < n; ++k)
        h[k] = x[k + 1] - x[k];
    // The first and last equations have one neighbour each; they force the slopes d0 and dn at the
    // ends.
    b[0] = 2 * h[0];
    c[0] = h[0];
    r[0] = 6 * ((y[1] - y[0]) / h[0] - d0);
    for (size_t k = 1; k + 1 < n; ++k) {
        a[k] = h[k - 1];
        b[k] = 2 * (h[k - 1] + h[k]);
        c[k] = h[k];
        r[k] = 6 * ((y[k + 1] - y[k]) / h[k] - (y[k] - y[k - 1]) / h[k - 1]);
    }
    a[n - 1] = h[n - 2];
    b[n - 1] = 2 * h[n - 2];
    r[n - 1] = 6 * (dn - (y[n - 1] - y[n - 2]) / h[n - 2]);
    // Must run upwards, since each row uses the already reduced b and r of the row before. No
    // pivoting is needed: each diagonal entry is twice the sum of its neighbours in the row.
    for (size_t k = 1; k < n; ++k) {
        const double w = a[k] / b[k - 1];
        b[k] -= w * c[k - 1];
        r[k] -= w * r[k - 1];
    }
    m[n - 1] = r[n - 1] / b[n - 1];
    // The test decrements k before the body, so the unsigned index runs from n - 2 down to 0
    // without wrapping.
    for (size_t k = n - 1; k-- > 0;)
        m[k] = (r[k] - c[k] * m[k + 1]) / b[k];
    size_t k = 0;
    // A t on an inner knot belongs to the interval on its right. The bound on k keeps a t at or
    // beyond the last knot in the last interval.
    while (k + 2 < n && t >= x[k + 1])
        ++k;
    // Distances to the right and left knot. At t = x[k], v is 0 and u is h[k], so the terms in
    // m[k] cancel and y[k] remains.
    const double u = x[k + 1] - t, v = t - x[k];
    return m[k] * u * u * u / (6 * h[k]) + m[k + 1] * v * v * v / (6 * h[k]) + (y[k] / h[k] - m[k] * h[k] / 6) * u
           + (y[k + 1] / h[k] - m[k + 1] * h[k] / 6) * v;
}

// Evaluates the coefficients in the form evaluateSpline() uses, but at any t: s1 and s2 go with
// the distance to the right knot, s3 and s4 with the distance to the left one. Intervals are
// chosen as in referenceSpline(), so both sides of a comparison use the same piece.
double evalSpline(const Spline3Data &d, float t)
{
    int k = 0;
    while (k + 2 < static_cast<int>(d.n) && t >= d.x[k + 1])
        ++k;
    const float a = d.x[k + 1] - t, b = t - d.x[k];
    return d.s1[k] * (a * a * a) + d.s2[k] * a + d.s3[k] * (b * b * b) + d.s4[k] * b;
}

} // namespace

TEST(Spline3, RefusesTooFewAndTooManyKnotsWithoutWriting)
{
    auto d = std::make_unique<Spline3Data>();
    std::memset(d.get(), 0, sizeof(Spline3Data));
    for (int i = 0; i < kSplineKnots; ++i) {
        d->x[i] = static_cast<float>(i);
        d->y[i] = 1.0f;
    }
    // A marker: together with the zero in s4[0] it shows whether a refused call wrote anything.
    // The count 1802 is one more than the arrays hold.
    d->s1[0] = 42.0f;
    for (uint32_t n : {0u, 1u, 2u, 1802u}) {
        d->n = n;
        EXPECT_EQ(Spline3(d.get()), 0) << n;
        EXPECT_EQ(d->s1[0], 42.0f);
        EXPECT_EQ(d->s4[0], 0.0f);
    }
    d->n = 1801;
    EXPECT_EQ(Spline3(d.get()), 1);
    // Equal y values and zero end slopes give a flat curve. With a knot spacing of 1 the last
    // interval's linear weight is then y / h = 1.
    EXPECT_NEAR(d->s4[1799], 1.0f, 1e-5);
}

TEST(Spline3, ReproducesAStraightLine)
{
    auto d = std::make_unique<Spline3Data>();
    const float xs[] = {0, 3, 7, 12, 20, 21, 35};
    d->n = 7;
    for (int i = 0; i < 7; ++i) {
        d->x[i] = xs[i];
        d->y[i] = 2 * xs[i] + 1;
    }
    // With the line's own slope at both ends the exact solution has no curvature, so the uneven
    // gaps, from 1 to 14, must not show in the result.
    d->dy0 = d->dyn = 2;
    ASSERT_EQ(Spline3(d.get()), 1);
    for (float t = 0; t < 35; t += 0.5f)
        ASSERT_NEAR(evalSpline(*d, t), 2 * t + 1, 1e-4) << t;
}

TEST(Spline3, MatchesDoublePrecisionReference)
{
    auto d = std::make_unique<Spline3Data>();
    std::vector<double> x, y;
    double pos = 0;
    for (int i = 0; i < 300; ++i) {
        x.push_back(pos);
        y.push_back(800 + 60 * std::sin(pos / 900.0) + 15 * std::cos(pos / 170.0));
        // Gaps run from 150 to 239, so positions stay whole numbers far below 2^24 and convert to
        // float exactly. What is compared below is the spline arithmetic, not rounded knot
        // positions.
        pos += 150 + (i * 37) % 90;
    }
    d->n = 300;
    for (int i = 0; i < 300; ++i) {
        d->x[i] = static_cast<float>(x[i]);
        d->y[i] = static_cast<float>(y[i]);
    }
    d->dy0 = 0.01f;
    d->dyn = -0.02f;
    ASSERT_EQ(Spline3(d.get()), 1);
    for (double t = 0; t < x.back(); t += 7) {
        const double ref = referenceSpline(x, y, 0.01, -0.02, t);
        // The bound is 0.009, about one part in 100000 of the y values, which lie between 725 and
        // 875.
        ASSERT_NEAR(evalSpline(*d, static_cast<float>(t)), ref, 1e-5 * 900) << t;
    }
}

// The values worked out several at once are those of one at a time, bit for
// bit: knots on and between whole samples, intervals shorter and longer than
// a vector, a first knot below zero, a zero-length interval.
TEST(Spline3, ValuesAppendedAtOnceAreThoseOneByOne)
{
    struct Case {
        float start;
        int knots;
        float minGap, maxGap;
    };
    for (const Case c : {Case{0.0f, 40, 100.0f, 260.0f}, Case{0.37f, 300, 1.0f, 23.5f}, Case{-41.75f, 12, 0.0f, 9.0f},
                         Case{5000.5f, 1801, 2.0f, 40.0f}}) {
        std::mt19937 gen(static_cast<unsigned>(c.knots));
        std::uniform_real_distribution<float> gap(c.minGap, c.maxGap);
        std::uniform_real_distribution<float> level(600.0f, 1200.0f);
        auto d = std::make_unique<Spline3Data>();
        d->n = static_cast<uint32_t>(c.knots);
        float x = c.start;
        for (int i = 0; i < c.knots; ++i) {
            d->x[i] = x;
            d->y[i] = level(gen);
            // Every seventh gap is rounded to a whole number. Where gaps start at 0, a draw below
            // 0.5 becomes a zero-length interval.
            x += i % 7 == 3 ? std::round(gap(gen)) : gap(gen);
        }
        // Spline3 refuses a zero-length interval: coefficients of any value
        // still give the loop's values.
        if (Spline3(d.get()) == 0)
            for (int i = 0; i + 1 < c.knots; ++i) {
                d->s1[i] = level(gen) / 1000;
                d->s2[i] = level(gen);
                d->s3[i] = -level(gen) / 999;
                d->s4[i] = level(gen);
            }
        std::vector<float> oneByOne;
        evaluateSpline(*d, [&oneByOne](float v) { oneByOne.push_back(v); });
        // The leading 1.5 shows that values are appended and not written over what is there, hence
        // the size + 1 and the offset of one below.
        std::vector<float> atOnce = {1.5f};
        appendSplineValues(*d, atOnce);
        ASSERT_EQ(atOnce.size(), oneByOne.size() + 1) << c.knots;
        EXPECT_EQ(atOnce.front(), 1.5f);
        // Comparing bytes also tells 0.0 from -0.0, which == would treat as equal.
        EXPECT_EQ(std::memcmp(atOnce.data() + 1, oneByOne.data(), oneByOne.size() * sizeof(float)), 0) << c.knots;
    }
}

TEST(LpfRing, PassesTheFirst428InputsAndSettlesOnAConstant)
{
    // Filtering starts with the push that fills the ring, the 429th, so 428 samples come back
    // unchanged.
    LpfRing ring;
    for (int i = 0; i < 428; ++i)
        ASSERT_EQ(ring.filter(static_cast<float>(i) - 100.5f), static_cast<float>(i) - 100.5f);
    // A fresh ring, because the first still holds 428 other samples. Once the constant fills the
    // window, the taps sum to the divisor and the gain is 1.
    LpfRing constant;
    float out = 0;
    for (int i = 0; i < 429; ++i)
        out = constant.filter(1234.5f);
    EXPECT_NEAR(out, 1234.5f, 1234.5f * 1e-6f);
}

TEST(LpfRing, MatchesDoubleConvolutionAndAttenuatesTheStopband)
{
    LpfRing ring;
    std::vector<double> in;
    for (int i = 0; i < 3000; ++i)
        in.push_back(500 * std::sin(2 * M_PI * 0.002 * i) + 300 * std::sin(2 * M_PI * 0.02 * i + 1));
    double maxErr = 0;
    for (int i = 0; i < 3000; ++i) {
        const float out = ring.filter(static_cast<float>(in[i]));
        if (i < 428)
            continue;
        // The window runs from the oldest sample, in[i - 428], to in[i]. Samples are cast to float
        // just as the ring receives them, so maxErr measures only the ring's single-precision
        // summing.
        double ref = 0;
        for (int t = 0; t < 429; ++t)
            ref += static_cast<float>(in[i - 428 + t]) * LPF_Coef[t];
        ref /= 65489.0;
        maxErr = std::max(maxErr, std::fabs(out - ref));
        // The 0.02 fs part is gone; the 0.002 fs part passes (one delay of 214).
        const double passed = 500 * std::sin(2 * M_PI * 0.002 * (i - 214));
        // Allows 1% of the passed sine's amplitude and 0.25% of the stopped one's, 5.75 in all:
        // the limits the LpfCoef test sets for the two bands.
        ASSERT_NEAR(out, passed, 500 * 0.01 + 300 * 0.0025) << i;
    }
    EXPECT_LT(maxErr, 1e-3);
}

// The batched ring must give the bits of push() and output() one by one,
// across calls, before and after the ring is first full, for batches shorter
// and longer than the ring.
TEST(LpfRing, PushAndFilterMatchesOneByOne)
{
    std::mt19937 gen(11);
    std::uniform_real_distribution<float> dist(-3000.0f, 3000.0f);
    LpfRing single;
    LpfRing batched;
    // The first four batches push 401 samples, so the ring fills at the 28th sample of the batch
    // of 428, which therefore mixes passed-through and filtered outputs. Batches of 430 and more
    // also move the index past samples that are never stored; the 37 at the end start from the
    // state this leaves.
    for (int count : {0, 1, 100, 300, 428, 429, 430, 1000, 6000, 37}) {
        std::vector<float> x(static_cast<size_t>(count));
        for (float &v : x)
            v = dist(gen);
        std::vector<int> at;
        // Positions start at varying offsets and advance by 1 to 60, so they ascend as
        // pushAndFilter() requires and their number is seldom a multiple of eight.
        for (int i = count % 7; i < count; i += 1 + static_cast<int>(gen() % 60))
            at.push_back(i);
        std::vector<float> want;
        // i walks the samples and j the wanted positions. Each sample is pushed, but output() is
        // asked only at a wanted one, right after its push.
        for (int i = 0, j = 0; i < count; ++i) {
            single.push(x[static_cast<size_t>(i)]);
            if (j < static_cast<int>(at.size()) && at[static_cast<size_t>(j)] == i) {
                want.push_back(single.output(x[static_cast<size_t>(i)]));
                ++j;
            }
        }
        std::vector<float> got(at.size());
        batched.pushAndFilter(x.data(), count, at.data(), static_cast<int>(at.size()), got.data());
        // Bit for bit; an empty batch has no data pointer to compare.
        ASSERT_EQ(got.size(), want.size()) << count;
        ASSERT_TRUE(got.empty() || std::memcmp(got.data(), want.data(), got.size() * sizeof(float)) == 0) << count;
        EXPECT_EQ(batched.filled(), single.filled()) << count;
    }
    // Both rings hold the same window afterwards.
    for (int i = 0; i < 500; ++i) {
        // The first 428 of these outputs still depend on samples from the batches, so a misplaced
        // sample or a wrong index would surface here.
        const float v = dist(gen);
        const float a = single.filter(v);
        const float b = batched.filter(v);
        ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0) << i;
    }
}

// Only the first values non-zero and only some bins wanted: the same bits
// there as the full transform.
TEST(Fft, LeadingRealInputMatchesTheFullTransformOnTheWantedBins)
{
    struct Case {
        int n, used, first, last;
    };
    // The used lengths cover the extremes 1 and n, as well as 128, a power of two, with 129 just
    // above it and 111 below.
    for (const Case c :
         {Case{4096, 111, 149, 701}, Case{4096, 128, 149, 701}, Case{4096, 129, 0, 1023}, Case{4096, 1, 149, 701},
          Case{4096, 4096, 149, 701}, Case{1024, 300, 0, 1023}, Case{64, 5, 3, 40}}) {
        std::mt19937 gen(static_cast<unsigned>(c.n + c.used));
        std::uniform_real_distribution<double> dist(-50.0, 50.0);
        std::vector<double> real(static_cast<size_t>(c.used));
        for (double &v : real)
            v = dist(gen);
        std::vector<complex> full(static_cast<size_t>(c.n), complex{0.0, 0.0});
        for (int i = 0; i < c.used; ++i)
            full[static_cast<size_t>(i)].real = real[static_cast<size_t>(i)];
        fft(c.n, full.data());
        // Only first..last may be read afterwards; fftOfLeadingReal() leaves the other bins
        // unspecified.
        std::vector<complex> part(static_cast<size_t>(c.n));
        fftOfLeadingReal(c.n, real.data(), c.used, c.first, c.last, part.data());
        for (int k = c.first; k <= c.last; ++k) {
            const complex &a = full[static_cast<size_t>(k)];
            const complex &b = part[static_cast<size_t>(k)];
            // Compared with == and not by bytes, because zeros may differ in sign between the two
            // transforms.
            ASSERT_TRUE(a.real == b.real && a.imag == b.imag) << c.n << " " << c.used << " bin " << k;
        }
    }
}

TEST(Burg, FirstOrderMatchesClosedForm)
{
    // For order 1 the coefficient is -2 * num / den. Here num = -0.7625 and den = 4.79, so a[1] is
    // about 0.318, and the mean square 0.4858 shrinks by 1 - a[1]^2 to an error of about 0.437.
    const std::vector<double> x = {1.0, 0.5, -0.25, 0.75, -1.0, 0.2};
    double a[2], e;
    burg(x.data(), 6, 1, a, &e);
    double num = 0, den = 0, p0 = 0;
    for (int j = 1; j < 6; ++j) {
        num += x[j] * x[j - 1];
        den += x[j] * x[j] + x[j - 1] * x[j - 1];
    }
    for (double v : x)
        p0 += v * v / 6;
    EXPECT_EQ(a[0], 1.0);
    EXPECT_NEAR(a[1], -2 * num / den, 1e-15);
    EXPECT_NEAR(e, (1 - a[1] * a[1]) * p0, 1e-15);
}

TEST(Burg, RecoversASecondOrderProcess)
{
    std::mt19937 gen(7);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::vector<double> x(8192, 0.0);
    for (size_t i = 2; i < x.size(); ++i)
        x[i] = 1.5 * x[i - 1] - 0.75 * x[i - 2] + noise(gen);
    // An order of 4 needs five entries, a[0] being the leading 1. The coefficients have the
    // opposite sign to the recursion, so 1.5 and -0.75 come back as -1.5 and 0.75, the two surplus
    // ones should vanish, and e should approach the noise variance of 1.
    double a[5], e;
    burg(x.data(), static_cast<int>(x.size()), 4, a, &e);
    EXPECT_NEAR(a[1], -1.5, 0.03);
    EXPECT_NEAR(a[2], 0.75, 0.03);
    EXPECT_NEAR(a[3], 0.0, 0.03);
    EXPECT_NEAR(a[4], 0.0, 0.03);
    EXPECT_NEAR(e, 1.0, 0.05);
}

TEST(CleanIntervals, MergesShortAndSplitsLongIntervals)
{
    struct Case {
        const char *name;
        std::vector<int32_t> w;
        bool ok;
        std::vector<float> out;
    };
    // In the remainder case 50 is too short and is added to the 190 after it, giving 240. In the
    // last case 2000 would split into ten pieces of 200, while four intervals must stay below (3 *
    // 4) / 2 = 6 entries.
    const std::vector<Case> cases = {
        {"all inside", {200, 210, 190, 200}, true, {200, 210, 190, 200}},
        {"long one split by the last good interval", {200, 200, 400, 200}, true, {200, 200, 200, 200, 200}},
        {"two short ones merged", {200, 100, 100, 200}, true, {200, 200, 200}},
        {"short remainder joins the next interval", {200, 50, 190, 200}, true, {200, 240, 200}},
        {"remainder dropped at the end", {200, 100, 200}, true, {200, 200}},
        {"too many pieces", {200, 2000, 200, 200}, false, {}},
    };
    for (const auto &c : cases) {
        std::vector<float> out;
        const bool ok = cleanIntervals(c.w.data(), static_cast<int>(c.w.size()), 200, out);
        EXPECT_EQ(ok, c.ok) << c.name;
        // After a refusal the contents of the output list are not checked.
        if (c.ok) {
            EXPECT_EQ(out, c.out) << c.name;
        }
    }
}

TEST(BuildKnots, RunningSumsAndEndSlopes)
{
    auto d = std::make_unique<Spline3Data>();
    // The first and last values are not knots, so six values give four. x starts at 0 and adds the
    // later knots' own values: 190, 395, 590. The starting slope is (210 - 200) / 210.
    const std::vector<float> c = {200, 210, 190, 205, 195, 200};
    ASSERT_TRUE(buildKnots(c, *d));
    EXPECT_EQ(d->n, 4u);
    EXPECT_EQ(d->x[0], 0.0f);
    EXPECT_EQ(d->x[1], 190.0f);
    EXPECT_EQ(d->x[3], 190.0f + 205 + 195);
    EXPECT_EQ(d->y[0], 210.0f);
    EXPECT_EQ(d->y[3], 195.0f);
    EXPECT_FLOAT_EQ(d->dy0, 10.0f / 210.0f);
    EXPECT_FLOAT_EQ(d->dyn, -5.0f / 200.0f);
    // Four values leave two knots, one fewer than the minimum of three.
    EXPECT_FALSE(buildKnots({200, 200, 200, 200}, *d));
}
