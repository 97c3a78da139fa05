#pragma once

// The pulse wave as both live windows sweep it: the reports fill a ring, a
// timer draws five samples every 93 ms across 600 points (x 0 starts the
// sweep over and is not drawn), the level bar beside it shows the last
// sample drawn and every beat mark swept is told (the window shows its
// heart; the live window sounds the beat tone). What differs between the
// windows are the chart's line colour, how far the ring must fill before
// the first sweep, and whether the chart is cleared in its background
// colour when the sweep starts over (Options).

#include "live/display/sweepreader.h"

#include "charts/model/sampleseries.h"

#include <tl/platform/scheduler.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace tl::charts {
class ChartView;
}

namespace tl::live {

class WaveLevelBar;

class LiveWaveSweep
{
public:
    struct Options {
        int32_t lineColour = 0;
        // The sweep waits until the writer is past this point of the ring
        // (-1: it starts with the first samples).
        int startAt = -1;
    };

    // Adds its series to `chart`; `bar` shows the level.
    LiveWaveSweep(platform::IScheduler &scheduler, charts::ChartView *chart, WaveLevelBar *bar, const Options &options);
    ~LiveWaveSweep();

    // A beat mark was swept onto the chart.
    std::function<void()> beat;
    // The sweep starts over at x 0 (before the chart is redrawn).
    std::function<void()> restarting;

    // Wave samples as the device reports them (a value and a beat mark).
    template <typename Samples> void append(const Samples &samples)
    {
        std::vector<uint8_t> bytes;
        bytes.reserve(samples.size());
        for (const auto &s : samples)
            bytes.push_back(uint8_t((s.value & 0x7F) | (s.beat ? 0x80 : 0)));
        appendBytes(bytes);
    }
    // The timer stops and the ring empties; the sweep drawn stays.
    void stop();
    // Also the sweep empties and the chart is redrawn.
    void reset();
    bool running() const;
    const charts::SampleSeries &series() const { return m_series; }

private:
    void appendBytes(const std::vector<uint8_t> &bytes);
    void tick();

    charts::ChartView *m_chart;
    WaveLevelBar *m_bar;
    Options m_options;
    WaveSweepReader m_reader;
    charts::SampleSeries m_series;
    std::unique_ptr<platform::ITimer> m_timer; // Timer_pulse
};

// The respiration flow and snore sweeps, drawn alike: pairs fill a ring, a
// timer draws some of them a tick on the two charts. The windows give the
// sweep's width, pace and leads, how far the ring must fill before the
// first sweep, and what happens when pairs are about to be drawn.
class LiveFlowSweep
{
public:
    struct Options {
        SweepSpec spec;
        // As LiveWaveSweep's.
        int startAt = -1;
    };

    LiveFlowSweep(platform::IScheduler &scheduler, charts::ChartView *flow, charts::ChartView *snore,
                  const Options &options);
    ~LiveFlowSweep();

    // Pairs are about to be drawn this tick; false: this tick draws none.
    std::function<bool()> drawing;

    void append(uint16_t flow, uint16_t snore);
    void stop();
    void reset();
    bool running() const;
    const charts::SampleSeries &flowSeries() const { return m_flowSeries; }

private:
    void tick();

    charts::ChartView *m_flow;
    charts::ChartView *m_snore;
    Options m_options;
    SweepReader<FlowSnore> m_reader;
    charts::SampleSeries m_flowSeries;
    charts::SampleSeries m_snoreSeries;
    std::unique_ptr<platform::ITimer> m_timer; // Timer_FSnore
};

} // namespace tl::live
