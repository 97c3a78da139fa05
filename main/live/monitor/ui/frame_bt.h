#pragma once

#include "core/database/beddevices.h"
#include "live/beds/bedobserver.h"
#include "live/beds/bedsession.h"
#include "live/bedworkers/bedpanel.h"
#include "live/bedworkers/bedworkers.h"
#include "live/display/trendreadout.h"
#include "live/link/liveobserver.h"
#include "live/records/liverecordkeeper.h"

#include "charts/model/sampleseries.h"

#include <tl/platform/scheduler.h>

#include <QFrame>

#include <memory>

class QLabel;
class QPushButton;
class QStandardItemModel;
class QTableView;

namespace tl::live {

class BedLiveView;
class LiveTrends;

// One bed of the multi-bed monitor: its header (patient and lock, the
// start, stop and worker buttons, the connection line and the bed's
// notices) and the connection panel with the bed's device list, over what
// the bed streams (BedLiveView: values, sweeps, trends, temperature and the
// device's identity). A thin widget: the bed's link reports through
// BedObserver, and its session tells through LiveObserver when a report was
// taken; the values, trend points and chart ranges shown are the session's.
// Every button is a signal the monitor handles.
class TFrameBT : public QFrame, public LiveObserver, public BedObserver
{
    Q_OBJECT

public:
    TFrameBT(BedSession &session, platform::IScheduler &scheduler, QWidget *parent = nullptr);
    ~TFrameBT() override;

    int bedNo() const { return m_bedNo; }

    // LayoutBedFrame: the wave and flow panels follow the window's row
    // height; the sweeps start empty after every layout.
    void LayoutBedFrame(int wavePanelHeight);
    // ResetWaveBuffers: the sweep timers stop, rings and sweeps empty.
    void ResetWaveBuffers();
    // The values, trends and identity back to their empty state.
    void clearDisplay();

    // The buttons and labels that follow the bed's state.
    struct BedState {
        bool started = false;
        WorkerState worker = WorkerState::None;
        QString workerHint;
        WorkerNotice workerNotice = WorkerNotice::None;
        BedPanelLabel label = BedPanelLabel::None;
        QString lockHint;   // empty: not locked
        QString startCount; // lblStartCnt
    };
    void showBedState(const BedState &state);
    // The patient's labels; without a patient the not-recording line shows.
    void showPatient(const QString &caseId, const QString &name);
    // The connection panel's device list (LsBT_tmp), keeping the current row.
    void showDeviceList(const QList<db::ListedDeviceRow> &rows);
    bool deviceListShown() const;
    void setDeviceListShown(bool shown);
    // The row chosen in the device list, if any.
    std::optional<db::ListedDeviceRow> chosenDevice() const;
    // A message in the bed's log line (preparation errors, refusals).
    void showMessage(const QString &text);

    // The bed's alarms changed: blinking (in the alarms' phase), values,
    // notices.
    void alarmsChanged();
    bool spo2Blinking() const;
    bool spo2BoxNavy() const;
    bool sweeping() const;
    // The sweeps as drawn, for the tests.
    const charts::SampleSeries &waveSweep() const;
    const charts::SampleSeries &flowSweep() const;
    LiveTrends &trends();

    // LiveObserver: the bed's values while it streams.
    void paramReport(const frames::ParamReport &report) override;
    void waveSamples(const std::vector<frames::WaveSample> &samples) override;
    void statusReport(const frames::StatusReport &report) override;
    void familyProbe(bool off) override;
    void tempReport(const frames::TempReport &report) override;
    void flowSnore(const frames::FlowSnoreSample &sample) override;
    void respRate(int rate) override;
    void battery(int value) override;
    void noSignal(bool reconnecting) override;
    void portOpened(int port, qint32 baud) override;

    // BedObserver: the bed's link. (The single window's link states and
    // identity of LiveObserver never come to a bed.)
    using LiveObserver::identityChanged;
    using LiveObserver::linkStateChanged;
    void linkStateChanged(BedLinkState state) override;
    void targetChanged(const QString &name, const QString &address) override;
    void identityChanged(const BedIdentity &identity) override;
    void streamingStarted() override;
    void connected(const BedConnection &connection) override;
    void stopped() override;

signals:
    void startClicked(int bed);
    void stopClicked(int bed);
    void workerStartClicked(int bed);
    void workerCloseClicked(int bed);
    // The bed's patient list (SBtn_List and the patient labels).
    void bedListAsked(int bed);
    void alarmSettingsAsked(int bed);
    // A click on the wave chart: the stream requests are sent again.
    void waveChartClicked(int bed);
    void deviceListAsked(int bed); // the connection panel opened
    void devScanClicked(int bed);
    void deviceChosen(int bed);
    void lockClicked(int bed);
    void unlockClicked(int bed);
    // While the left button is held on a trend chart (temperature: on a
    // temperature chart): the values under the cursor; ended at release.
    void trendReadout(int bed, const TrendReadout &readout, bool temperature);
    void readoutEnded(int bed, bool temperature);

private:
    QWidget *buildHead();
    QWidget *buildDevicePanel();
    QLabel *label(const char *name, QWidget *parent, const QString &text = {});
    QPushButton *button(const char *name, QWidget *parent, const QString &text = {});
    void showRecordingLine(bool hasPatient);

    int m_bedNo;
    BedSession &m_session;

    QLabel *m_bedN = nullptr;
    QLabel *m_nameV = nullptr;
    QLabel *m_caseIdV = nullptr;
    QLabel *m_lock = nullptr;
    QLabel *m_state = nullptr;
    QLabel *m_startCount = nullptr;
    QLabel *m_addr = nullptr;
    QLabel *m_log = nullptr;
    QLabel *m_noRecord = nullptr;       // a bed without a patient stores nothing
    QLabel *m_workerNote = nullptr;     // what happened to the bed's worker
    QLabel *m_workerLostText = nullptr; // its texts (set by the loader)
    QLabel *m_workerGaveUpText = nullptr;
    QPushButton *m_start = nullptr;
    QPushButton *m_stop = nullptr;
    QPushButton *m_worker = nullptr;
    QPushButton *m_workerClose = nullptr;
    QLabel *m_connectText = nullptr;
    QLabel *m_scanText = nullptr;
    QLabel *m_timeOutText = nullptr;

    // The bed's values, sweeps, trends and device status.
    std::unique_ptr<BedLiveView> m_live;

    QFrame *m_devicePanel = nullptr; // Panel_devInfo
    QTableView *m_deviceGrid = nullptr;
    QStandardItemModel *m_devices = nullptr;
    QList<db::ListedDeviceRow> m_deviceRows;
};

} // namespace tl::live
