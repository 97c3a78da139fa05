// C++ side of the numeric routines: the pieces the respiration engine and the
// HRV library share beyond the exported C functions.
#pragma once

#include "numeric.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tl::numeric {

enum class AvgRrVariant { Resp, Hrv };

// Mean accepted beat interval in samples, 0 when rejected. The HRV variant
// answers 270 (a rate, not an interval) for rates above 270 per minute.
int calculateAvgRr(const int32_t *v, int n, int fs, AvgRrVariant variant);

// The 429-tap low-pass ring. The window is kept twice over so the taps run
// over contiguous memory; push() and output() together give exactly what
// LPFilter() returns, so callers that need only some outputs may skip output().
class LpfRing
{
public:
    void push(float x);
    // The filter's answer to the sample just pushed (that sample while the
    // ring has not yet been filled once).
    float output(float lastInput) const;
    float filter(float x)
    {
        push(x);
        return output(x);
    }
    bool filled() const { return m_init; }
    // Pushes x[0..count) and writes to out[j] what output() would have
    // answered right after the push of x[at[j]] (`at` ascending, each below
    // count). The same bits as push() and output() one by one; the sums of
    // several outputs are interleaved so they overlap, each still added in
    // its own order.
    void pushAndFilter(const float *x, int count, const int *at, int atCount, float *out);

private:
    float m_buf[2 * 429] = {};
    int m_idx = 0;
    bool m_init = false;
};

// The FFT of n points (a power of two) of which the first `used` have the
// real parts real[0..used) and every other part is zero, for the bins
// out[firstBin..lastBin] (below n / 4): the values fft() gives there for that
// input (zeros may differ in sign), without the first stages, which would
// only copy values over the zeros, and without the butterflies of the last
// two stages that lead to no wanted bin. The other bins are left unspecified.
void fftOfLeadingReal(int n, const double *real, int used, int firstBin, int lastBin, complex *out);

// The ring behind LPFilter(): one per process or loaded library.
LpfRing &globalLpfRing();

// The interval cleaning shared by the respiration program and the HRV library:
// short intervals are merged, intervals outside lo..hi are re-split by the last
// good interval. Returns false when the list would reach (3n)/2 entries.
bool cleanIntervals(const int32_t *w, int n, int r, std::vector<float> &out);

// Knots of the spline through the cleaned list (y = c[k+1], x the running sum
// of the same values). Returns false for fewer than 3 or more than 1801 knots.
bool buildKnots(const std::vector<float> &c, Spline3Data &d);

// The spline's value at every whole sample period from x[0] to x[n-1], then
// y[n-1]; calls sink(value) for each in order.
template <typename Sink> void evaluateSpline(const Spline3Data &d, Sink &&sink)
{
    const int n = static_cast<int>(d.n);
    for (int k = 0; k + 1 < n; ++k) {
        const float x0 = d.x[k];
        const float x1 = d.x[k + 1];
        for (int t = static_cast<int>(x0); static_cast<float>(t) < x1; ++t) {
            const float tf = static_cast<float>(t);
            const float a = x1 - tf;
            const float b = tf - x0;
            sink(d.s1[k] * (a * a * a) + d.s2[k] * a + d.s3[k] * (b * b * b) + d.s4[k] * b);
        }
    }
    sink(d.y[n - 1]);
}

// The same values as evaluateSpline(), appended to `out`; the values of one
// interval are worked out several at once.
void appendSplineValues(const Spline3Data &d, std::vector<float> &out);

} // namespace tl::numeric
