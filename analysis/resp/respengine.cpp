#include "respengine.h"
#include "respdetector.h"

#include <algorithm>

namespace tl::resp {

namespace {

constexpr int kMeasureEvery = 2000;  // samples (10 s)
constexpr int kStaleAfter = 7000;    // samples without a success (35 s)
constexpr int kReplay = 1400;        // settle + learn samples replayed
constexpr int kPrime = 63 + 5;       // samples that fill both front filters
constexpr int64_t kMinWindow = 4800; // samples (24 s)
constexpr int64_t kWindow = 6000;    // samples (30 s)
constexpr int kFirstFiltered = 429;  // first low-pass output taken
constexpr int kDecimation = 50;      // 200 -> 4 values per second
constexpr int kFftSize = 4096;
constexpr int kLowBin = 150, kHighBin = 700;

} // namespace

void RateDelayLine::push(int32_t rate)
{
    m_lines[m_count++] = rate;
    if (m_count == 60) {
        m_sink(m_lines[0]);
        std::copy(m_lines + 1, m_lines + 60, m_lines);
        m_count = 59;
    }
}

void RateDelayLine::backFill(int seconds, int32_t rate)
{
    const int s = std::min(seconds, m_count);
    int32_t *first = m_lines + m_count - s;
    if (std::any_of(first, m_lines + m_count, [](int32_t v) { return v > 0; }))
        return;
    std::fill(first, m_lines + m_count, rate);
}

void RateDelayLine::flush()
{
    for (int i = 0; i < m_count; ++i)
        m_sink(m_lines[i]);
    m_count = 0;
}

int chooseBreathingBin(const double *p)
{
    int maxBin = 0;
    double maxP = 0;
    // Strongest local maximum overall, in the usual band and in the
    // preferred band (first on ties each).
    int b1 = 0, b2 = 0, b3 = 0;
    double v1 = 0, v2 = 0, v3 = 0;
    bool anyPeak = false;
    for (int k = kLowBin; k <= kHighBin; ++k) {
        if (p[k] > maxP) {
            maxP = p[k];
            maxBin = k;
        }
        if (!(p[k] > p[k - 1] && p[k] > p[k + 1]))
            continue;
        if (!anyPeak || p[k] > v1) {
            v1 = p[k];
            b1 = k;
        }
        anyPeak = true;
        if (k >= 187 && k <= 529 && (b2 == 0 || p[k] > v2)) {
            v2 = p[k];
            b2 = k;
        }
        if (k >= 256 && k <= 427 && (b3 == 0 || p[k] > v3)) {
            v3 = p[k];
            b3 = k;
        }
    }
    if (!anyPeak)
        return maxBin;
    if (b1 >= 187 && b1 <= 529)
        return b1;
    if (v2 < v1 / 3)
        return b1;
    if (b3 != 0 && v3 >= v2 * 9 / 10)
        return b3;
    return b2;
}

int32_t rateFromBin(int bin) { return static_cast<int32_t>(bin * 60 * (1.0 / 1024) + 0.5); }

int32_t smoothedRate(int32_t rate, int32_t previous)
{
    if (previous > 0 && rate > 0)
        return (3 * rate + previous) / 4;
    return rate;
}

RespEngine::RespEngine(LineSink sink)
    : m_d(std::make_unique<Detector>()), m_delay(std::move(sink)), m_spectrum(kFftSize), m_power(kFftSize),
      m_spline(std::make_unique<Spline3Data>())
{ }

RespEngine::~RespEngine() = default;

bool RespEngine::feed(int32_t sample, int32_t flag)
{
    if (flag != 0 && flag != 1)
        return false;
    Detector &d = *m_d;
    const int32_t f = d.lpf20(sample);
    return advance(sample, flag, f, d.deltaFilter(f), true);
}

bool RespEngine::feedFiltered(int32_t sample, int32_t flag, int32_t lowPassed, int32_t slope)
{
    if (flag != 0 && flag != 1)
        return false;
    const bool own = m_catchUp > 0;
    if (own) {
        --m_catchUp;
        Detector &d = *m_d;
        lowPassed = d.lpf20(sample);
        slope = d.deltaFilter(lowPassed);
    }
    return advance(sample, flag, lowPassed, slope, own);
}

bool RespEngine::advance(int32_t sample, int32_t flag, int32_t lowPassed, int32_t slope, bool ownFilters)
{
    Detector &d = *m_d;
    ++m_sinceMeasure;
    ++m_sinceSuccess;
    ++m_secondCount;
    d.fifo[d.fifoPtr] = sample;
    d.fifoPtr = (d.fifoPtr + 1) % kFifoSize;

    const int previous = m_lastStep;
    m_lastStep = beatDetect(lowPassed, slope);
    if (previous == 1 && m_lastStep == 2) {
        // Learning has just ended: run the stored settle and learn samples
        // again so their beats count too. They pass through the filters a
        // second time, which a reader working ahead cannot know: when the
        // outputs came from it, this engine's own filters are first brought
        // to the state the samples so far leave (63 samples fill the
        // low-pass, its next 5 outputs the slope filter), and they serve
        // until the samples after the replay have pushed the replayed ones
        // out of both filters again.
        if (!ownFilters) {
            static_cast<PulseFilters &>(d) = PulseFilters{};
            for (int i = kPrime; i > 0; --i)
                d.deltaFilter(d.lpf20(d.fifo[(d.fifoPtr + kFifoSize - i) % kFifoSize]));
        }
        for (int i = 0; i < kReplay; ++i)
            beatDetect(d.fifo[(d.fifoPtr + kFifoSize - kReplay + i) % kFifoSize]);
        if (!ownFilters)
            m_catchUp = kPrime;
    }

    if (flag == 1) {
        resetBeatDetect();
        m_lastStep = 0;
        d.rrCount = 0;
        m_rateDisp = m_rateOld = m_rate = 0;
        m_sinceMeasure = 0;
        m_sinceSuccess = 0;
    }

    if (m_sinceMeasure >= kMeasureEvery) {
        if (measure()) {
            m_rateDisp = smoothedRate(m_rate, m_rateOld);
            m_rateOld = m_rate;
            m_sinceSuccess = 0;
        } else {
            m_rateOld = 0;
        }
        m_sinceMeasure = 0;
    }
    if (m_sinceSuccess > kStaleAfter)
        m_rateDisp = 0;

    if (m_secondCount == kSampleRate) {
        m_secondCount = 0;
        m_delay.push(m_rateDisp);
    }
    return true;
}

void RespEngine::finish() { m_delay.flush(); }

bool RespEngine::measure()
{
    Detector &d = *m_d;
    if (d.rrCount < 10)
        return false;
    int64_t total = 0;
    for (int i = 0; i < d.rrCount; ++i)
        total += d.rr[i];
    if (total < kMinWindow)
        return false;

    // The newest intervals covering 30 s (all of them when they cover less).
    int n = d.rrCount;
    int64_t q = total;
    if (total >= kWindow) {
        q = 0;
        n = 0;
        while (n < d.rrCount && q < kWindow)
            q += d.rr[d.rrCount - 1 - n++];
    }
    m_window.resize(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j)
        m_window[static_cast<size_t>(j)] = d.rr[d.rrCount - 1 - j];
    std::copy(d.rr + d.rrCount - n, d.rr + d.rrCount, d.rr);
    d.rrCount = n;

    const int r = numeric::calculateAvgRr(m_window.data(), n, kSampleRate, numeric::AvgRrVariant::Resp);
    if (r <= 0)
        return false;
    if (!numeric::cleanIntervals(m_window.data(), n, r, m_clean))
        return false;
    if (!numeric::buildKnots(m_clean, *m_spline) || Spline3(m_spline.get()) == 0)
        return false;

    // Every spline value feeds the low-pass ring; only every 50th output from
    // index 429 on is used, so only those are computed.
    m_values.clear();
    numeric::evaluateSpline(*m_spline, [this](float value) { m_values.push_back(value); });
    const int count = static_cast<int>(m_values.size());
    m_taken.clear();
    for (int index = kFirstFiltered; index < count; index += kDecimation)
        m_taken.push_back(index);
    m_filtered.resize(m_taken.size());
    m_lpf.pushAndFilter(m_values.data(), count, m_taken.data(), static_cast<int>(m_taken.size()), m_filtered.data());
    if (m_filtered.empty())
        return false;
    m_series.assign(m_filtered.begin(), m_filtered.end());
    double mean = 0;
    for (double v : m_series)
        mean += v;
    mean /= static_cast<double>(m_series.size());

    // Only the first values are non-zero, and only the bins around the
    // breathing band are looked at.
    const size_t used = std::min(m_series.size(), static_cast<size_t>(kFftSize));
    for (size_t i = 0; i < used; ++i)
        m_series[i] -= mean;
    numeric::fftOfLeadingReal(kFftSize, m_series.data(), static_cast<int>(used), kLowBin - 1, kHighBin + 1,
                              m_spectrum.data());
    for (int k = kLowBin - 1; k <= kHighBin + 1; ++k) {
        const complex &c = m_spectrum[static_cast<size_t>(k)];
        m_power[static_cast<size_t>(k)] = (c.real * c.real + c.imag * c.imag) * 0.25;
    }

    const int bin = chooseBreathingBin(m_power.data());
    if (bin < 1)
        return false;
    m_rate = rateFromBin(bin);
    m_delay.backFill(static_cast<int>(q / kSampleRate), m_rate);
    return true;
}

} // namespace tl::resp
