#pragma once

#include "live/alarms/alarmtexts.h"
#include "live/alarms/livealarms.h"
#include "live/link/livelink.h"
#include "live/records/liverecordkeeper.h"
#include "live/session/livesession.h"

#include "charts/model/sampleseries.h"

#include <QDialog>

#include <memory>

class QLabel;
class QStatusBar;

namespace tl::core {
struct AppGlobals;
}
namespace tl::charts {
class ChartView;
}
namespace tl::db {
class Database;
}
namespace tl::platform {
class ISounds;
}

namespace tl::live {

// What the window stores into and sounds through. Without a database
// nothing is recorded; without sounds the window plays through its own
// QtSounds.
struct LiveViewServices {
    db::Database *db = nullptr;
    platform::ISounds *sounds = nullptr;
};

// The single-device live window: the patient chosen for reception, the
// port, the device's values and identity. A thin shell over LiveLink: the
// link starts when the window is shown and closes with it (Esc).
class TForm_RealWaveN : public QDialog, private LiveObserver
{
    Q_OBJECT

public:
    // `env` without an observer: the window observes its own link.
    TForm_RealWaveN(core::AppGlobals &g, LiveEnvironment env, QWidget *parent = nullptr,
                    LiveViewServices services = {});
    ~TForm_RealWaveN() override;

    LiveLink &link() { return *m_link; }
    LiveAlarms &alarms() { return *m_alarms; }
    // The keeper of the record while the window is open (null without a
    // database).
    LiveRecordKeeper *records() { return m_records.get(); }

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    // LiveObserver.
    void portOpened(int portNumber, qint32 baud) override;
    void identityChanged(const DeviceIdentity &identity) override;
    void monitoringStarted() override;
    void noSignal(bool reconnecting) override;
    void paramReport(const frames::ParamReport &report) override;
    void statusReport(const frames::StatusReport &report) override;
    void familyProbe(bool off) override;
    void waveSamples(const std::vector<frames::WaveSample> &samples) override;
    void tempReport(const frames::TempReport &report) override;
    void respRate(int rate) override;
    void battery(int value) override;

    void showAlarms();
    void showMessage(const QString &text);
    void showNoValues();
    void startCharts();
    void showIdentity();
    QLabel *label(const char *name, QWidget *parent);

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
    QLabel *m_spo2 = nullptr;
    QLabel *m_pr = nullptr;
    QLabel *m_pi = nullptr;
    QLabel *m_rr = nullptr;
    QLabel *m_temp = nullptr;
    QLabel *m_probe = nullptr;
    QLabel *m_checkProbe = nullptr;
    // The SpO2 and pulse-rate trend since the window opened and the pleth
    // wave sweeping across; both are only appended to between sweeps.
    charts::ChartView *m_trend = nullptr;
    charts::ChartView *m_wave = nullptr;
    charts::SampleSeries m_spo2Trend;
    charts::SampleSeries m_prTrend;
    charts::SampleSeries m_waveSweep;
    TDateTime m_openWall = 0;
    qint64 m_openMs = 0;
    int m_sweepX = 0;
    // Sound and record messages of the live view.
    QLabel *m_message = nullptr;
    QLabel *m_panelId = nullptr;
    QLabel *m_panelVersion = nullptr;
    QLabel *m_panelBattery = nullptr;
    // Captions the status panels are built from (hidden labels, texts set
    // by the loader).
    QLabel *m_idName = nullptr;
    QLabel *m_verS = nullptr;
    QLabel *m_verH = nullptr;
    QLabel *m_uid = nullptr;
    QLabel *m_userIdCaption = nullptr;
    QLabel *m_batteryCaption = nullptr;
};

} // namespace tl::live
