// Respiration rate from a pulse wave (200 samples per second): beats are found
// on the falling slope of the wave, their intervals are resampled through a
// spline and a low-pass filter, and the breathing rate is read from the FFT of
// the interval series. One output line per 200 samples, through a 60-line
// delay so a later measurement can still fill earlier seconds.
#pragma once

#include "numeric_internal.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace tl::resp {

constexpr int kSampleRate = 200;

struct Detector;

// The 60-line delay of the output. Lines leave when the 60th is added; the
// rest leave at the end.
class RateDelayLine
{
public:
    using Sink = std::function<void(int32_t)>;
    explicit RateDelayLine(Sink sink) : m_sink(std::move(sink)) { }

    void push(int32_t rate);
    // Sets the newest `seconds` held lines (at most all held) to rate, but only
    // when none of them holds a rate yet.
    void backFill(int seconds, int32_t rate);
    void flush();
    int held() const { return m_count; }

private:
    Sink m_sink;
    int32_t m_lines[60] = {};
    int m_count = 0;
};

// Picks the breathing bin from the power spectrum (bins 150..700 are looked
// at; power must hold at least 702 values). 0 when there is none.
int chooseBreathingBin(const double *power);
// Breaths per minute of a bin of the 4096-point spectrum at 4 values/s.
int32_t rateFromBin(int bin);
// The displayed rate after a new measurement: weighted toward the new one.
int32_t smoothedRate(int32_t rate, int32_t previous);

// What the beat detection hands to the rate keeping, in sample order: the
// samples where nothing but time passes are only counted; a sample where a
// restart, a measurement or the end of a second falls is one event.
struct RateEvent {
    int32_t quietBefore = 0; // samples before this one with no event
    bool reset = false;      // a restart flag
    bool measure = false;    // a measurement was due
    bool window = false;     // ... and the intervals held a window for it
    bool second = false;     // a second ended: one output line
    int64_t span = 0;        // the window's length in samples
    uint32_t first = 0;      // the window's intervals (newest first) in the batch
    uint32_t count = 0;
    // Set by RateKeeper::prepare: the window's series less its mean, ready
    // for the spectrum (none when the window failed before).
    bool prepared = false;
    uint32_t seriesFirst = 0;
    uint32_t seriesCount = 0;
};

struct RateBatch {
    std::vector<RateEvent> events;
    std::vector<int32_t> intervals;
    std::vector<double> series;
};

// The measurements and the displayed rate: the analysis of each window
// (spline, low-pass, spectrum) and the delay line. Fed the events in order,
// it gives the lines the engine promises; it keeps no link to the beat
// detection, so it can run on a thread of its own.
class RateKeeper
{
public:
    explicit RateKeeper(RateDelayLine::Sink sink);
    ~RateKeeper();

    // Two steps, each in event order, the second after the first for each
    // batch (they may run on two threads, one batch apart): the series of
    // each window (the low-pass ring carries over from one to the next), and
    // the spectra and the rates.
    void prepare(RateBatch &batch);
    void apply(const RateBatch &batch);
    void finish() { m_delay.flush(); }

private:
    bool prepareWindow(const int32_t *window, int n, std::vector<double> &series);
    bool measure(const double *series, int used, int64_t span);

    RateDelayLine m_delay;
    numeric::LpfRing m_lpf;
    int32_t m_rate = 0;
    int32_t m_rateOld = 0;
    int32_t m_rateDisp = 0;
    int m_sinceSuccess = 0;

    // Scratch of one measurement, kept to avoid reallocating.
    std::vector<int32_t> m_window;
    std::vector<float> m_clean;
    std::vector<float> m_values;
    std::vector<int> m_taken;
    std::vector<float> m_filtered;
    std::vector<double> m_series;
    std::vector<complex> m_spectrum;
    std::vector<double> m_power;
    std::unique_ptr<Spline3Data> m_spline;
};

class RateThread;

class RespEngine
{
public:
    using LineSink = std::function<void(int32_t)>;
    // With `ownThread` the measurements run on a second thread; the lines are
    // the same, and they reach the sink from that thread (all of them before
    // finish() or the destructor returns).
    explicit RespEngine(LineSink sink, bool ownThread = false);
    ~RespEngine();

    // One input line. Returns false, doing nothing, for a flag other than 0/1.
    bool feed(int32_t sample, int32_t flag);
    // The same, with the outputs of the front filters for this sample worked
    // out ahead by a PulseFilters that was fed every sample of the input up
    // to this one (see respdetector.h). Gives the same lines as feed(); an
    // engine is fed one way only.
    bool feedFiltered(int32_t sample, int32_t flag, int32_t lowPassed, int32_t slope);
    // Lines of the four arrays in turn, as feedFiltered() one by one; stops
    // before a line with a bad flag. Returns how many lines were taken.
    size_t feedFiltered(const int32_t *sample, const int32_t *flag, const int32_t *lowPassed, const int32_t *slope,
                        size_t n);
    // End of input: the held lines leave.
    void finish();

private:
    bool advance(int32_t sample, int32_t flag, int32_t lowPassed, int32_t slope, bool ownFilters);
    size_t advanceQuiet(const int32_t *flag, const int32_t *lowPassed, const int32_t *slope, size_t i, size_t n);
    int beatDetect(int32_t sample);
    int beatDetect(int32_t lowPassed, int32_t slope);
    void resetBeatDetect();
    void beatDetecting();
    void troughFound();
    void resetBeatDetecting();
    void addInterval(int32_t interval);
    bool takeWindow(RateEvent &event);
    void handOver();

    std::unique_ptr<Detector> m_d;
    std::unique_ptr<RateKeeper> m_keeper;
    std::unique_ptr<RateThread> m_thread;
    RateBatch m_batch;
    int32_t m_quiet = 0;

    int m_lastStep = 0;
    int m_sinceMeasure = 0;
    int m_secondCount = 0;
    // Samples after a replay whose filter outputs this engine still works out
    // itself (the replayed samples passed through its own filters only).
    int m_catchUp = 0;
};

} // namespace tl::resp
