/*
 * Tests the real port tester on a pseudo-terminal and the fake one in virtual time, through the
 * same finished signal. test() returns a sequence number and the outcome comes as a signal
 * carrying that number, so results are collected in a list and matched by it. For the real tester
 * an event loop runs meanwhile; for the fake one the scheduler is advanced by hand.
 */
#include "tl/platform/porttester.h"
#include "tl/platform/fakeporttester.h"
#include "tl/platform/virtualscheduler.h"
#include "tl/platform/pseudoterminal.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>

#include <gtest/gtest.h>

using namespace tl::platform;

namespace {

TEST(SerialPortTester, ReportsEachTestOnTheCallersThreadWithItsNumber)
{
    PseudoTerminal pty;
    ASSERT_TRUE(pty.isValid());
    SerialPortTester tester;
    QList<std::pair<quint64, bool>> results;
    QList<QThread *> threads;
    // Connected without a context object, the lambda runs in the thread that emits, so the
    // recorded thread shows where the signal is raised.
    QObject::connect(&tester, &IPortTester::finished, [&](quint64 sequence, bool opened) {
        results.append({sequence, opened});
        threads.append(QThread::currentThread());
    });
    const quint64 good = tester.test(pty.slavePath(), 115200);
    const quint64 bad = tester.test(QStringLiteral("/dev/tl-no-such-port"), 38400);
    EXPECT_NE(good, bad);
    const QDeadlineTimer limit(10000);
    QEventLoop loop;
    while (results.size() < 2 && !limit.hasExpired())
        loop.processEvents(QEventLoop::WaitForMoreEvents, 20);
    ASSERT_EQ(results.size(), 2);
    // The two tests may end in either order, so the results are looked up by content.
    EXPECT_TRUE(results.contains(std::pair{good, true}));
    EXPECT_TRUE(results.contains(std::pair{bad, false}));
    EXPECT_EQ(threads.at(0), QThread::currentThread());
}

TEST(SerialPortTester, AResultAfterTheTesterWentIsDropped)
{
    PseudoTerminal pty;
    {
        SerialPortTester tester;
        tester.test(pty.slavePath(), 115200);
    }
    // Nothing may reach the deleted tester; give the thread time to finish.
    QEventLoop loop;
    const QDeadlineTimer limit(300);
    // The test passes if a result still under way at destruction does no harm while these events
    // run.
    while (!limit.hasExpired())
        loop.processEvents(QEventLoop::AllEvents, 20);
    SUCCEED();
}

TEST(FakePortTester, ScriptsDelayedFailingAndBlockingResults)
{
    VirtualScheduler scheduler;
    FakePortTester tester(scheduler);
    tester.script(QStringLiteral("/dev/a"), {false, 500});
    // A delay of -1 holds the result back until release(), however far the time advances.
    tester.script(QStringLiteral("/dev/b"), {true, -1});
    QList<std::pair<quint64, bool>> results;
    QObject::connect(&tester, &IPortTester::finished, [&](quint64 sequence, bool opened) {
        results.append({sequence, opened});
    });
    const quint64 a = tester.test(QStringLiteral("/dev/a"), 38400);
    const quint64 b = tester.test(QStringLiteral("/dev/b"), 115200);
    scheduler.advance(499);
    EXPECT_TRUE(results.isEmpty());
    // 499 and then 1 make exactly the scripted 500, which pins the result to that millisecond.
    scheduler.advance(1);
    EXPECT_EQ(results, (QList<std::pair<quint64, bool>>{{a, false}}));
    scheduler.advance(60000);
    EXPECT_EQ(results.size(), 1); // b blocks
    tester.release();
    scheduler.advance(1);
    EXPECT_EQ(results.last(), (std::pair{b, true}));
    EXPECT_EQ(tester.requests.at(1).baud, 115200);
}

} // namespace
