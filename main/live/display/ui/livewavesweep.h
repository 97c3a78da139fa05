#pragma once

// The pulse wave as both live windows sweep it: the reports fill a ring, a
// timer draws five samples every 93 ms across 600 points (x 0 starts the
// sweep over and is not drawn), the level bar beside it shows the last
// sample drawn and every beat mark swept shows the heart (and is told: the
// live window sounds the beat tone). What differs between the windows are
// the chart's line colour, how far the ring must fill before the first
// sweep, the chart's height and margins, the level bar's name and width
// and the heart (Options); each window places the chart, the bar and the
// heart itself.
//
// The respiration flow and snore sweeps below are built the same way, on a
// panel of their own.

#include "live/display/sweepreader.h"
#include "live/display/ui/liveheart.h"

#include "charts/model/sampleseries.h"

#include <tl/platform/scheduler.h>

#include <QMargins>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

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
        int minChartHeight = 120;
        // A sweep without numbers under it, its plot in these margins (a
        // bed frame's: a few dozen pixels high with eight beds).
        std::optional<QMargins> bare;
        const char *barName = "PBar_wave";
        int barWidth = 14;
        LiveHeart::Options heart;
    };

    // The chart (Chart_Spo2Wave), the level bar and the heart as children
    // of `parent`.
    LiveWaveSweep(platform::IScheduler &scheduler, QWidget *parent, const Options &options);
    ~LiveWaveSweep();

    charts::ChartView *chart() const { return m_chart; }
    WaveLevelBar *bar() const { return m_bar; }
    LiveHeart &heart() { return m_heart; }

    // A beat mark was swept onto the chart (after the heart showed).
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
    LiveHeart m_heart;
    Options m_options;
    WaveSweepReader m_reader;
    charts::SampleSeries m_series;
    std::unique_ptr<platform::ITimer> m_timer; // Timer_pulse
};

// The respiration flow and snore sweeps, drawn alike: pairs fill a ring, a
// timer draws some of them a tick on the two charts, one over the other on
// a panel (Panel_snore, hidden until the window shows it). The windows give
// the sweep's width, pace and leads, how far the ring must fill before the
// first sweep, the charts' least height, margins and spacing, and what
// happens when pairs are about to be drawn.
class LiveFlowSweep
{
public:
    struct Options {
        SweepSpec spec;
        // As LiveWaveSweep's.
        int startAt = -1;
        int minChartHeight = 60;
        // As LiveWaveSweep's; and the space between the charts (-1: the
        // style's).
        std::optional<QMargins> bare;
        int spacing = -1;
    };

    // The panel with the two titled charts (Chart_flow, Chart_snore) as a
    // child of `parent`.
    LiveFlowSweep(platform::IScheduler &scheduler, QWidget *parent, const Options &options);
    ~LiveFlowSweep();

    QWidget *panel() const { return m_panel; }
    charts::ChartView *flowChart() const { return m_flow; }
    charts::ChartView *snoreChart() const { return m_snore; }

    // Pairs are about to be drawn this tick; false: this tick draws none.
    std::function<bool()> drawing;

    void append(uint16_t flow, uint16_t snore);
    void stop();
    void reset();
    bool running() const;
    const charts::SampleSeries &flowSeries() const { return m_flowSeries; }

private:
    void tick();

    QWidget *m_panel;
    charts::ChartView *m_flow;
    charts::ChartView *m_snore;
    Options m_options;
    SweepReader<FlowSnore> m_reader;
    charts::SampleSeries m_flowSeries;
    charts::SampleSeries m_snoreSeries;
    std::unique_ptr<platform::ITimer> m_timer; // Timer_FSnore
};

} // namespace tl::live
