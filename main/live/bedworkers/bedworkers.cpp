#include "live/bedworkers/bedworkers.h"

#include "core/database/beddevices.h"
#include "core/settings/globals.h"
#include "core/settings/startup.h"

#include <tl/platform/messages.h>
#include <tl/platform/peers.h>
#include <tl/platform/processes.h>

#include <QFileInfo>
#include <QLoggingCategory>

namespace tl::live {

namespace {
Q_LOGGING_CATEGORY(lcWorkers, "tessaloom.bedworkers")
}

namespace wf = workerfiles;

BedWorkerTexts bedWorkerTexts(const core::AppGlobals &g)
{
    return {g.texts.BTconnected, g.texts.BTdisconnect, g.texts.SBtn_BTclose, g.texts.DBGrid_BT0, g.texts.sysInfo};
}

BedWorkers::BedWorkers(BedWorkerEnvironment env) : m_env(std::move(env))
{
    for (int bed = 1; bed <= kBedCount; ++bed) {
        Slot &s = slot(bed);
        s.hint = m_env.texts.closeButton;
        s.devIniTimer = m_env.scheduler->createTimer([this, bed] { devIniTick(bed); });
        s.devIniTimer->setInterval(kDevIniIntervalMs);
    }
    m_watch = m_env.scheduler->createTimer([this] { watchTick(); });
    m_watch->setInterval(kWatchIntervalMs);
}

BedWorkers::~BedWorkers() = default;

bool BedWorkers::devIniTimerActive(int bed) const { return slot(bed).devIniTimer->isActive(); }

TDateTime BedWorkers::now() const { return m_env.now ? m_env.now() : tl::now(); }

void BedWorkers::setState(int bed, WorkerState state)
{
    slot(bed).state = state;
    if (changed)
        changed(bed);
}

bool BedWorkers::otherWorkerSearching(int bed) const
{
    // One that holds its title and has not reported yet.
    for (int k = 1; k <= kBedCount; ++k) {
        if (k != bed && m_env.peers->isRunning(core::bedWorkerTitle(k))
            && !wf::BtMessageFiles(bedFolder(k)).exists(wf::kDev))
            return true;
    }
    return false;
}

bool BedWorkers::startClick(int bed)
{
    // Only one bed worker searches at a time: another one searching refuses
    // the start, silently. (This bed's own worker cannot be searching: the
    // start button shows only without one.)
    if (otherWorkerSearching(bed))
        return false;
    Slot &s = slot(bed);
    s.notice = WorkerNotice::None;
    s.restarts.clear();
    StartBedWorker(bed);
    return true;
}

bool BedWorkers::StartBedWorker(int bed)
{
    Slot &s = slot(bed);
    const wf::BtMessageFiles files(bedFolder(bed));
    // A worker that was killed could not remove its report. Left in place,
    // the first tick of the wait would take it for the new worker's (its
    // device, address and port), and other beds' workers would start
    // searching beside the new one.
    if (!files.remove(wf::kDev)) {
        qCWarning(lcWorkers) << "Bed" << bed << "the report of an earlier worker cannot be removed; not started";
        return false;
    }
    files.remove(wf::kAddr);
    files.remove(wf::kAddrErr);
    const QStringList held = otherBedsAddresses(m_env.paths, bed);
    if (!held.isEmpty())
        wf::writeAddrErrList(files.path(wf::kAddrErr), held);

    bool started = false;
    const QString program = bedWorkerProgram(files.folder());
    if (QFileInfo::exists(program)) {
        started = m_env.processes->startDetached(program, {}, files.folder());
        s.waitCount = 0;
        s.devIniTimer->start();
    }
    s.started = started;
    s.seen = false;
    s.restartPending = false;
    if (started && !m_watch->isActive())
        m_watch->start();
    setState(bed, WorkerState::Searching);
    return started;
}

void BedWorkers::watchTick()
{
    if (monitorClosing)
        return;
    bool watching = false;
    for (int bed = 1; bed <= kBedCount; ++bed) {
        Slot &s = slot(bed);
        if (s.restartPending) {
            watching = true;
            if (!otherWorkerSearching(bed))
                StartBedWorker(bed);
            continue;
        }
        if (!s.started)
            continue;
        watching = true;
        if (m_env.peers->isRunning(core::bedWorkerTitle(bed))) {
            s.seen = true;
            continue;
        }
        // Not up yet: the report wait gives up on a worker that never comes.
        // One that reported was up, seen or not.
        if (!s.seen && s.state != WorkerState::Reported)
            continue;
        workerGone(bed);
    }
    if (!watching)
        m_watch->stop();
}

void BedWorkers::workerGone(int bed)
{
    Slot &s = slot(bed);
    const wf::BtMessageFiles files(bedFolder(bed));
    const bool reported = files.exists(wf::kDev);
    const wf::DeviceEntry dev = reported ? wf::readDevice(files.path(wf::kDev)) : wf::DeviceEntry{};
    s.devIniTimer->stop();
    s.waitCount = 0;
    s.started = false;
    s.seen = false;
    s.hint = m_env.texts.closeButton;
    // Its report and its port went with it.
    files.remove(wf::kDev);

    const qint64 nowMs = m_env.scheduler->nowMs();
    s.restarts.removeIf([&](qint64 at) { return nowMs - at >= kRestartWindowMs; });
    if (s.restarts.size() >= kMaxRestarts) {
        qCWarning(lcWorkers) << "Bed" << bed << "worker ended" << kMaxRestarts + 1 << "times; not started again";
        s.notice = WorkerNotice::GaveUp;
        // As when the worker is closed: the bed on its port stops.
        const int holder = reported && m_env.db ? db::BedDeviceRepository(*m_env.db).connectedBedOnPort(dev.com) : 0;
        if (holder > 0 && m_env.stopBed)
            m_env.stopBed(holder);
        setState(bed, WorkerState::None);
        merge();
        return;
    }
    qCWarning(lcWorkers) << "Bed" << bed << "worker ended unasked; started again";
    s.restarts.append(nowMs);
    s.notice = WorkerNotice::Restarted;
    s.restartPending = true;
    setState(bed, WorkerState::Searching);
    merge();
    if (!otherWorkerSearching(bed))
        StartBedWorker(bed);
}

void BedWorkers::devIniTick(int bed)
{
    Slot &s = slot(bed);
    if (monitorClosing) {
        s.devIniTimer->stop();
        return;
    }
    const wf::BtMessageFiles files(bedFolder(bed));
    if (files.exists(wf::kDev)) {
        s.waitCount = 0;
        s.devIniTimer->stop();
        const wf::DeviceEntry dev = wf::readDevice(files.path(wf::kDev));
        s.hint = m_env.texts.closeButton + QStringLiteral(" : ") + dev.device + QStringLiteral("  ") + dev.address
                 + QStringLiteral("  COM") + QString::number(dev.com);
        if (m_env.db)
            recordWorkerReport(*m_env.db, dev, now());
        setState(bed, WorkerState::Reported);
        if (m_env.refreshDeviceLists)
            m_env.refreshDeviceLists();
        return;
    }
    if (s.waitCount > kDevIniMaxWait) {
        // 51 ticks (about 153 s) without a report: stopped as by the close
        // button, which without dev.ini asks nothing.
        s.waitCount = 0;
        s.devIniTimer->stop();
        closeClick(bed);
        return;
    }
    ++s.waitCount;
}

bool BedWorkers::closeClick(int bed)
{
    const wf::BtMessageFiles files(bedFolder(bed));
    if (!files.exists(wf::kDev)) {
        StopBedWorker(bed);
        setState(bed, WorkerState::None);
        return true;
    }

    const wf::DeviceEntry dev = wf::readDevice(files.path(wf::kDev));
    int holder = 0;
    if (m_env.db)
        holder = db::BedDeviceRepository(*m_env.db).connectedBedOnPort(dev.com);
    const QString crlf = QStringLiteral("\r\n");
    QString prefix;
    if (holder > 0)
        prefix = m_env.texts.btConnected + QStringLiteral(" ( ") + m_env.texts.bedWord + QStringLiteral("  ")
                 + QString::number(holder) + QStringLiteral(" ) ") + crlf + crlf;
    const QString question = prefix + slot(bed).hint + crlf + crlf + m_env.texts.btDisconnect;
    if (m_env.messages->show(question, m_env.texts.sysInfo, platform::IMessages::Icon::Question,
                             platform::IMessages::Buttons::YesNo)
        != platform::IMessages::Answer::Yes)
        return false;

    if (m_env.db)
        db::ListedDeviceRepository(*m_env.db).removeOnPort(dev.com);
    if (holder > 0 && m_env.stopBed)
        m_env.stopBed(holder);
    setState(bed, WorkerState::None);
    StopBedWorker(bed);

    if (!dev.address.isEmpty()) {
        for (int k = 1; k <= kBedCount; ++k) {
            const wf::BtMessageFiles other(bedFolder(k));
            // The device is free again for the workers that skipped it.
            if (other.exists(wf::kAddrErr))
                wf::clearAddrErr(other.path(wf::kAddrErr), dev.address);
            if (k == bed || !other.exists(wf::kDev))
                continue;
            const wf::DeviceEntry theirs = wf::readDevice(other.path(wf::kDev));
            if (theirs.address == dev.address && theirs.com == dev.com) {
                StopBedWorker(k);
                setState(k, WorkerState::None);
            }
        }
    }
    merge();
    return true;
}

void BedWorkers::StopBedWorker(int bed)
{
    core::writeWorkerQuitFlags(m_env.paths, bed);
    Slot &s = slot(bed);
    s.devIniTimer->stop();
    // Asked to end: no longer watched.
    s.started = false;
    s.seen = false;
    s.restartPending = false;
    s.notice = WorkerNotice::None;
    // One request; the quit flag stops a worker that misses it within 1.5 s.
    m_env.peers->sendClose(core::bedWorkerTitle(bed));
    s.hint = m_env.texts.closeButton;
    if (changed)
        changed(bed);
}

void BedWorkers::merge()
{
    if (m_env.db)
        MergeBedWorkerReports(m_env.paths, *m_env.db, presentPorts(), now());
    if (m_env.refreshDeviceLists)
        m_env.refreshDeviceLists();
}

} // namespace tl::live
