/*
 * Runs a program through QProcess, either waited for or detached. The waited path sets up the
 * child's process group before the start, then alternates short waits with looks at the stop flag
 * and the deadline, and kills the group when either calls for it. The exit status is read only
 * after the process has been reaped. No state is kept between calls: each has a QProcess of its
 * own.
 */
#include "tl/platform/processes.h"

#include <QDeadlineTimer>
#include <QProcess>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>
#endif

namespace tl::platform {

namespace {

constexpr int kStopPollMs = 100;

// The program and whatever it starts are one process group of their own,
// ended as one; and it dies with the thread that started it, so no step
// program outlives a crashed parent.
void prepareChild(QProcess &process)
{
#ifdef Q_OS_LINUX
    // Runs in the child between fork and exec, where only async-signal-safe calls may be made.
    // setpgid(0, 0) makes the group id equal the child's pid, which killGroup relies on.
    process.setChildProcessModifier([] {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    });
#else
    Q_UNUSED(process);
#endif
}

void killGroup(QProcess &process)
{
#ifdef Q_OS_LINUX
    const qint64 pid = process.processId();
    // processId() is 0 when nothing runs, and kill with 0 would signal our own process group.
    if (pid > 0)
        ::kill(-pid_t(pid), SIGKILL);
#endif
    process.kill();
    // Reaped here: no zombie is left behind.
    process.waitForFinished(-1);
}

} // namespace

IProcesses::RunResult SystemProcesses::runAndWait(const QString &program, const QStringList &arguments,
                                                  const QString &workingFolder, bool hidden, int timeLimitMs,
                                                  const std::atomic<bool> *stop)
{
    RunResult result;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(workingFolder);
    process.setProcessChannelMode(hidden ? QProcess::SeparateChannels : QProcess::ForwardedChannels);
    if (hidden) {
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
    }
    process.setStandardInputFile(QProcess::nullDevice());
    prepareChild(process);
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted(-1))
        return result;
    result.started = true;
    const QDeadlineTimer deadline(timeLimitMs < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(timeLimitMs));
    for (;;) {
        if (stop && stop->load()) {
            killGroup(process);
            result.timedOut = true;
            break;
        }
        const qint64 left = deadline.remainingTime();
        if (left == 0) {
            killGroup(process);
            result.timedOut = true;
            break;
        }
        // With 250 ms left the waits are about 100, 100 and 50 ms. Without a limit remainingTime()
        // is -1 and each wait is a full slice, so that a raised stop is still seen.
        const int slice = left < 0 ? kStopPollMs : int(qMin<qint64>(left, kStopPollMs));
        // waitForFinished() also returns false for a process that has already ended, so the state
        // is asked too.
        if (process.waitForFinished(slice) || process.state() == QProcess::NotRunning)
            break;
    }
    result.crashed = process.exitStatus() == QProcess::CrashExit;
    result.exitCode = result.crashed ? -1 : process.exitCode();
    return result;
}

bool SystemProcesses::startDetached(const QString &program, const QStringList &arguments, const QString &workingFolder)
{
    // prepareChild is not used here: its parent-death signal would end the program with the thread
    // that started it.
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(workingFolder);
    process.setStandardInputFile(QProcess::nullDevice());
    return process.startDetached();
}

} // namespace tl::platform
