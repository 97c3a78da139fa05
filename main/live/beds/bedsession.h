#pragma once

// One bed's engines put together, the bed's counterpart of LiveSession: the
// link's events and the frames its streaming scan handled go to the bed's
// own alarms (limit ranges of the bed's own model, no sound: beds have
// none), its own record keeper (records and temperatures of the patient the
// bed is assigned to in BT_tmp) and its display state, then on to the
// bed's frame when there is one.
//
// The frame gets every BedObserver call of the link unchanged (bed view),
// and what the reports mean as LiveObserver calls (view): each LiveObserver
// call comes after the engines took the report, so the getters below are
// already up to date when it arrives. Both views are optional.

#include "live/alarms/livealarms.h"
#include "live/beds/bedenvironment.h"
#include "live/beds/bedobserver.h"
#include "live/display/trendpager.h"
#include "live/link/liveobserver.h"
#include "live/records/liverecordkeeper.h"

#include <framemessages.h>

#include <tl/datetime.h>

#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace tl::live {

struct BedSessionEnvironment {
    int bedNo = 1;
    db::Database *database = nullptr;
    QString dataDir; // the patient folders
    platform::IScheduler *scheduler = nullptr;
    // The wall time at scheduler->nowMs() as the session is made.
    TDateTime wallNow = 0;
    // ModeNames of the language texts (modes 0..2).
    std::array<QString, 3> modeNames;
    // The program's limits as the settings hold them now. They are read at
    // each start of a connection and at each stop: a device's own limits
    // hold only while that device is connected. Unset: the default limits.
    std::function<AlarmLimits()> settingsLimits;
    // The record messages (a store that failed); beds say nothing about a
    // missing patient.
    LiveTexts texts;
    // StreamingEnabled of the bed's link; unset: always.
    std::function<bool()> streamingEnabled;
};

// What the bed's value boxes and labels show.
struct BedReadout {
    QString spo2 = QStringLiteral("--"); // stxtSpo2
    QString pr = QStringLiteral("--");   // stxtPr
    QString pi = QStringLiteral("--");   // stxtPI
    QString rr = QStringLiteral("--");   // lblRRV
    int mode = 0;
    QString modeName;        // lblModeV
    QString battery;         // after "Battery:": "3.0V" or a level; empty until known
    bool probe = false;      // lblProbe
    bool checkProbe = false; // lblCheckProbe
    bool soundsOff = true;   // the bed's alarms blink without sound
    int beatPeriodMs = 0;    // BeatPeriod
    // lblStartAt: the first start of a record since the bed began.
    std::optional<TDateTime> startedAt;
    // SBtn_AlertSet and the limit panels: the device told its limits.
    bool alarmPanel = false;
};

// The latest temperature (Panel_Temp is shown from the first).
struct BedTemperature {
    bool shown = false;
    TDateTime time = 0;
    double celsius = 0;
    double fahrenheit = 0;
    bool valid = false; // neither limit flag: the value shows, else "--"
    bool low = false;   // lblTempLow
    bool high = false;  // lblTempHigh
    bool stored = false;
};

// What one ParamReport did to the trend charts (Chart1, Chart2).
using BedTrendStep = TrendStep;

// What one TempReport did to the temperature charts.
using BedTempStep = TempStep;

// The five panels of a bed's status bar: the model, "UID:" and the serial
// number, the battery, "SW:"/"HW:" and the versions, the user ID. A panel
// stays empty until its value is first known (an empty model or version
// panel is what makes the link ask the device again); a missing version
// beside a known one shows "--". The captions are the frame's labels.
struct BedStatusCaptions {
    QString uid = QStringLiteral("UID:");
    QString battery = QStringLiteral("Battery:");
    QString software = QStringLiteral("SW:");
    QString hardware = QStringLiteral("HW:");
    QString userId = QStringLiteral("User ID:");
};
std::array<QString, 5> bedStatusPanels(const BedIdentity &identity, const QString &battery,
                                       const BedStatusCaptions &captions = {});

