#include "hrvanalysis.h"
#include "numeric_internal.h"

#include <cmath>
#include <cstddef>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace tl::hrv {

using namespace tl::numeric;

namespace {

constexpr int kFirstFiltered = 429;
constexpr int kMinOrder = 10, kMaxOrder = 30;
constexpr int kFftSize = 4096;
// The work grows with the rate (360 s of samples are resampled and
// filtered); recorders send a few hundred to 1000 samples per second.
constexpr int64_t kMaxFs = kHrvMaxRate;

bool readInput(const char *path, int &fs, std::vector<int32_t> &v)
{
    if (!path)
        return false;
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> f(std::fopen(path, "r"), &std::fclose);
    if (!f)
        return false;
    int n = 0;
    if (std::fscanf(f.get(), "%d", &fs) != 1 || std::fscanf(f.get(), "%d", &n) != 1)
        return false;
    if (fs < 1 || fs > kMaxFs || n < 0)
        return false;
    v.clear();
    v.reserve(static_cast<size_t>(n < 100000 ? n : 100000));
    for (int i = 0; i < n; ++i) {
        int x = 0;
        if (std::fscanf(f.get(), "%d", &x) != 1)
            return false;
        v.push_back(x);
    }
    return true;
}

struct ArModel {
    double a[kMaxOrder + 1];
    int order;
    double power;
};

} // namespace

