#include "respengine.h"
#include "respdetector.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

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
constexpr size_t kBatchEvents = 256; // events handed to the keeper at once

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

// One step of the rate keeping on a thread of its own: batches are worked
// on in the order they are posted. At most a few wait; posting waits when
// they are more.
class RateStage
{
public:
    using Work = std::function<void(RateBatch &)>;
    explicit RateStage(Work work) : m_work(std::move(work)), m_thread([this] { run(); }) { }
    ~RateStage() { close(); }

    void post(RateBatch &&batch)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_queue.size() < kMaxWaiting; });
        m_queue.push_back(std::move(batch));
        m_changed.notify_all();
    }

    // Every posted batch worked on, the thread ended.
    void close()
    {
        if (!m_thread.joinable())
            return;
        {
            std::lock_guard lock(m_mutex);
            m_closed = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }

private:
    static constexpr size_t kMaxWaiting = 8;

    void run()
    {
        for (;;) {
            RateBatch batch;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [this] { return !m_queue.empty() || m_closed; });
                if (m_queue.empty())
                    return;
                batch = std::move(m_queue.front());
                m_queue.pop_front();
                m_changed.notify_all();
            }
            m_work(batch);
        }
    }

    Work m_work;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<RateBatch> m_queue;
    bool m_closed = false;
    std::thread m_thread;
};

// The two steps of the keeper, each on its own thread.
class RateThread
{
public:
    explicit RateThread(RateKeeper &keeper)
        : m_apply([&keeper](RateBatch &b) { keeper.apply(b); }), m_prepare([this, &keeper](RateBatch &b) {
              keeper.prepare(b);
              m_apply.post(std::move(b));
          })
    { }

    void post(RateBatch &&batch) { m_prepare.post(std::move(batch)); }
    void close()
    {
        m_prepare.close();
        m_apply.close();
    }

private:
    RateStage m_apply; // made first, ended last
    RateStage m_prepare;
};

RateKeeper::RateKeeper(RateDelayLine::Sink sink)
    : m_delay(std::move(sink)), m_spectrum(kFftSize), m_power(kFftSize), m_spline(std::make_unique<Spline3Data>())
{ }

RateKeeper::~RateKeeper() = default;

void RateKeeper::prepare(RateBatch &batch)
{
    for (RateEvent &e : batch.events) {
        if (!e.window)
            continue;
        e.seriesFirst = static_cast<uint32_t>(batch.series.size());
        e.prepared = prepareWindow(batch.intervals.data() + e.first, static_cast<int>(e.count), batch.series);
        e.seriesCount = static_cast<uint32_t>(batch.series.size()) - e.seriesFirst;
    }
}

void RateKeeper::apply(const RateBatch &batch)
{
    for (const RateEvent &e : batch.events) {
        // The quiet samples only age the last success.
        m_sinceSuccess += e.quietBefore;
        if (m_sinceSuccess > kStaleAfter)
            m_rateDisp = 0;

        ++m_sinceSuccess;
        if (e.reset) {
            m_rateDisp = m_rateOld = m_rate = 0;
            m_sinceSuccess = 0;
        }
        if (e.measure) {
            if (e.prepared && measure(batch.series.data() + e.seriesFirst, static_cast<int>(e.seriesCount), e.span)) {
                m_rateDisp = smoothedRate(m_rate, m_rateOld);
                m_rateOld = m_rate;
                m_sinceSuccess = 0;
            } else {
                m_rateOld = 0;
            }
        }
        if (m_sinceSuccess > kStaleAfter)
            m_rateDisp = 0;
        if (e.second)
            m_delay.push(m_rateDisp);
    }
}

RespEngine::RespEngine(LineSink sink, bool ownThread)
    : m_d(std::make_unique<Detector>()), m_keeper(std::make_unique<RateKeeper>(std::move(sink)))
{
    if (ownThread)
        m_thread = std::make_unique<RateThread>(*m_keeper);
}

RespEngine::~RespEngine()
{
    // Lines that have left the delay line so far still reach the sink.
    handOver();
    m_thread.reset();
}

void RespEngine::handOver()
{
    if (m_batch.events.empty())
        return;
    if (m_thread) {
        m_thread->post(std::move(m_batch));
        m_batch = RateBatch{};
    } else {
        m_keeper->prepare(m_batch);
        m_keeper->apply(m_batch);
        m_batch.events.clear();
        m_batch.intervals.clear();
        m_batch.series.clear();
    }
}

