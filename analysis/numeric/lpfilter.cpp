#include "numeric_internal.h"

#include <algorithm>
#include <vector>

namespace tl::numeric {

namespace {

constexpr int kTaps = 429;

// The taps as the filter multiplies them.
struct FloatTaps {
    float v[kTaps];
    FloatTaps()
    {
        for (int i = 0; i < kTaps; ++i)
            v[i] = static_cast<float>(LPF_Coef[i]);
    }
};

const float *floatTaps()
{
    static const FloatTaps taps;
    return taps.v;
}

// Eight outputs at once: lane l sums window[l][i] * tap[i] for i = 0, 1, ...
// in single precision, exactly as output() does (vector lanes round each
// product and sum on their own); the lanes are independent, so their
// additions overlap instead of each waiting on the one before.
void filterEight(const float *const *window, float *out)
{
    using V4 = float __attribute__((vector_size(16)));
    const float *taps = floatTaps();
    V4 lo = {0, 0, 0, 0};
    V4 hi = {0, 0, 0, 0};
    for (int i = 0; i < kTaps; ++i) {
        const V4 tap = {taps[i], taps[i], taps[i], taps[i]};
        const V4 a = {window[0][i], window[1][i], window[2][i], window[3][i]};
        const V4 b = {window[4][i], window[5][i], window[6][i], window[7][i]};
        lo += a * tap;
        hi += b * tap;
    }
    for (int l = 0; l < 4; ++l) {
        out[l] = static_cast<float>(lo[l] / 65489.0);
        out[l + 4] = static_cast<float>(hi[l] / 65489.0);
    }
}

float filterOne(const float *window)
{
    const float *taps = floatTaps();
    float acc = 0.0f;
    for (int i = 0; i < kTaps; ++i)
        acc += window[i] * taps[i];
    return static_cast<float>(acc / 65489.0);
}

} // namespace

void LpfRing::push(float x)
{
    m_buf[m_idx] = x;
    m_buf[m_idx + 429] = x;
    if (++m_idx > 428) {
        m_idx = 0;
        m_init = true;
    }
}

float LpfRing::output(float lastInput) const
{
    if (!m_init)
        return lastInput;
    // Oldest sample first, accumulated in single precision; the divisor is a
    // double, as in the original arithmetic.
    const float *window = m_buf + m_idx;
    float acc = 0.0f;
    for (int i = 0; i < 429; ++i)
        acc += window[i] * static_cast<float>(LPF_Coef[i]);
    return static_cast<float>(acc / 65489.0);
}

void LpfRing::pushAndFilter(const float *x, int count, const int *at, int atCount, float *out)
{
    // The ring's window (oldest first) followed by the new samples: the window
    // of the sample at x[p] is then line[p + 1 .. p + 429].
    thread_local std::vector<float> line;
    line.resize(static_cast<size_t>(kTaps + count));
    std::copy(m_buf + m_idx, m_buf + m_idx + kTaps, line.begin());
    std::copy(x, x + count, line.begin() + kTaps);

    // Until the ring has been filled once an output is its input.
    int j = 0;
    for (; j < atCount && !m_init && m_idx + at[j] + 1 < kTaps; ++j)
        out[j] = x[at[j]];
    const float *window[8];
    for (; j + 8 <= atCount; j += 8) {
        for (int l = 0; l < 8; ++l)
            window[l] = line.data() + at[j + l] + 1;
        filterEight(window, out + j);
    }
    for (; j < atCount; ++j)
        out[j] = filterOne(line.data() + at[j] + 1);

    // The ring as count pushes leave it: the index and fill state move on,
    // and the last (up to) 429 samples are pushed.
    const int tail = std::min(count, kTaps);
    const int skip = count - tail;
    if (skip > 0) {
        if (m_idx + skip > kTaps - 1)
            m_init = true;
        m_idx = (m_idx + skip) % kTaps;
    }
    for (int i = count - tail; i < count; ++i)
        push(x[i]);
}

LpfRing &globalLpfRing()
{
    static LpfRing ring;
    return ring;
}

} // namespace tl::numeric

extern "C" float LPFilter(float x) { return tl::numeric::globalLpfRing().filter(x); }
