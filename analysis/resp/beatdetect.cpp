// Beat detection on the pulse wave: the 20 Hz low-pass and the slope filter
// in front of it, its restarts and its list of intervals. The steps run for
// every sample (the adaptive threshold on the energy of the falling slope)
// are in respengine.cpp, inside the loop over the lines.
#include "respdetector.h"
#include "respengine.h"

#include <algorithm>
#include <cstring>

namespace tl::resp {

namespace {

constexpr int16_t kLpf20Coef[63] = {2,    4,    5,    1,    -10,  -22,  -29,  -20,  9,    53,   89,   91,    37,
                                    -68,  -184, -248, -197, -11,  261,  501,  560,  331,  -176, -801, -1253, -1210,
                                    -446, 1050, 3025, 5019, 6499, 7046, 6499, 5019, 3025, 1050, -446, -1210, -1253,
                                    -801, -176, 331,  560,  501,  261,  -11,  -197, -248, -184, -68,  37,    91,
                                    89,   53,   9,    -20,  -29,  -22,  -10,  1,    5,    4,    2};
constexpr int16_t kDeltaCoef[5] = {-2, -1, 0, 1, 2};

// The taps are symmetric around the middle one: tap i pairs the samples i
// and 62 - i, and the middle tap, halved (it is even), pairs its sample with
// itself. 32 products instead of 63.
struct PairedTaps {
    double v[32] = {};
    constexpr PairedTaps()
    {
        for (int i = 0; i < 31; ++i)
            v[i] = kLpf20Coef[i];
        v[31] = kLpf20Coef[31] / 2;
    }
};
constexpr PairedTaps kPairedTaps;
static_assert(kLpf20Coef[31] % 2 == 0);
static_assert([] {
    for (int i = 0; i < 63; ++i)
        if (kLpf20Coef[i] != kLpf20Coef[62 - i])
            return false;
    return true;
}());

} // namespace

void PulseFilters::pushLowPassInput(double v)
{
    lpf20Old[lpf20Idx] = v;
    lpf20Old[lpf20Idx + 63] = v;
    lpf20Rev = lpf20Rev == 0 ? 62 : lpf20Rev - 1;
    lpf20New[lpf20Rev] = v;
    lpf20New[lpf20Rev + 63] = v;
    if (++lpf20Idx > 62) {
        lpf20Idx = 0;
        lpf20Init = true;
    }
}

void PulseFilters::pushSlopeInput(int32_t x)
{
    deltaFBuf[deltaFIdx] = x;
    deltaFBuf[deltaFIdx + 5] = x;
    if (++deltaFIdx > 4) {
        deltaFIdx = 0;
        deltaFInit = true;
    }
}

int32_t PulseFilters::lpf20(int32_t x)
{
    pushLowPassInput(x);
    if (!lpf20Init)
        return x;
    // Every sample is a 32-bit integer, every pair sum below 2^33, every
    // product below 2^46 and every partial sum below 2^51: doubles hold them
    // exactly, so the total is the 64-bit integer sum in any order.
    using V2 = double __attribute__((vector_size(16)));
    const double *oldest = lpf20Old + lpf20Idx;
    const double *newest = lpf20New + lpf20Rev;
    auto load = [](const double *p) {
        V2 r;
        std::memcpy(&r, p, sizeof r);
        return r;
    };
    V2 acc0 = {0, 0}, acc1 = {0, 0}, acc2 = {0, 0}, acc3 = {0, 0};
    for (int i = 0; i < 32; i += 8) {
        acc0 += (load(oldest + i) + load(newest + i)) * load(kPairedTaps.v + i);
        acc1 += (load(oldest + i + 2) + load(newest + i + 2)) * load(kPairedTaps.v + i + 2);
        acc2 += (load(oldest + i + 4) + load(newest + i + 4)) * load(kPairedTaps.v + i + 4);
        acc3 += (load(oldest + i + 6) + load(newest + i + 6)) * load(kPairedTaps.v + i + 6);
    }
    const V2 sum = (acc0 + acc1) + (acc2 + acc3);
    const int64_t total = static_cast<int64_t>(sum[0]) + static_cast<int64_t>(sum[1]);
    return static_cast<int32_t>(total / 32770);
}

namespace {

using V8 = double __attribute__((vector_size(64)));

// The 20 Hz low-pass of m samples at once: xs holds the 62 inputs before
// them, then the m samples. The sums are exact (see lpf20), so adding over
// the taps for 16 outputs side by side gives each output's integer total.
// Built again for AVX-512 and for AVX2 where the processor has them (the
// products and sums are whole numbers below 2^53, so a fused multiply-add
// gives the same totals). Not under the thread sanitizer: the clone's
// resolver runs while the program is being relocated, before the
// sanitizer's runtime is up, and crashes the start.
#if defined(__SANITIZE_THREAD__)
#define TL_AVX2_CLONES
#else
#define TL_AVX2_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
#endif
TL_AVX2_CLONES void lowPassRun(const double *xs, size_t m, int32_t *out)
{
    // Eight values from p into r (a by-value return of a 64-byte vector
    // would differ between the builds).
    const auto load8 = [](V8 &r, const double *p) { std::memcpy(&r, p, sizeof r); };
    size_t j = 0;
    for (; j + 16 <= m; j += 16) {
        V8 a0 = {0, 0, 0, 0, 0, 0, 0, 0}, a1 = a0;
        for (int i = 0; i < 32; ++i) {
            const double t = kPairedTaps.v[i];
            const V8 c = {t, t, t, t, t, t, t, t};
            const double *lo = xs + j + i;
            const double *hi = xs + j + 62 - i;
            V8 l0, l1, h0, h1;
            load8(l0, lo);
            load8(l1, lo + 8);
            load8(h0, hi);
            load8(h1, hi + 8);
            a0 += (l0 + h0) * c;
            a1 += (l1 + h1) * c;
        }
        for (int k = 0; k < 8; ++k) {
            out[j + static_cast<size_t>(k)] = static_cast<int32_t>(static_cast<int64_t>(a0[k]) / 32770);
            out[j + 8 + static_cast<size_t>(k)] = static_cast<int32_t>(static_cast<int64_t>(a1[k]) / 32770);
        }
    }
    for (; j < m; ++j) {
        double sum = 0;
        for (int i = 0; i < 32; ++i)
            sum += kPairedTaps.v[i] * (xs[j + static_cast<size_t>(i)] + xs[j + 62 - static_cast<size_t>(i)]);
        out[j] = static_cast<int32_t>(static_cast<int64_t>(sum) / 32770);
    }
}

} // namespace

void PulseFilters::filterBlock(const int32_t *x, size_t n, int32_t *lowPassed, int32_t *slope)
{
    // Until both rings are full the outputs pass samples through: one by one.
    size_t j = 0;
    for (; j < n && !(lpf20Init && deltaFInit); ++j) {
        lowPassed[j] = lpf20(x[j]);
        slope[j] = deltaFilter(lowPassed[j]);
    }
    constexpr size_t kRun = 1024;
    double xs[62 + kRun];
    int32_t fs[4 + kRun];
    while (j < n) {
        const size_t m = std::min(kRun, n - j);
        // The ring holds the last 63 inputs oldest first from lpf20Idx, and
        // the last 5 low-pass outputs oldest first from deltaFIdx.
        std::copy(lpf20Old + lpf20Idx + 1, lpf20Old + lpf20Idx + 63, xs);
        for (size_t k = 0; k < m; ++k)
            xs[62 + k] = x[j + k];
        lowPassRun(xs, m, lowPassed + j);
        std::copy(deltaFBuf + deltaFIdx + 1, deltaFBuf + deltaFIdx + 5, fs);
        std::copy(lowPassed + j, lowPassed + j + m, fs + 4);
        for (size_t k = 0; k < m; ++k) {
            // Modulo 2^32, as deltaFilter keeps it.
            const uint32_t *w = reinterpret_cast<const uint32_t *>(fs + k);
            slope[j + k] = static_cast<int32_t>(w[3] - w[1] + 2 * (w[4] - w[0]));
        }
        // The rings as the samples pushed one by one leave them.
        for (size_t k = m > 63 ? m - 63 : 0; k < m; ++k)
            pushLowPassInput(xs[62 + k]);
        for (size_t k = m > 5 ? m - 5 : 0; k < m; ++k)
            pushSlopeInput(lowPassed[j + k]);
        j += m;
    }
}

int32_t PulseFilters::deltaFilter(int32_t x)
{
    pushSlopeInput(x);
    if (!deltaFInit)
        return x;
    const int32_t *w = deltaFBuf + deltaFIdx;
    // A 32-bit sum in the original; kept modulo 2^32 so it cannot trap.
    int64_t acc = 0;
    for (int i = 0; i < 5; ++i)
        acc += int64_t{w[i]} * kDeltaCoef[i];
    return static_cast<int32_t>(static_cast<uint32_t>(acc));
}

void RespEngine::resetBeatDetect()
{
    Detector &d = *m_d;
    d.counter = 0;
    d.deltaSum = 0;
    d.transSumLearning = 0;
    d.transThd = 0;
    d.transNew = d.transMid = d.transOld = 0;
    d.step = 0;
    std::fill(std::begin(d.peakBuf), std::end(d.peakBuf), 0);
    d.peakPtr = 0;
    std::fill(std::begin(d.deltaBuf), std::end(d.deltaBuf), 0);
    d.deltaPtr = 0;
}

void RespEngine::resetBeatDetecting()
{
    Detector &d = *m_d;
    d.detectStep = 0;
    d.stepCnt = 0;
    d.periodCnt = 0;
    d.rrCnt = 0;
    d.delta1 = d.delta2 = d.delta3 = d.delta4 = 0;
    d.transMax1 = d.transMax2 = d.transMax3 = 0;
    d.tmpMaxTrans = 0;
    d.beatStep = 0;
    d.peakToDownOld = d.peakToDownNew = 0;
}

void RespEngine::addInterval(int32_t interval)
{
    Detector &d = *m_d;
    // Bounded: when full, the oldest interval gives way (measurements only
    // ever use the newest ones).
    if (d.rrCount >= kMaxIntervals) {
        std::copy(d.rr + 1, d.rr + kMaxIntervals, d.rr);
        d.rrCount = kMaxIntervals - 1;
    }
    d.rr[d.rrCount++] = interval;
}

} // namespace tl::resp
