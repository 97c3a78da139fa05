/*
 * Runs real programs through SystemProcesses and judges them by the files they leave in a
 * temporary folder. The helper's record mode is expected to write its working folder and then its
 * arguments, one per line, and to exit with the code it is given. Where a program is not waited
 * for, or must be up before the next step, the tests poll its file under a time limit, so a
 * failure ends the test instead of hanging it.
 */
#include "tl/platform/processes.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>

using namespace tl::platform;

namespace {

// A file that is not there yet gives an empty list, so callers can poll with this. Only the one
// empty piece after the final newline is dropped: "a\n\n" gives "a" and "", which keeps an empty
// last argument visible.
QStringList readLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QChar('\n'));
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    return lines;
}

class ProcessesTest : public ::testing::Test
{
protected:
    QString helper() const { return QStringLiteral(TL_PLATFORM_TEST_HELPER); }
    QTemporaryDir m_dir;
    SystemProcesses m_processes;
};

TEST_F(ProcessesTest, runAndWaitPassesArgumentsAsTheyAreAndWaits)
{
    // A working folder with a blank in it, arguments a shell would split,
    // expand or run.
    const QString folder = m_dir.path() + QStringLiteral("/work folder");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString out = m_dir.path() + QStringLiteral("/out.txt");
    const QStringList args = {QStringLiteral("two words"), QStringLiteral("$HOME"), QStringLiteral("a;rm -rf x"),
                              QStringLiteral("\"quoted\""), QString()};

    const auto result = m_processes.runAndWait(
        helper(), QStringList({QStringLiteral("record"), out, QStringLiteral("7")}) + args, folder, true);
    EXPECT_TRUE(result.started);
    EXPECT_FALSE(result.crashed);
    EXPECT_EQ(result.exitCode, 7);
    // The folder is compared in canonical form, as the temporary path may lead through a symbolic
    // link.
    EXPECT_EQ(readLines(out), QStringList({QDir(folder).canonicalPath()}) + args);
}

TEST_F(ProcessesTest, programThatCannotStartIsReported)
{
    const auto missing =
        m_processes.runAndWait(m_dir.path() + QStringLiteral("/no such program"), {}, m_dir.path(), true);
    EXPECT_FALSE(missing.started);

    // The file exists but is created without execute permission, so the start fails at exec and
    // not for want of a path.
    QFile notExecutable(m_dir.path() + QStringLiteral("/data.txt"));
    ASSERT_TRUE(notExecutable.open(QIODevice::WriteOnly));
    notExecutable.close();
    EXPECT_FALSE(m_processes.runAndWait(notExecutable.fileName(), {}, m_dir.path(), true).started);
    EXPECT_FALSE(m_processes.startDetached(m_dir.path() + QStringLiteral("/no such program"), {}, m_dir.path()));
}

TEST_F(ProcessesTest, detachedStartRunsInItsFolder)
{
    const QString out = m_dir.path() + QStringLiteral("/detached.txt");
    ASSERT_TRUE(m_processes.startDetached(
        helper(), {QStringLiteral("record"), out, QStringLiteral("0"), QStringLiteral("x y")}, m_dir.path()));
    // Not waited for: look until the program has written its file.
    const QDeadlineTimer limit(10000);
    QStringList lines;
    while (lines.size() < 2 && !limit.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        lines = readLines(out);
    }
    EXPECT_EQ(lines, QStringList({QDir(m_dir.path()).canonicalPath(), QStringLiteral("x y")}));
}

// A hung program and what it started are killed when the stop flag is
// raised, and nothing of them is left running.
TEST_F(ProcessesTest, aRaisedStopKillsTheProgramAndWhatItStarted)
{
    const QString pids = m_dir.path() + QStringLiteral("/pids.txt");
    std::atomic<bool> stop{false};
    // Raises the flag only once both pids are on file, so the kill meets both processes. After 10
    // seconds it raises it anyway, because runAndWait has no time limit here and would otherwise
    // not return.
    std::thread raiser([&] {
        const QDeadlineTimer limit(10000);
        while (readLines(pids).size() < 2 && !limit.hasExpired())
            QThread::msleep(10);
        stop = true;
    });
    // The word after the script becomes $0 and the pids path $1. The script writes the pid of the
    // background sleep first and its own second, then waits, so both are alive when the stop
    // comes.
    const auto result = m_processes.runAndWait(QStringLiteral("/bin/sh"),
                                               {QStringLiteral("-c"),
                                                QStringLiteral("sleep 60 & echo $! > \"$1\"; echo $$ >> \"$1\"; wait"),
                                                QStringLiteral("sh"), pids},
                                               m_dir.path(), true, IProcesses::kNoTimeLimit, &stop);
    // Joined before any ASSERT can leave the test: destroying a joinable std::thread terminates
    // the program.
    raiser.join();
    EXPECT_TRUE(result.started);
    EXPECT_TRUE(result.timedOut);
    const QStringList started = readLines(pids);
    ASSERT_EQ(started.size(), 2);
    // The state letter stands two characters after the last ')', since the program name in the
    // parentheses may hold one itself: in "123 (sleep) S" the ')' is at 10 and the S at 12. A
    // zombie (Z) counts as ended.
    auto running = [](const QString &pid) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray fields = stat.readAll();
        const qsizetype close = fields.lastIndexOf(')');
        return close > 0 && fields.mid(close + 2, 1) != "Z";
    };
    // runAndWait reaps only the shell; the killed sleep is left for another process to reap, which
    // may take a moment.
    const QDeadlineTimer limit(5000);
    while ((running(started[0]) || running(started[1])) && !limit.hasExpired())
        QThread::msleep(10);
    EXPECT_FALSE(running(started[0])) << "the program's child outlived it";
    EXPECT_FALSE(running(started[1]));
}

} // namespace
