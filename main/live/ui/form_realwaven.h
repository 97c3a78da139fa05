#pragma once

#include "live/alarms/alarmtexts.h"
#include "live/alarms/livealarms.h"
#include "live/display/trendpager.h"
#include "live/display/trendreadout.h"
#include "live/link/livelink.h"
#include "live/records/liverecordkeeper.h"
#include "live/session/livesession.h"

#include <QDialog>
#include <QPointer>

#include <functional>
#include <initializer_list>
#include <optional>

#include <memory>

class QComboBox;
class QLabel;
class QPushButton;
class QStatusBar;

namespace tl::core {
struct AppGlobals;
}
namespace tl::db {
class Database;
}
namespace tl::platform {
class IMessages;
class ISounds;
} // namespace tl::platform

namespace tl::live {

// What the window stores into and sounds through. Without a database
// nothing is recorded; without sounds the window plays through the sound
// module in the program folder's lan/ (ModuleSounds).
struct LiveViewServices {
    db::Database *db = nullptr;
    platform::ISounds *sounds = nullptr;
    // Boxes (the close question, a record that could not be stored at
    // close); without it, the desktop's message boxes.
    platform::IMessages *messages = nullptr;
};

class LiveAlarmPanel;
class LiveTrends;
class LiveStatusPanels;
class LiveTemperature;
class LiveValues;
class LiveFlowSweep;
class LiveWaveSweep;

// The single-device live window: the patient chosen for reception, the
// port, the device's values and identity, the sweeping pulse wave with the
// beat indicator, the trends, temperature and flow/snore charts, the alarm
// and mute buttons and the alarm-limit panel. A thin shell over LiveLink and
// LiveSession: the link starts when the window is shown and closes with it
// (Esc or the close box, after a question; Esc while the limit panel shows
// closes only the panel).
class TForm_RealWaveN : public QDialog, private LiveObserver
{
    Q_OBJECT

public:
    // Set by the program: when the window closes while monitoring ran, the
    // device it streamed from and its port (the connection window, when it
    // is open, records them in its list).
    std::function<void(const QString &name, const QString &address, int port)> closedWhileStreaming;

    // `env` without an observer: the window observes its own link.
    TForm_RealWaveN(core::AppGlobals &g, LiveEnvironment env, QWidget *parent = nullptr,
                    LiveViewServices services = {});
    ~TForm_RealWaveN() override;

    LiveLink &link() { return *m_link; }
    LiveAlarms &alarms() { return *m_alarms; }
    // The keeper of the record while the window is open (null without a
    // database).
    LiveRecordKeeper *records() { return m_records.get(); }

    // The sweep timers (93 ms) and the heart's (50 ms) run.
    bool sweeping() const;

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;
    // Esc and the title bar's close end the monitoring and its alarms: the
    // window asks first.
    void reject() override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // LiveObserver.
    void portOpened(int portNumber, qint32 baud) override;
    void identityChanged(const DeviceIdentity &identity) override;
    void modelOptionsChanged(const ModelOptions &options) override;
    void monitoringStarted() override;
    void noSignal(bool reconnecting) override;
    void paramReport(const frames::ParamReport &report) override;
    void statusReport(const frames::StatusReport &report) override;
    void familyProbe(bool off) override;
    void waveSamples(const std::vector<frames::WaveSample> &samples) override;
    void tempReport(const frames::TempReport &report) override;
    void flowSnore(const frames::FlowSnoreSample &sample) override;
    void respRate(int rate) override;
    void battery(int value) override;
    void battery(int value, bool fromValueReport);
    void alarmBlock(const frames::AlarmBlock &block) override;
    void alarmItem(const frames::AlarmItem &item) override;

    QWidget *buildTempPanel();
    QWidget *buildSnorePanel();
    void alertSetClicked();
    void alarmSettingsAccepted(const frames::AlarmBlock &block);
    void closeAlarmPanel();
    void showDeviceSettings();
    void fillAlarmPanel();
    void showAlarms();
    void showMessage(const QString &text);
    void showNoValues();
    void startCharts();
    QLabel *label(const char *name, QWidget *parent);
    QWidget *buildReadout(QWidget *over, const char *panel, std::initializer_list<const char *> labels);
    void showReadout(const TrendReadout &readout, bool temperature);
    void placeReadouts();
    void placeAlarmPanel();
    void resizeEvent(QResizeEvent *event) override;
    bool focusNextPrevChild(bool next) override;

    core::AppGlobals &m_g;
    LiveViewServices m_services;
    platform::IScheduler *m_scheduler = nullptr;
    std::unique_ptr<platform::ISounds> m_ownSounds;
    std::unique_ptr<LiveAlarms> m_alarms;
    std::unique_ptr<LiveRecordKeeper> m_records;
    std::unique_ptr<LiveSession> m_session;
    std::unique_ptr<LiveLink> m_link;
    DeviceIdentity m_identity;
    QLabel *m_patient = nullptr;
    QLabel *m_caseId = nullptr;
    QLabel *m_port = nullptr;
    // SpO2, pulse rate, PI and respiration rate with their blinking.
    std::unique_ptr<LiveValues> m_values;
    QLabel *m_temp = nullptr;
    QLabel *m_noDevice = nullptr;
    LiveTexts m_texts;
    // The record's start: the loader's caption, then the first valid second.
    QLabel *m_startAt = nullptr;
    QString m_startAtCaption;
    // The SpO2 and pulse-rate trends with their cursor and options (the
    // bed frames' component) and the pleth wave sweeping across.
    LiveTrends *m_trends = nullptr;
    TrendPager m_pager;
    std::optional<qint64> m_lastTrendMs;
    bool m_trendPageStarted = false;  // the record's first second began a page
    QWidget *m_readout = nullptr;     // Panel_Spo2
    QWidget *m_tempReadout = nullptr; // Panel_tempInfo
    QLabel *m_mode = nullptr;
    QLabel *m_modeV = nullptr;
    TDateTime m_openWall = 0;
    qint64 m_openMs = 0;
    TDateTime wallNow() const;

    // The pulse wave and flow/snore sweeps: reports fill the rings, the
    // 93 ms timers draw five samples a tick; the heart follows the beat
    // marks swept.
    std::unique_ptr<LiveWaveSweep> m_sweep;
    std::unique_ptr<LiveFlowSweep> m_flowSweep;

    // Temperature: value, notices and one chart per unit.
    QWidget *m_tempPanel = nullptr;
    QComboBox *m_tempUnitBox = nullptr;
    std::unique_ptr<LiveTemperature> m_temperature;
    TempPage m_tempPage;

    // Alarm buttons, the device's alarm settings and the limit panel.
    QPushButton *m_alertSet = nullptr;
    QPushButton *m_sndStop = nullptr;
    QPushButton *m_sndStart = nullptr;
    QString m_soundOnText;
    QWidget *m_limitPanels = nullptr;
    QLabel *m_spo2LowV = nullptr;
    QLabel *m_prLowV = nullptr;
    QLabel *m_prHighV = nullptr;
    LiveAlarmPanel *m_alarmPanel = nullptr;
    QPointer<QWidget> m_focusBeforePanel;
    // Sound and record messages of the live view.
    QLabel *m_message = nullptr;
    // The device's identity, versions and battery.
    std::unique_ptr<LiveStatusPanels> m_status;
};

} // namespace tl::live