int32_t analyse(const char *path, THrvParameter &r)
{
    int fs = 0;
    std::vector<int32_t> all;
    if (!readInput(path, fs, all))
        return kHrvUnreadable;

    int64_t total = 0;
    for (int32_t x : all)
        total += x;
    if (total < 290 * int64_t{fs})
        return kHrvTooShort;

    // The first 300 s (all intervals when they cover less).
    int n = static_cast<int>(all.size());
    if (total >= 300 * int64_t{fs}) {
        int64_t sum = 0;
        n = 0;
        while (sum < 300 * int64_t{fs})
            sum += all[static_cast<size_t>(n++)];
    }
    const int32_t *w = all.data();

    const int mean = calculateAvgRr(w, n, fs, AvgRrVariant::Hrv);
    if (mean < 1)
        return kHrvIrregular;
    std::vector<float> clean;
    if (!cleanIntervals(w, n, mean, clean))
        return kHrvIrregular;

    // Time domain over the raw intervals within 0.8..1.2 of the mean.
    const int64_t lo = (4 * int64_t{mean}) / 5;
    const int64_t hi = (6 * int64_t{mean}) / 5;
    std::vector<float> ms;
    int rejected = 0;
    for (int i = 0; i < n; ++i) {
        if (w[i] < lo || w[i] > hi)
            ++rejected;
        else
            ms.push_back(static_cast<float>((int64_t{w[i]} * 1000) / fs));
    }
    if (rejected >= n / 2)
        return kHrvIrregular;
    const float h = static_cast<float>(ms.size());
    float sum = 0;
    for (float x : ms)
        sum += x;
    r.MeanRR = sum / h;
    float sdnn = 0, rmssd = 0, sdsd = 0, increases = 0;
    for (size_t i = 0; i < ms.size(); ++i) {
        const float d = ms[i] - r.MeanRR;
        sdnn += d * d;
        if (i == 0)
            continue;
        const float succ = ms[i] - ms[i - 1];
        rmssd += succ * succ;
        const float s = (ms[i - 1] - ms[i]) - (r.MeanRR - ms[i]);
        sdsd += s * s;
        if (succ > 50)
            increases += 1;
    }
    r.SDNN = std::sqrt(sdnn / h);
    r.RMSSD = std::sqrt(rmssd / h);
    r.SDSD = std::sqrt(sdsd / h);
    r.pNN50 = increases / h;

    // The interval series resampled at fs through the spline and low-pass.
    auto spline = std::make_unique<Spline3Data>();
    if (!buildKnots(clean, *spline))
        return kHrvNoSpline;
    // A long gap inside the window would outgrow the 360 s of storage.
    if (static_cast<int64_t>(spline->x[spline->n - 1]) + 1 > 360 * int64_t{fs})
        return kHrvNoSpline;
    if (Spline3(spline.get()) == 0)
        return kHrvNoSpline;

    const bool quarterRate = fs % 4 == 0;
    const int step = fs / 4;
    std::vector<double> d;
    LpfRing &ring = globalLpfRing();
    int index = 0;
    evaluateSpline(*spline, [&](float value) {
        ring.push(value);
        if (quarterRate && index >= kFirstFiltered && (index - kFirstFiltered) % step == 0)
            d.push_back(static_cast<double>(ring.output(value) * 1000 / static_cast<float>(fs)));
        ++index;
    });
    if (!quarterRate)
        return kHrvRateNotMultiple4;

    // Burg models of orders 10..30; the smallest final prediction error wins
    // (the lower order on a tie).
    const int len = static_cast<int>(d.size());
    std::vector<ArModel> models(kMaxOrder - kMinOrder + 1);
    for (int p = kMinOrder; p <= kMaxOrder; ++p) {
        ArModel &m = models[static_cast<size_t>(p - kMinOrder)];
        m.order = p;
        burg(d.data(), len, p, m.a, &m.power);
    }
    // A series without variation (a perfectly regular rhythm) leaves the
    // recursion 0/0 at some order: such models are passed over, and when no
    // model is left there is no power in any band.
    const ArModel *best = nullptr;
    double bestFpe = 0;
    for (const ArModel &m : models) {
        if (!std::isfinite(m.power))
            continue;
        const double fpe = m.power * (m.order + len + 1) / (len - m.order - 1);
        if (!best || fpe < bestFpe) {
            best = &m;
            bestFpe = fpe;
        }
    }

    if (!best) {
        const std::vector<double> none(kFftSize, 0.0);
        bandPowers(none.data(), r);
        return kHrvOk;
    }

    std::vector<complex> spec(kFftSize, complex{0.0, 0.0});
    std::vector<double> mag(kFftSize), power(kFftSize);
    for (int i = 0; i <= best->order; ++i)
        spec[static_cast<size_t>(i)].real = best->a[i];
    fft(kFftSize, spec.data());
    c_abs(spec.data(), mag.data(), kFftSize);
    // A model with a spectral zero gives way to the periodogram.
    bool usable = true;
    for (double a : mag)
        usable = usable && std::isfinite(a) && a > 0.0;
    if (usable) {
        for (int k = 0; k < kFftSize; ++k)
            power[static_cast<size_t>(k)] = best->power / mag[static_cast<size_t>(k)] * 0.25;
    } else {
        // A spectral zero of the model: fall back to the periodogram.
        std::fill(spec.begin(), spec.end(), complex{0.0, 0.0});
        for (int i = 0; i < len && i < kFftSize; ++i)
            spec[static_cast<size_t>(i)].real = d[static_cast<size_t>(i)];
        fft(kFftSize, spec.data());
        c_abs(spec.data(), power.data(), kFftSize);
        for (double &p : power)
            p *= 0.25;
    }

    bandPowers(power.data(), r);
    return kHrvOk;
}

void bandPowers(const double *power, THrvParameter &r)
{
    // Bin k counts at (k+1)/1024 Hz; bounds inclusive.
    float f = 0;
    float tp = 0, vlf = 0, lf = 0, hf = 0;
    for (int k = 0; k < kFftSize; ++k) {
        f += 1.0f / 1024;
        const double p = power[k];
        if (f >= 0.003 && f <= 0.4)
            tp = static_cast<float>(tp + p);
        if (f >= 0.003 && f <= 0.04)
            vlf = static_cast<float>(vlf + p);
        if (f >= 0.04 && f <= 0.15)
            lf = static_cast<float>(lf + p);
        if (f >= 0.15 && f <= 0.4)
            hf = static_cast<float>(hf + p);
    }
    r.TP = tp;
    r.VLF = vlf;
    r.LF = lf;
    r.HF = hf;
    // No power at all (a regular rhythm) reads as zero, never as 0/0.
    if (!std::isfinite(tp) || !std::isfinite(vlf) || !std::isfinite(lf) || !std::isfinite(hf))
        r.TP = r.VLF = r.LF = r.HF = 0;
    r.LF_HF = r.HF > 0 ? r.LF / r.HF : 0.0f;
}

} // namespace tl::hrv