// The trough of a beat was found (detect step 2): its interval is added and
// the threshold follows the last three beats.
void RespEngine::troughFound()
{
    Detector &d = *m_d;
    // The trough of the wave: the newest of equal minima.
    int32_t lowest = 16777215;
    int at = 0;
    for (int k = 1; k <= d.stepCnt + 15; ++k) {
        const int32_t v = d.peakBuf[(d.peakPtr + 500 - k) % 500];
        if (v < lowest) {
            lowest = v;
            at = k;
        }
    }
    d.peakToDownOld = d.peakToDownNew;
    d.peakToDownNew = at;
    if (d.beatStep == 0)
        d.beatStep = 1;
    else
        addInterval(d.rrCnt + d.peakToDownOld - d.peakToDownNew);
    d.rrCnt = 0;
    d.transMax1 = d.transMax2;
    d.transMax2 = d.transMax3;
    d.transMax3 = d.tmpMaxTrans / 2;
    int c = 0;
    int64_t s = 0;
    for (int32_t m : {d.transMax1, d.transMax2, d.transMax3}) {
        if (m > 0) {
            ++c;
            s += m;
        }
    }
    if (c == 1 || c == 2)
        d.transThd = static_cast<int32_t>(s / c);
    else if (c == 3)
        d.transThd = d.transMax1 / 4 + d.transMax2 / 4 + d.transMax3 / 2;
    d.tmpMaxTrans = 0;
    d.detectStep = 3;
}

// The per-sample steps of the beat detection, made part of the loop over a
// block of lines (they run for every sample; a call each cost about a
// quarter of the detection's time). Only this file calls them.
#define TL_RESP_HOT __attribute__((always_inline)) inline

TL_RESP_HOT void RespEngine::beatDetecting()
{
    Detector &d = *m_d;
    d.delta1 = d.delta2;
    d.delta2 = d.delta3;
    d.delta3 = d.delta4;
    d.delta4 = d.delta;
    if (++d.periodCnt > 599) {
        d.transThd >>= 1;
        d.transMax1 = d.transMax2 = d.transMax3 = 0;
        d.tmpMaxTrans = 0;
        d.periodCnt = 0;
    }
    if (d.transThd < 20)
        d.transThd = 20;
    d.tmpMaxTrans = std::max(d.tmpMaxTrans, d.transNew);
    // 16 bits in the original; saturating keeps a long gap a long interval.
    if (d.rrCnt < 32767)
        ++d.rrCnt;
    ++d.stepCnt;

    switch (d.detectStep) {
    case 0: // wait for a rise through the threshold
        if (d.transOld < d.transMid && d.transMid <= d.transNew && d.transMid > d.transThd
            && d.transOld <= d.transThd) {
            d.detectStep = 1;
            d.stepCnt = 0;
        }
        break;
    case 1: // wait for the end of the falling slope
        if (d.stepCnt > 200) {
            d.detectStep = 0;
            d.stepCnt = 0;
        } else if (d.delta1 < 0 && d.delta2 < 0 && d.delta3 < 0 && d.delta4 >= 0) {
            d.detectStep = 2;
            d.stepCnt = 0;
        }
        break;
    case 2: // wait for the fall below the threshold
        if (d.stepCnt > 200) {
            d.detectStep = 0;
            d.stepCnt = 0;
        } else if (d.transOld > d.transMid && d.transMid >= d.transNew && d.transMid < d.transThd) {
            troughFound();
        }
        break;
    default: // refractory
        if (d.stepCnt > 19) {
            d.detectStep = 0;
            d.stepCnt = 0;
            d.periodCnt = 0;
        }
        break;
    }
}

TL_RESP_HOT int RespEngine::beatDetect(int32_t sample)
{
    Detector &d = *m_d;
    const int32_t f = d.lpf20(sample);
    return beatDetect(f, d.deltaFilter(f));
}

TL_RESP_HOT int RespEngine::beatDetect(int32_t f, int32_t slope)
{
    Detector &d = *m_d;
    ++d.counter;
    d.peakBuf[d.peakPtr] = f;
    if (++d.peakPtr == 500)
        d.peakPtr = 0;
    d.delta = slope;
    const int64_t fall = d.delta < 0 ? -int64_t{d.delta} : 0;
    const int newest = d.deltaPtr;
    d.deltaBuf[newest] = fall;
    if (++d.deltaPtr == 200)
        d.deltaPtr = 0;

    // Moving sum of the last 40 magnitudes; 64-bit, as 40 slopes of a 24-bit
    // wave can exceed 32 bits.
    d.deltaSum += fall - d.deltaBuf[newest >= 40 ? newest - 40 : newest + 160];
    d.transOld = d.transMid;
    d.transMid = d.transNew;
    d.transNew = static_cast<int32_t>(d.deltaSum / 200);

    switch (d.step) {
    case 0: // settle
        if (d.counter > 399) {
            d.step = 1;
            d.transSumLearning = 0;
            d.counter = 0;
        }
        break;
    case 1: // learn the threshold
        d.transSumLearning += d.transNew;
        if (d.counter > 999) {
            d.transThd = static_cast<int32_t>(d.transSumLearning / 1000);
            resetBeatDetecting();
            d.step = 2;
            d.counter = 0;
        }
        break;
    case 2: // wait
        if (d.counter > 399) {
            d.step = 3;
            d.counter = 0;
        }
        break;
    default: // detect
        beatDetecting();
        break;
    }
    return d.step;
}

