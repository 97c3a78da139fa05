#pragma once

#include "live/monitor/monitorbeds.h"
#include "live/display/trendreadout.h"
#include "live/monitor/monitorlife.h"

#include <framemessages.h>
#include <tl/platform/sharedticks.h>

#include <QDialog>

#include <array>
#include <functional>
#include <memory>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace tl::core {
struct AppGlobals;
}

namespace tl::live {

class TFrameBT;

struct MonitorWindowServices {
    platform::IMessages &messages;
    platform::IPeers &peers;
    platform::IProcesses &processes;
    platform::IScheduler &scheduler;
    platform::IPortTester *tester = nullptr;
    db::Database *db = nullptr;
    std::function<QList<platform::SerialPortEntry>()> listPorts;
    // How long the show waits for leftover bed workers to end.
    int folderWaitMs = 5000;
};

// A bed's patient as the bed list shows it.
struct BedPatient {
    int bed = 0;
    QString caseId;
    QString name;
};

// The multi-bed monitor: seven bed frames and the note, laid out for 2, 4,
// 6 or 8 (all beds and the note). Shown, it closes the bed workers left
// from an earlier run and prepares every bed; closed (after its question),
// it stops every bed and every bed's worker with a seven-step progress.
// The bed list, the alarm-limit dialog and the note print are other
// windows: the hooks below open them.
class TForm_recAll : public QDialog
{
    Q_OBJECT

public:
    TForm_recAll(core::AppGlobals &g, MonitorWindowServices services, QWidget *parent = nullptr);
    ~TForm_recAll() override;

    // Opens the bed list of bed n (SelectedBedNo is n).
    std::function<void(int bed)> bedListAsked;
    // Opens the alarm-limit dialog for bed n (SelectedBedNo is n).
    std::function<void(int bed)> alarmSettingsAsked;
    // Prints the note's text.
    std::function<void(const QString &note)> printNote;

    int SelectedBedNo = 1;
    int bedsShown() const { return m_bedsShown; }
    // The bed list's display choice (2, 4, 6 or 8), then FormResize.
    void setBedsShown(int count);

    void LoadRecAllTexts();
    void RefreshBedDeviceLists();
    void StopBedByNumber(int bed);
    void StopBedWorkerByNumber(int bed);
    void ShowBedPatients(const QList<BedPatient> &patients);
    // The alarm dialog's limits to bed SelectedBedNo.
    void SendAlarmLimitsToBed(const frames::AlarmBlock &block);

    TFrameBT *frame(int bed) const { return m_frames[size_t(bed - 1)]; }
    MonitorBeds &beds() { return *m_beds; }
    MonitorLife &life() { return *m_life; }
    QPlainTextEdit *note() const { return m_note; }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void reject() override;

private:
    void FormResize();
    void showBedState(int bed);
    void readBedLocks();
    void noteChanged();
    void stageChanged(MonitorLife::Stage stage);
    // The beds' notices, from this window's own event.
    void showNotices();
    void wireFrame(TFrameBT *frame);
    void showReadout(int bed, const TrendReadout &readout, bool temperature);
    QWidget *buildReadout(const char *panel, std::initializer_list<const char *> labels);

    core::AppGlobals &m_g;
    MonitorWindowServices m_services;
    // The bed frames' display timers (sweeps, heart, blinking), one timer
    // of each interval for all seven.
    platform::SharedTicks m_frameTicks;
    std::unique_ptr<MonitorBeds> m_beds;
    std::unique_ptr<MonitorLife> m_life;
    std::array<TFrameBT *, kBedCount> m_frames{};
    int m_bedsShown = 8;
    QWidget *m_bedArea = nullptr;
    QWidget *m_notePanel = nullptr;
    QPlainTextEdit *m_note = nullptr;
    QPushButton *m_printNote = nullptr;
    QWidget *m_readout = nullptr;     // Panel_Spo2
    QWidget *m_tempReadout = nullptr; // Panel_tempInfo
    QWidget *m_statusPanel = nullptr;
    QLabel *m_status = nullptr;
    QProgressBar *m_stopProgress = nullptr;
};

} // namespace tl::live
