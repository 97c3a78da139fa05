#pragma once

// The multi-bed monitor's show and close without its window. Showing asks
// the bed workers left from an earlier run to quit, removes each bed folder
// once its worker is gone (a bounded wait: a worker that does not end keeps
// its folder), clears the live tables and prepares every bed without
// connecting; a second later every bed is stopped and waits for its start
// button. Closing asks first, stops every bed, then every bed's worker one
// by one (progress 1..7), and ends two seconds later. The waits are timer
// stages on the scheduler: nothing here runs a nested event loop.

#include <tl/apppaths.h>
#include <tl/platform/scheduler.h>

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace tl::platform {
class IMessages;
class IPeers;
} // namespace tl::platform

namespace tl::db {
class Database;
}

namespace tl::live {

struct MonitorLifeEnvironment {
    AppPaths paths;
    platform::IPeers *peers = nullptr;
    platform::IScheduler *scheduler = nullptr;
    platform::IMessages *messages = nullptr;
    db::Database *db = nullptr; // BT_tmp and LsBT_tmp are emptied at show
    // The beds, 1..7. Each call stands alone: an error in one bed is
    // caught and the others go on.
    std::function<void(int bed)> prepareBed;    // SBtn_StartClick without its connection timers
    std::function<void(int bed)> stopBed;       // StopBed
    std::function<void(int bed)> openBed;       // the bed's device list opened, its panel enabled
    std::function<void(int bed)> stopBedWorker; // StopBedWorker
    // How long the show waits for leftover workers to end before it keeps
    // their folders.
    int folderWaitMs = 5000;
};

class MonitorLife
{
public:
    static constexpr int kWorkerCloseWaitMs = 1000; // FormShow's wait after the close requests
    static constexpr int kFolderPollMs = 250;
    static constexpr int kRefreshMs = 1000; // Timer_ref
    static constexpr int kCloseStepMs = 20; // between two workers' stops, so the progress paints
    static constexpr int kCloseEndMs = 2000;

    enum class Stage {
        Idle,
        WaitingForWorkers, // close requests sent, leftover workers ending
        Prepared,          // beds prepared; Timer_ref runs
        Shown,             // every bed waits for its start button
        StoppingWorkers,   // closing: one worker per step
        EndWait,           // closing: the last two seconds
        Closed,
    };

    explicit MonitorLife(MonitorLifeEnvironment env);
    ~MonitorLife();

    // FormCreate's share: BTD_Oxi.ini over BTD.ini, one close request to
    // every bed worker.
    void created();
    // FormShow: the first stage at once, the rest on timers.
    void show();
    // FormCloseQuery with its text ([Var_def] closeConfirm) and the window's
    // caption: true when the user answered Yes.
    bool confirmClose(const QString &question, const QString &caption);
    // FormClose: every bed stopped now, then the workers step by step.
    void close();

    Stage stage() const { return m_stage; }
    // MonitorClosing: set from the close until the next show.
    bool closing() const { return m_closing; }
    // The bed folders kept at the last show because their worker would not end.
    const QStringList &keptFolders() const { return m_kept; }

    std::function<void(Stage)> stageChanged;
    // PBar_Stop: 0 at the close, then n after bed n's worker was stopped.
    std::function<void(int)> progress;

private:
    void setStage(Stage stage);
    void removeFolders();
    void prepareBeds();
    void refresh();
    void stopNextWorker();
    void each(const std::function<void(int)> &call, const char *what);

    MonitorLifeEnvironment m_env;
    Stage m_stage = Stage::Idle;
    bool m_closing = false;
    qint64 m_folderDeadline = 0;
    int m_nextWorker = 0;
    QStringList m_kept;
    std::unique_ptr<platform::ITimer> m_timer;
    std::function<void()> m_next;
};

} // namespace tl::live
