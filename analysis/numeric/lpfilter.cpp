#include "numeric_internal.h"

#include <algorithm>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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
void filterEightOneByOne(const float *const *window, float *out)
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

using FilterEight = void (*)(const float *const *window, float *out);

#if defined(__x86_64__)
// The same sums with AVX: eight taps of each window loaded at once and the
// 8 x 8 block turned so that each register holds one tap of the eight
// windows, added tap after tap as above (each lane's product and sum
// rounded on their own, no fused multiply-add): the same outputs.
__attribute__((target("avx"))) void filterEightTurned(const float *const *window, float *out)
{
    const float *taps = floatTaps();
    __m256 acc = _mm256_setzero_ps();
    int i = 0;
    for (; i + 8 <= kTaps; i += 8) {
        const __m256 r0 = _mm256_loadu_ps(window[0] + i), r1 = _mm256_loadu_ps(window[1] + i);
        const __m256 r2 = _mm256_loadu_ps(window[2] + i), r3 = _mm256_loadu_ps(window[3] + i);
        const __m256 r4 = _mm256_loadu_ps(window[4] + i), r5 = _mm256_loadu_ps(window[5] + i);
        const __m256 r6 = _mm256_loadu_ps(window[6] + i), r7 = _mm256_loadu_ps(window[7] + i);
        const __m256 t0 = _mm256_unpacklo_ps(r0, r1), t1 = _mm256_unpackhi_ps(r0, r1);
        const __m256 t2 = _mm256_unpacklo_ps(r2, r3), t3 = _mm256_unpackhi_ps(r2, r3);
        const __m256 t4 = _mm256_unpacklo_ps(r4, r5), t5 = _mm256_unpackhi_ps(r4, r5);
        const __m256 t6 = _mm256_unpacklo_ps(r6, r7), t7 = _mm256_unpackhi_ps(r6, r7);
        const __m256 u0 = _mm256_shuffle_ps(t0, t2, 0x44), u1 = _mm256_shuffle_ps(t0, t2, 0xEE);
        const __m256 u2 = _mm256_shuffle_ps(t1, t3, 0x44), u3 = _mm256_shuffle_ps(t1, t3, 0xEE);
        const __m256 u4 = _mm256_shuffle_ps(t4, t6, 0x44), u5 = _mm256_shuffle_ps(t4, t6, 0xEE);
        const __m256 u6 = _mm256_shuffle_ps(t5, t7, 0x44), u7 = _mm256_shuffle_ps(t5, t7, 0xEE);
        // Tap i + k of the eight windows, k = 0 .. 7.
        const __m256 tap[8] = {_mm256_permute2f128_ps(u0, u4, 0x20), _mm256_permute2f128_ps(u1, u5, 0x20),
                               _mm256_permute2f128_ps(u2, u6, 0x20), _mm256_permute2f128_ps(u3, u7, 0x20),
                               _mm256_permute2f128_ps(u0, u4, 0x31), _mm256_permute2f128_ps(u1, u5, 0x31),
                               _mm256_permute2f128_ps(u2, u6, 0x31), _mm256_permute2f128_ps(u3, u7, 0x31)};
        for (int k = 0; k < 8; ++k)
            acc = _mm256_add_ps(acc, _mm256_mul_ps(tap[k], _mm256_set1_ps(taps[i + k])));
    }
    for (; i < kTaps; ++i) {
        const __m256 x = _mm256_setr_ps(window[0][i], window[1][i], window[2][i], window[3][i], window[4][i],
                                        window[5][i], window[6][i], window[7][i]);
        acc = _mm256_add_ps(acc, _mm256_mul_ps(x, _mm256_set1_ps(taps[i])));
    }
    alignas(32) float sums[8];
    _mm256_store_ps(sums, acc);
    for (int l = 0; l < 8; ++l)
        out[l] = static_cast<float>(sums[l] / 65489.0);
}

FilterEight chosenFilterEight()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx") ? filterEightTurned : filterEightOneByOne;
}
#else
FilterEight chosenFilterEight() { return filterEightOneByOne; }
#endif

void filterEight(const float *const *window, float *out)
{
    static const FilterEight chosen = chosenFilterEight();
    chosen(window, out);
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