TL_RESP_HOT bool RespEngine::advance(int32_t sample, int32_t flag, int32_t lowPassed, int32_t slope, bool ownFilters)
{
    Detector &d = *m_d;
    ++m_sinceMeasure;
    ++m_secondCount;
    d.fifo[d.fifoPtr] = sample;
    if (++d.fifoPtr == kFifoSize)
        d.fifoPtr = 0;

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

    // Most samples only pass time for the rate keeping: they are counted.
    if (flag != 1 && m_sinceMeasure < kMeasureEvery && m_secondCount != kSampleRate) {
        ++m_quiet;
        return true;
    }
    RateEvent e;
    if (flag == 1) {
        resetBeatDetect();
        m_lastStep = 0;
        d.rrCount = 0;
        m_sinceMeasure = 0;
        e.reset = true;
    }
    if (m_sinceMeasure >= kMeasureEvery) {
        e.measure = true;
        e.window = takeWindow(e);
        m_sinceMeasure = 0;
    }
    if (m_secondCount == kSampleRate) {
        m_secondCount = 0;
        e.second = true;
    }
    e.quietBefore = m_quiet;
    m_quiet = 0;
    m_batch.events.push_back(e);
    // Without a thread the lines leave at once, as they are due.
    if (!m_thread || m_batch.events.size() >= kBatchEvents)
        handOver();
    return true;
}

