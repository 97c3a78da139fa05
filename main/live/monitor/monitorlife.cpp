/*
 * Runs the monitor's opening and closing as chains of short steps on one single-shot timer, with
 * the next step held in m_next. Opening goes from show through removeFolders, which may repeat
 * itself, to prepareBeds and refresh. Closing goes from close through stopNextWorker, once per
 * bed, to the end wait. Both entry points drop whatever step is pending, so the two chains never
 * run side by side.
 */
#include "live/monitor/monitorlife.h"

#include "core/database/beddevices.h"
#include "live/bedworkers/bedfolders.h"
#include "core/routines/files.h"
#include "core/settings/startup.h"

#include <tl/platform/messages.h>
#include <tl/platform/peers.h>
#include <tl/storedfile.h>
#include <tl/workerfiles.h>

#include <QFileInfo>
#include <QLoggingCategory>

#include <exception>

namespace tl::live {
namespace {

Q_LOGGING_CATEGORY(lcMonitor, "tessaloom.monitor")

namespace wf = workerfiles;

constexpr int kBeds = wf::kBedCount;
// The multi-device worker's title.
const QString kMultiWorkerTitle = QStringLiteral("Wireless Device");

// The second request is sent only if the first one reported success.
void closeTwice(platform::IPeers &peers, const QString &title)
{
    if (peers.sendClose(title))
        peers.sendClose(title);
}

} // namespace

MonitorLife::MonitorLife(MonitorLifeEnvironment env) : m_env(std::move(env))
{
    m_timer = m_env.scheduler->createTimer([this] {
        // m_next is emptied before the step runs, so the step can store its successor there
        // without destroying the function being executed. An empty m_next makes the tick do
        // nothing.
        if (auto next = std::exchange(m_next, nullptr))
            next();
    });
    m_timer->setSingleShot(true);
}

MonitorLife::~MonitorLife() = default;

void MonitorLife::setStage(Stage stage)
{
    // Stored before the callback, so a listener that asks stage() gets the new value.
    m_stage = stage;
    if (stageChanged)
        stageChanged(stage);
}

void MonitorLife::each(const std::function<void(int)> &call, const char *what)
{
    if (!call)
        return;
    // If bed 3 throws, beds 4 to 7 still get their call. Only exceptions derived from
    // std::exception are caught; what serves the log line alone.
    for (int n = 1; n <= kBeds; ++n) {
        try {
            call(n);
        } catch (const std::exception &e) {
            // One bed's failure does not stop the others.
            qCWarning(lcMonitor) << what << "bed" << n << e.what();
        }
    }
}

void MonitorLife::created()
{
    // The copy is made only when the source exists; otherwise the present target file stays as it
    // is.
    const wf::BtMessageFiles app(m_env.paths.appDir);
    if (app.exists(wf::kBtdOxi))
        storeFileCopy(app.path(wf::kBtdOxi), app.path(wf::kBtd));
    for (int n = 1; n <= kBeds; ++n)
        m_env.peers->sendClose(core::bedWorkerTitle(n));
}

void MonitorLife::show()
{
    // Drops a step left from a close still in progress, which would otherwise go on stopping
    // workers under the reopened monitor.
    m_timer->stop();
    m_next = nullptr;
    m_closing = false;
    m_kept.clear();
    const wf::BtMessageFiles app(m_env.paths.appDir);
    if (app.exists(wf::kBtdOxi))
        storeFileCopy(app.path(wf::kBtdOxi), app.path(wf::kBtd));
    // Workers left from an earlier run: their quit flag (read even by one
    // that misses the close request) and two close requests.
    for (int n = 1; n <= kBeds; ++n) {
        // The flags are written only where the bed folder exists, while the close requests below
        // go out for every bed.
        if (QFileInfo(m_env.paths.bedDir(n)).isDir())
            core::writeWorkerQuitFlags(m_env.paths, n);
        closeTwice(*m_env.peers, core::bedWorkerTitle(n));
    }
    // With the default folderWaitMs of 5000 the deadline lies 6000 ms from now: the first check
    // comes after 1000 ms, which leaves 5000 ms for polling every 250 ms.
    m_folderDeadline = m_env.scheduler->nowMs() + kWorkerCloseWaitMs + m_env.folderWaitMs;
    setStage(Stage::WaitingForWorkers);
    m_next = [this] { removeFolders(); };
    m_timer->start(kWorkerCloseWaitMs);
}

void MonitorLife::removeFolders()
{
    // A folder goes only once its worker has ended: a worker still running
    // would go on writing into the new folder the bed makes.
    bool waiting = false;
    for (int n = 1; n <= kBeds; ++n) {
        const QString folder = m_env.paths.bedDir(n);
        // On a repeated pass the folders already removed are skipped here, so only the remaining
        // ones are looked at.
        if (!QFileInfo::exists(folder))
            continue;
        if (m_env.peers->isRunning(core::bedWorkerTitle(n))) {
            waiting = true;
            continue;
        }
        try {
            clearBedFolder(m_env.paths.appDir, folder);
        } catch (const std::exception &e) {
            // A folder that cannot be cleared is logged but does not set waiting, so it does not
            // prolong the wait by itself.
            qCWarning(lcMonitor) << "bed folder" << folder << e.what();
        }
    }
    if (waiting && m_env.scheduler->nowMs() < m_folderDeadline) {
        m_next = [this] { removeFolders(); };
        m_timer->start(kFolderPollMs);
        return;
    }
    // Reached when no worker holds a folder or the deadline has passed. The workers are asked once
    // more, so one that ended in the meantime is not listed as kept.
    for (int n = 1; n <= kBeds; ++n) {
        if (QFileInfo::exists(m_env.paths.bedDir(n)) && m_env.peers->isRunning(core::bedWorkerTitle(n))) {
            m_kept << m_env.paths.bedDir(n);
            qCWarning(lcMonitor) << "bed worker" << n << "did not end; its folder stays";
        }
    }
    prepareBeds();
}

void MonitorLife::prepareBeds()
{
    if (m_env.db) {
        // The database is optional, and a failure here is only logged: the beds are prepared
        // either way. If the first clear throws, the second is skipped.
        try {
            db::BedDeviceRepository(*m_env.db).clear();
            db::ListedDeviceRepository(*m_env.db).clear();
        } catch (const std::exception &e) {
            qCWarning(lcMonitor) << "live tables" << e.what();
        }
    }
    // The multi-device worker is asked to quit too.
    core::writeWorkerQuitFlags(m_env.paths);
    wf::BtMessageFiles(m_env.paths.appDir).remove(wf::kDev);
    closeTwice(*m_env.peers, kMultiWorkerTitle);
    each(m_env.prepareBed, "prepare");
    setStage(Stage::Prepared);
    m_next = [this] { refresh(); };
    m_timer->start(kRefreshMs);
}

void MonitorLife::refresh()
{
    // All beds are stopped before the first is opened. No next step is set, so the opening chain
    // ends here.
    each(m_env.stopBed, "stop");
    each(m_env.openBed, "open");
    setStage(Stage::Shown);
}

bool MonitorLife::confirmClose(const QString &question, const QString &caption)
{
    // Only asks: no stage changes, and the caller has to call close() itself after a Yes.
    return m_env.messages->show(question, caption, platform::IMessages::Icon::Question,
                                platform::IMessages::Buttons::YesNo)
           == platform::IMessages::Answer::Yes;
}

void MonitorLife::close()
{
    m_timer->stop();
    m_next = nullptr;
    m_closing = true;
    if (progress)
        progress(0);
    // The beds stop at once within this call; the workers follow on the timer.
    each(m_env.stopBed, "stop");
    // Set back at each close, so a second close starts again at bed 1.
    m_nextWorker = 1;
    setStage(Stage::StoppingWorkers);
    m_next = [this] { stopNextWorker(); };
    m_timer->start(kCloseStepMs);
}

void MonitorLife::stopNextWorker()
{
    // Advanced before the call, so a worker whose stop throws is not tried again and the chain
    // moves on. Progress is reported for it as well.
    const int n = m_nextWorker++;
    try {
        if (m_env.stopBedWorker)
            m_env.stopBedWorker(n);
    } catch (const std::exception &e) {
        qCWarning(lcMonitor) << "stop worker" << n << e.what();
    }
    if (progress)
        progress(n);
    // Beds 1 to 6 schedule another step; bed 7 falls through to the end wait. Seven steps of 20 ms
    // and the final 2000 ms make at least 2140 ms from close to Closed.
    if (n < kBeds) {
        m_next = [this] { stopNextWorker(); };
        m_timer->start(kCloseStepMs);
        return;
    }
    // Done only after the last worker's stop has been called.
    removeStoredFile(m_env.paths.tempDir() + QStringLiteral("/RevDBGrid_LsBT.txt"));
    setStage(Stage::EndWait);
    m_next = [this] { setStage(Stage::Closed); };
    m_timer->start(kCloseEndMs);
}

} // namespace tl::live
