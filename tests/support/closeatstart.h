#pragma once
// Close requests at every moment of a worker program's start: the program
// is started, one close request is sent after a chosen delay (again every
// few milliseconds while no one serves its title yet, so it arrives the
// moment the program can first take it), and the program must end. An
// earlier copy of the program may be started first and killed at a chosen
// moment of its own start, leaving behind what a killed copy leaves (its
// lock and socket files, its messages and pairings).

#include "tl/platform/localpeers.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <functional>

namespace tl::testing {

struct CloseAtStart {
    qint64 sentAtMs = -1; // since the start; -1: never delivered
    bool ended = false;   // the program ended within the limit after the request
};

// `process` is set up (program, environment, folder) but not started.
// killEarlierAtMs >= 0: an earlier copy is killed (SIGKILL) that far into its
// start. beforeClose runs just before the request is sent (the test's own
// circumstances of that moment, as a service that stops answering).
inline CloseAtStart closeAtStart(QProcess &process, const QString &peersFolder, const QString &title, int delayMs,
                                 int endLimitMs, int killEarlierAtMs = -1,
                                 const std::function<void()> &beforeClose = {})
{
    if (killEarlierAtMs >= 0) {
        process.start();
        if (process.waitForStarted(15000)) {
            process.waitForFinished(killEarlierAtMs);
            process.kill();
            process.waitForFinished(15000);
        }
    }
    CloseAtStart r;
    QElapsedTimer clock;
    clock.start();
    process.start();
    if (!process.waitForStarted(15000))
        return r;
    process.waitForFinished(delayMs); // the moment: `delayMs` into the start, or its end
    platform::LocalPeers peers(peersFolder);
    if (beforeClose)
        beforeClose();
    const QDeadlineTimer giveUp(30000);
    while (process.state() == QProcess::Running && !giveUp.hasExpired()) {
        if (peers.sendClose(title)) {
            r.sentAtMs = clock.elapsed();
            break;
        }
        QThread::msleep(5);
    }
    r.ended = process.waitForFinished(endLimitMs) || process.state() == QProcess::NotRunning;
    if (!r.ended) {
        process.kill();
        process.waitForFinished(5000);
    }
    return r;
}

} // namespace tl::testing
