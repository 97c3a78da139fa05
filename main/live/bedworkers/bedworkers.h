#pragma once

// The life of the beds' worker programs (one copy of the Bluetooth server
// per bed, in the bed folder, titled "Wireless Device_<n>"): the start with
// its refusal while another bed's worker searches, the wait for its report
// (dev.ini, 51 ticks of 3 s), the close with its question, and the stop.
// One object serves all seven beds; the monitor owns it and calls it on the
// user-interface thread. The buttons of a bed follow its WorkerState.
//
// A worker that ends without being asked (killed, crashed) is noticed by
// its title: every 3 s each worker we started is looked for, and one that
// is gone has its report removed (a dead worker cannot) and is started
// again, the bed saying so. A worker that keeps dying is not started a
// fourth time within ten minutes: the bed goes back to no worker, the bed
// holding its port stops (as when the worker is closed), and the bed says
// so.

#include "live/bedworkers/bedfolders.h"

#include <tl/platform/scheduler.h>

#include <QString>

#include <array>
#include <functional>
#include <memory>

namespace tl::platform {
class IMessages;
class IPeers;
class IProcesses;
} // namespace tl::platform

namespace tl::db {
class Database;
}

namespace tl::core {
struct AppGlobals;
}

namespace tl::live {

// The language texts the worker life shows.
struct BedWorkerTexts {
    QString btConnected;  // [Form_recAll] BTconnected
    QString btDisconnect; // [Form_recAll] BTdisconnect
    QString closeButton;  // [Form_recAll] SBtn_BTclose (the close button's hint)
    QString bedWord;      // [Form_BtInfo] DBGrid_BT0
    QString sysInfo;      // [Var_def] sysInfo
};

// The texts from the loaded language.
BedWorkerTexts bedWorkerTexts(const core::AppGlobals &g);

struct BedWorkerEnvironment {
    AppPaths paths;
    platform::IProcesses *processes = nullptr;
    platform::IPeers *peers = nullptr;
    platform::IMessages *messages = nullptr;
    platform::IScheduler *scheduler = nullptr;
    db::Database *db = nullptr;
    BedWorkerTexts texts;
    // The COM numbers present now (the refreshed port list).
    std::function<QList<int>()> presentPorts;
    std::function<TDateTime()> now;
    // The monitor's part: stop bed m's link (StopBed), and refresh every
    // shown device list.
    std::function<void(int bed)> stopBed;
    std::function<void()> refreshDeviceLists;
};

enum class WorkerState {
    None,      // no worker: the start button shows
    Searching, // started, waiting for dev.ini (Timer_DevIni runs)
    Reported,  // dev.ini arrived: the close button shows the device
};

// What the bed says about its worker beyond its state.
enum class WorkerNotice {
    None,
    Restarted, // the worker ended unasked and was started again
    GaveUp,    // it kept ending: not started again, the bed has no worker
};

class BedWorkers
{
public:
    static constexpr int kDevIniIntervalMs = 3000;
    static constexpr int kDevIniMaxWait = 49; // ticks counted before the 51st gives up
    static constexpr int kWatchIntervalMs = 3000;
    static constexpr int kMaxRestarts = 3; // within kRestartWindowMs
    static constexpr qint64 kRestartWindowMs = 10 * 60 * 1000;

    explicit BedWorkers(BedWorkerEnvironment env);
    ~BedWorkers();

    // Set by the monitor while it closes: Timer_DevIni stops at its next tick.
    bool monitorClosing = false;

    // SBtn_TavroskClick: StartBedWorker unless another bed's worker still
    // searches (holds its title without a dev.ini); false when refused.
    bool startClick(int bed);
    // StartBedWorker: the report a killed worker left removed (so the new
    // worker's wait never takes it for a report), BTaddrErr.ini from the
    // other beds' reports, the worker copy started detached in the bed
    // folder without arguments, Timer_DevIni. The bed is Searching
    // afterwards, also when the copy is missing (then nothing was started
    // and no timer runs). False when nothing started; a leftover report that
    // cannot be removed starts nothing and leaves the bed as it was.
    bool StartBedWorker(int bed);
    // SBtn_BTcloseClick: with a report, asks first (naming the bed that holds
    // the port); Yes stops that bed and the worker, marks the address "--"
    // in every bed's BTaddrErr.ini, stops other workers reporting the same
    // address and port, and merges. Without a report it stops the worker.
    // False when the user answered No.
    bool closeClick(int bed);
    // StopBedWorker: quit flag and one close request to "Wireless Device_<n>".
    void StopBedWorker(int bed);
    // Timer_DevIni's step (also run by the timer every 3 s).
    void devIniTick(int bed);
    // The watch's step (also run by its timer every 3 s): each started
    // worker that is gone is started again or given up.
    void watchTick();
    // MergeBedWorkerReports with the environment's tables and ports, then
    // the device lists refresh.
    void merge();

    WorkerState state(int bed) const { return slot(bed).state; }
    // The close button's hint: the plain text, or with the report's device,
    // address and COM once reported.
    const QString &closeHint(int bed) const { return slot(bed).hint; }
    WorkerNotice notice(int bed) const { return slot(bed).notice; }
    // A worker was started and is watched (Searching or Reported).
    bool watched(int bed) const { return slot(bed).started; }
    int devIniWaitCount(int bed) const { return slot(bed).waitCount; }
    bool devIniTimerActive(int bed) const;
    QString bedFolder(int bed) const { return m_env.paths.bedDir(bed); }
    // Called after a bed's state or hint changed.
    std::function<void(int bed)> changed;

private:
    struct Slot {
        WorkerState state = WorkerState::None;
        int waitCount = 0;
        QString hint;
        std::unique_ptr<platform::ITimer> devIniTimer;
        bool started = false;        // a copy was started and not stopped by us
        bool seen = false;           // its title was seen since
        bool restartPending = false; // gone; waits until no other worker searches
        QList<qint64> restarts;      // when it was started again (scheduler ms)
        WorkerNotice notice = WorkerNotice::None;
    };
    Slot &slot(int bed) { return m_slots[size_t(bed - 1)]; }
    const Slot &slot(int bed) const { return m_slots[size_t(bed - 1)]; }
    void setState(int bed, WorkerState state);
    // Another bed's worker holds its title without a report.
    bool otherWorkerSearching(int bed) const;
    void workerGone(int bed);
    QList<int> presentPorts() const { return m_env.presentPorts ? m_env.presentPorts() : QList<int>(); }
    TDateTime now() const;

    BedWorkerEnvironment m_env;
    std::array<Slot, kBedCount> m_slots;
    std::unique_ptr<platform::ITimer> m_watch;
};

} // namespace tl::live
