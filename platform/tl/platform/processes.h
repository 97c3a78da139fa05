#pragma once

#include <QString>
#include <QStringList>

#include <atomic>

namespace tl::platform {

// Starting other programs: always a program path and an argument vector,
// never a shell or a command line, so blanks and quotes in paths and
// arguments reach the program as they are.
class IProcesses
{
public:
    struct RunResult {
        bool started = false;
        bool crashed = false; // ended by a signal; exitCode is then meaningless
        int exitCode = -1;
        bool timedOut = false; // still running at the time limit and killed (crashed too)
    };

    static constexpr int kNoTimeLimit = -1;

    virtual ~IProcesses() = default;
    // Starts the program in the working folder and waits until it has ended;
    // with a time limit (ms), a program still running then is killed, and
    // so is one whose `stop` flag is raised (within a tenth of a second).
    // hidden: its output goes nowhere (else it shares ours). The program
    // runs in its own process group, which is killed with it, and it is
    // killed when the thread that started it dies with us. May be called
    // from any thread.
    virtual RunResult runAndWait(const QString &program, const QStringList &arguments, const QString &workingFolder,
                                 bool hidden, int timeLimitMs = kNoTimeLimit,
                                 const std::atomic<bool> *stop = nullptr) = 0;
    // Starts the program on its own, not waited for; it outlives us.
    virtual bool startDetached(const QString &program, const QStringList &arguments, const QString &workingFolder) = 0;
};

class SystemProcesses final : public IProcesses
{
public:
    RunResult runAndWait(const QString &program, const QStringList &arguments, const QString &workingFolder,
                         bool hidden, int timeLimitMs = kNoTimeLimit, const std::atomic<bool> *stop = nullptr) override;
    bool startDetached(const QString &program, const QStringList &arguments, const QString &workingFolder) override;
};

} // namespace tl::platform