class BedSession final : public BedObserver
{
public:
    explicit BedSession(BedSessionEnvironment env);
    ~BedSession() override;
    BedSession(const BedSession &) = delete;
    BedSession &operator=(const BedSession &) = delete;

    int bedNo() const { return m_env.bedNo; }
    const LiveTexts &texts() const { return m_env.texts; }
    void setView(LiveObserver *view) { m_view = view; }
    void setBedView(BedObserver *view) { m_bedView = view; }
    // StreamingEnabled of the bed's link, once the link is made.
    void setStreamingEnabled(std::function<bool()> enabled) { m_env.streamingEnabled = std::move(enabled); }

    // The link's record hooks and observer (the bed's record lives here);
    // before the link is made from `env`.
    void attach(BedEnvironment &env);

    // Width of the trend and temperature charts (Cbox_Time), in seconds;
    // 30 min at first. The charts' right ends move with it.
    void setTimeSpan(int seconds);

    LiveAlarms &alarms() { return *m_alarms; }
    const LiveAlarms &alarms() const { return *m_alarms; }
    LiveRecordKeeper &records() { return *m_records; }
    // What the bed shows now; the values are "--" once they are stale.
    const BedReadout &readout() const;
    // The limits in effect and those the device answered outside its
    // model's ranges.
    const DeviceLimits &deviceLimits() const { return m_deviceLimits; }
    const BedTemperature &temperature() const { return m_temp; }
    const BedTrendStep &trendStep() const { return m_trend.step(); }
    const BedTempStep &tempStep() const { return m_tempPage.step(); }
    // BedAlarmSettings: the device's alarm settings as it last told them.
    const frames::AlarmBlock &alarmSettings() const { return m_alarmSettings; }
    const BedIdentity &identity() const { return m_identity; }

    // The patient was deleted from the register: a record the bed takes for
    // the patient goes with the patient's records, and the bed says why it
    // records no longer (when it held the patient).
    void patientDeleted(int indexNo);

    // A record message for the user (a store that failed), once per kind.
    std::function<void(const QString &)> message;

    // BedObserver.
    void linkStateChanged(BedLinkState state) override;
    void targetChanged(const QString &name, const QString &address) override;
    void portOpened(int port, qint32 baud) override;
    void adapterConnecting(const QString &address, const QString &name) override;
    void identityChanged(const BedIdentity &identity) override;
    void familyProbe(bool off) override;
    void streamingStarted() override;
    void connected(const BedConnection &connection) override;
    void deviceListChanged() override;
    void noSignal(bool reconnecting) override;
    void streamFrame(const frames::DeviceFrame &frame) override;
    void stopped() override;

private:
    void paramReport(const frames::DeviceFrame &frame, const frames::ParamReport &report);
    void tempReport(const frames::TempReport &report);
    void followPatient();
    // The program's limits again, until the connected device tells its own.
    void takeSettingsLimits();
    bool streaming() const { return !m_env.streamingEnabled || m_env.streamingEnabled(); }

    BedSessionEnvironment m_env;
    std::unique_ptr<platform::ISounds> m_silence;
    std::unique_ptr<LiveAlarms> m_alarms;
    std::unique_ptr<LiveRecordKeeper> m_records;
    LiveObserver *m_view = nullptr;
    BedObserver *m_bedView = nullptr;

    mutable BedReadout m_readout;
    DeviceLimits m_deviceLimits;
    BedTemperature m_temp;
    TrendPager m_trend;
    TempPage m_tempPage;
    frames::AlarmBlock m_alarmSettings;
    BedIdentity m_identity;
    int m_timeSpanSeconds = 30 * 60;
    // Elapsed time of the last streamed second (the trend's line breaks
    // after a silence).
    std::optional<qint64> m_lastSampleMs;
};

} // namespace tl::live
