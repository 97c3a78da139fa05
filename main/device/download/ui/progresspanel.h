#pragma once

// The progress panel of the download window (Panel_TS): the step under way
// with its progress bar, and while the sleep screener's respiration pass
// runs, how many nights it was asked for and how many it has done, since
// when, and its stop; after a stop that left nights without rates, its
// start. The pass's stop and start buttons are the window's to connect.

#include <QDateTime>
#include <QWidget>

#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;

namespace tl::platform {
class IScheduler;
class ITimer;
} // namespace tl::platform

namespace tl::downloadui {

class ProgressPanel final : public QWidget
{
public:
    ProgressPanel(platform::IScheduler &scheduler, QWidget *parent);
    ~ProgressPanel() override;

    void setProgress(int position, int maximum);
    // The pass has started: `step` in the step's place, its start time, the
    // stop button; its duration is brought up to date every 3 s.
    void showPass(const QString &step);
    void passProgress(int wanted, int done);
    // The pass has ended: the panel goes when every night has its rates,
    // else it offers the pass's start.
    void passEnded(bool complete);
    // The pass's labels and buttons and the panel hidden.
    void hidePass();

    QLabel *lblPanel_ts = nullptr; // the step under way
    QProgressBar *PBar_DQ = nullptr;
    QLabel *lblState = nullptr;    // the pass: nights asked for - done
    QLabel *lblDuration = nullptr; // the pass: started - now
    QPushButton *SBtn_respStop = nullptr;
    QPushButton *SBtn_respStart = nullptr;

private:
    void showDuration();

    std::unique_ptr<platform::ITimer> m_timer;
    QDateTime m_passStart;
};

} // namespace tl::downloadui
