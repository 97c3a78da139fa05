#pragma once

// What a bed frame shows of its bed's stream, under the bed's header and
// device list: the SpO2, pulse-rate, PI, respiration-rate and temperature
// boxes with their blinking and notices, the sweeping pulse wave with its
// level bar and heart, the flow and snore sweeps (shown with the first
// pairs), the SpO2 and pulse-rate trends with the temperature chart beside
// them and their options, and the device's identity and battery. The
// pieces are those of the single live window; the values, trend points and
// chart ranges shown are the bed session's. The frame tells it each report
// the session took and each change of the bed's link.

#include "live/display/trendreadout.h"
#include "live/display/ui/livetemperature.h"

#include "charts/model/sampleseries.h"

#include <tl/platform/scheduler.h>

#include <functional>
#include <memory>

class QLabel;
class QVBoxLayout;
class QWidget;

namespace tl::frames {
struct FlowSnoreSample;
struct ParamReport;
struct WaveSample;
} // namespace tl::frames

namespace tl::live {

class BedSession;
struct BedIdentity;
class LiveFlowSweep;
class LiveStatusPanels;
class LiveTrends;
class LiveValues;
class LiveWaveSweep;

class BedLiveView
{
public:
    // Builds its widgets as children of `frame`.
    BedLiveView(BedSession &session, platform::IScheduler &scheduler, QWidget *frame);
    ~BedLiveView();

    // The rows from the values down, in the frame's column.
    void placeIn(QVBoxLayout *column);
    // "Alarm sounds off": the frame places it with its own notices.
    QLabel *soundsOffNotice() const;

    // A left click on the wave chart.
    std::function<void()> waveClicked;
    // While the left button is held on a trend or temperature chart.
    std::function<void(const TrendReadout &readout, bool temperature)> readout;
    std::function<void(bool temperature)> readoutEnded;

    // The wave and flow panels follow the window's row height; the sweeps
    // start empty after every layout.
    void layOut(int wavePanelHeight);
    // The sweep timers stop, rings and sweeps empty.
    void resetSweeps();
    // The values, trends and identity back to their empty state.
    void clear();
    // The bed's alarms changed: blinking (in the alarms' phase), values,
    // notices.
    void alarmsChanged();

    bool spo2Blinking() const;
    bool spo2Shaded() const;
    bool sweeping() const;
    const charts::SampleSeries &waveSweep() const;
    const charts::SampleSeries &flowSweep() const;
    LiveTrends &trends() { return *m_trends; }

    // The session's reports, after it took them.
    void paramReport(const frames::ParamReport &report);
    void waveSamples(const std::vector<frames::WaveSample> &samples);
    void flowSnore(const frames::FlowSnoreSample &sample);
    void tempReport();
    void respRate();
    void battery(int value);
    void noticesChanged(); // a status report, the family's probe flag
    void noSignal();
    // The bed's link.
    void identityChanged(const BedIdentity &identity);
    void linkIdle();
    void streamingStarted();
    void stopped();

private:
    QWidget *buildValues();
    QWidget *buildWave();
    void showReadout();
    void showTemperature();

    BedSession &m_session;
    platform::IScheduler &m_scheduler;
    QWidget *m_frame;

    // SpO2, pulse rate, PI, respiration rate and temperature boxes, with
    // the bed's notices.
    QWidget *m_valuesRow = nullptr; // Panel_Spo2A
    std::unique_ptr<LiveValues> m_values;
    // The wave with its level bar and heart (Panel_img), the flow and snore
    // sweeps.
    QWidget *m_wavePanel = nullptr;
    std::unique_ptr<LiveWaveSweep> m_sweep;
    std::unique_ptr<LiveFlowSweep> m_flowSweep;
    // Chart1 and Chart2, their cursor and the options row; the temperature
    // chart beside them.
    LiveTrends *m_trends = nullptr;
    QWidget *m_tempPanel = nullptr;
    std::unique_ptr<LiveTemperature> m_temperature;
    LiveTemperature::Readout m_tempReadout; // in the temperature's box
    // The device's identity, versions and battery.
    std::unique_ptr<LiveStatusPanels> m_status;
};

} // namespace tl::live