// advance() for the lines from i on while the beat detection is detecting
// (step 3) and the lines only pass time for the rate keeping: flag 0, no
// measurement or second due. The detection's state lives in locals over the
// run (stores to the rings cannot then force it back to memory). Stops before
// the first line that breaks one of these. Returns the index of the first
// line it did not take.
size_t RespEngine::advanceQuiet(const int32_t *flag, const int32_t *lowPassed, const int32_t *slope, size_t i, size_t n)
{
    Detector &d = *m_d;
    const size_t first = i;
    int peakPtr = d.peakPtr;
    int deltaPtr = d.deltaPtr;
    int32_t delta = d.delta;
    int64_t deltaSum = d.deltaSum;
    int32_t transOld = d.transOld, transMid = d.transMid, transNew = d.transNew;
    int32_t transThd = d.transThd;
    int32_t delta1 = d.delta1, delta2 = d.delta2, delta3 = d.delta3, delta4 = d.delta4;
    int periodCnt = d.periodCnt;
    int32_t tmpMaxTrans = d.tmpMaxTrans;
    int32_t rrCnt = d.rrCnt;
    int stepCnt = d.stepCnt;
    int detectStep = d.detectStep;
    int32_t *const peakBuf = d.peakBuf;
    int64_t *const deltaBuf = d.deltaBuf;
    // The lines before the next measurement or end of a second; the counters
    // below move on by the lines taken, at the end.
    const int due = std::min(kMeasureEvery - 1 - m_sinceMeasure, kSampleRate - 1 - m_secondCount);
    const size_t last = due > 0 ? std::min(n, i + static_cast<size_t>(due)) : i;
    for (; i < last; ++i) {
        if (flag[i] != 0)
            break;
        // advance(), less the store of the sample: the stored samples are
        // read only by the replay when learning ends, and those are the
        // settle and learn samples just before it, which never come here
        // (the detection is not in step 3 then).
        // beatDetect()
        peakBuf[peakPtr] = lowPassed[i];
        if (++peakPtr == 500)
            peakPtr = 0;
        delta = slope[i];
        const int64_t fall = delta < 0 ? -int64_t{delta} : 0;
        const int newest = deltaPtr;
        deltaBuf[newest] = fall;
        if (++deltaPtr == 200)
            deltaPtr = 0;
        deltaSum += fall - deltaBuf[newest >= 40 ? newest - 40 : newest + 160];
        transOld = transMid;
        transMid = transNew;
        transNew = static_cast<int32_t>(deltaSum / 200);
        // beatDetecting(), detect step 0
        delta1 = delta2;
        delta2 = delta3;
        delta3 = delta4;
        delta4 = delta;
        if (++periodCnt > 599) {
            transThd >>= 1;
            d.transMax1 = d.transMax2 = d.transMax3 = 0;
            tmpMaxTrans = 0;
            periodCnt = 0;
        }
        if (transThd < 20)
            transThd = 20;
        tmpMaxTrans = std::max(tmpMaxTrans, transNew);
        if (rrCnt < 32767)
            ++rrCnt;
        ++stepCnt;
        switch (detectStep) {
        case 0:
            if (transOld < transMid && transMid <= transNew && transMid > transThd && transOld <= transThd) {
                detectStep = 1;
                stepCnt = 0;
            }
            break;
        case 1:
            if (stepCnt > 200) {
                detectStep = 0;
                stepCnt = 0;
            } else if (delta1 < 0 && delta2 < 0 && delta3 < 0 && delta4 >= 0) {
                detectStep = 2;
                stepCnt = 0;
            }
            break;
        case 2:
            if (stepCnt > 200) {
                detectStep = 0;
                stepCnt = 0;
            } else if (transOld > transMid && transMid >= transNew && transMid < transThd) {
                d.peakPtr = peakPtr;
                d.stepCnt = stepCnt;
                d.rrCnt = rrCnt;
                d.tmpMaxTrans = tmpMaxTrans;
                d.transThd = transThd;
                troughFound();
                rrCnt = d.rrCnt;
                tmpMaxTrans = d.tmpMaxTrans;
                transThd = d.transThd;
                detectStep = d.detectStep;
            }
            break;
        default:
            if (stepCnt > 19) {
                detectStep = 0;
                stepCnt = 0;
                periodCnt = 0;
            }
            break;
        }
    }
    const int taken = static_cast<int>(i - first);
    m_sinceMeasure += taken;
    m_secondCount += taken;
    m_quiet += taken;
    d.counter += taken;
    if (i > first)
        m_lastStep = 3;
    d.peakPtr = peakPtr;
    d.deltaPtr = deltaPtr;
    d.delta = delta;
    d.deltaSum = deltaSum;
    d.transOld = transOld;
    d.transMid = transMid;
    d.transNew = transNew;
    d.transThd = transThd;
    d.delta1 = delta1;
    d.delta2 = delta2;
    d.delta3 = delta3;
    d.delta4 = delta4;
    d.periodCnt = periodCnt;
    d.tmpMaxTrans = tmpMaxTrans;
    d.rrCnt = rrCnt;
    d.stepCnt = stepCnt;
    d.detectStep = detectStep;
    return i;
}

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

size_t RespEngine::feedFiltered(const int32_t *sample, const int32_t *flag, const int32_t *lowPassed,
                                const int32_t *slope, size_t n)
{
    // feedFiltered() line by line, its steps in the loop.
    for (size_t i = 0; i < n; ++i) {
        if (m_catchUp == 0 && m_d->step == 3) {
            i = advanceQuiet(flag, lowPassed, slope, i, n);
            if (i == n)
                break;
        }
        if (flag[i] != 0 && flag[i] != 1)
            return i;
        if (m_catchUp > 0) {
            if (!feedFiltered(sample[i], flag[i], lowPassed[i], slope[i]))
                return i;
        } else if (!advance(sample[i], flag[i], lowPassed[i], slope[i], false)) {
            return i;
        }
    }
    return n;
}

void RespEngine::finish()
{
    handOver();
    if (m_thread)
        m_thread->close();
    m_keeper->finish();
}

bool RespEngine::takeWindow(RateEvent &e)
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
    e.first = static_cast<uint32_t>(m_batch.intervals.size());
    e.count = static_cast<uint32_t>(n);
    e.span = q;
    for (int j = 0; j < n; ++j)
        m_batch.intervals.push_back(d.rr[d.rrCount - 1 - j]);
    std::copy(d.rr + d.rrCount - n, d.rr + d.rrCount, d.rr);
    d.rrCount = n;
    return true;
}

bool RateKeeper::prepareWindow(const int32_t *window, int n, std::vector<double> &series)
{
    m_window.assign(window, window + n);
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
    numeric::appendSplineValues(*m_spline, m_values);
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
        series.push_back(m_series[i] - mean);
    return true;
}

bool RateKeeper::measure(const double *series, int used, int64_t q)
{
    numeric::fftOfLeadingReal(kFftSize, series, used, kLowBin - 1, kHighBin + 1, m_spectrum.data());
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
