#pragma once

#include "tl/platform/processes.h"

#include <QList>
#include <QQueue>
#include <functional>

namespace tl::platform {

// Records every start. runAndWait answers from a queue of results (started,
// exit code 0 when empty); onRun, when set, runs first, so a test can play
// the program (write its output files) before the caller goes on.
class FakeProcesses final : public IProcesses
{
public:
    struct Call {
        QString program;
        QStringList arguments;
        QString workingFolder;
        bool hidden = false;
        bool detached = false;
        int timeLimitMs = kNoTimeLimit;
    };

    RunResult runAndWait(const QString &program, const QStringList &arguments, const QString &workingFolder,
                         bool hidden, int timeLimitMs = kNoTimeLimit, const std::atomic<bool> *stop = nullptr) override
    {
        Q_UNUSED(stop);
        calls.append({program, arguments, workingFolder, hidden, false, timeLimitMs});
        if (onRun)
            onRun(calls.constLast());
        if (!results.isEmpty())
            return results.dequeue();
        return {true, false, 0};
    }

    bool startDetached(const QString &program, const QStringList &arguments, const QString &workingFolder) override
    {
        calls.append({program, arguments, workingFolder, false, true});
        if (onRun)
            onRun(calls.constLast());
        return detachedStarts;
    }

    QList<Call> calls;
    QQueue<RunResult> results;
    bool detachedStarts = true;
    std::function<void(const Call &)> onRun;
};

} // namespace tl::platform
