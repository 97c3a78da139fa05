/*
 * Checks the timer rules on a virtual clock, which the tests move with advance(), and on
 * QtScheduler, which needs a running event loop. The virtual tests compare exact call times and
 * orders, including timers that stop, restart or destroy themselves or others from a callback.
 * SharedTicks is stacked on a VirtualScheduler, so one advance() drives both layers and the count
 * of timers below shows the sharing.
 */
#include "tl/platform/scheduler.h"
#include "tl/platform/sharedticks.h"
#include "tl/platform/virtualscheduler.h"

#include <QEventLoop>
#include <QStringList>

#include <gtest/gtest.h>

using namespace tl::platform;

namespace {

TEST(VirtualScheduler, firesDueTimersInOrderAtTheirDueTimes)
{
    VirtualScheduler scheduler;
    QStringList log;
    // The name is captured by value because the returned callback outlives this call; the log and
    // the scheduler outlive the timers.
    auto logger = [&](const char *name) {
        return [&log, &scheduler, name] { log << QStringLiteral("%1@%2").arg(name).arg(scheduler.nowMs()); };
    };
    auto fast = scheduler.createTimer(logger("fast"));
    auto slow = scheduler.createTimer(logger("slow"));
    auto once = scheduler.createTimer(logger("once"));
    fast->start(100);
    slow->start(250);
    once->setSingleShot(true);
    // Due together: the one armed first fires first (once at 0, fast re-armed
    // at 100; slow re-armed at 250, fast at 400).
    once->start(200);

    // One millisecond short of the first due time, so nothing may fire yet.
    scheduler.advance(99);
    EXPECT_TRUE(log.isEmpty());
    // 99 + 401 = 500, so the advance ends exactly on a due time and timers due at that moment must
    // still fire.
    scheduler.advance(401);
    EXPECT_EQ(log.join(QChar(' ')).toStdString(), QStringList({"fast@100", "once@200", "fast@200", "slow@250",
                                                               "fast@300", "fast@400", "slow@500", "fast@500"})
                                                      .join(QChar(' '))
                                                      .toStdString());
    EXPECT_EQ(scheduler.nowMs(), 500);
    EXPECT_FALSE(once->isActive());
    // The single-shot timer no longer counts. Of the two left, fast is due at 600 and slow at 750,
    // hence 100 ms to the next.
    EXPECT_EQ(scheduler.activeTimers(), 2);
    EXPECT_EQ(scheduler.msToNext(), 100);
}

TEST(VirtualScheduler, callbacksMayStopRestartAndDestroyTimers)
{
    VirtualScheduler scheduler;
    int resends = 0;
    int timeouts = 0;
    // Declared before its callback is made, since the callback restarts the timer through this
    // variable.
    std::unique_ptr<ITimer> timeout;
    std::unique_ptr<ITimer> resend = scheduler.createTimer([&] {
        // The third call, at 30 ms, destroys the timer whose callback is running; the scheduler
        // must not touch it afterwards.
        if (++resends == 3)
            resend.reset(); // gives up: the timer ends itself
    });
    timeout = scheduler.createTimer([&] {
        ++timeouts;
        timeout->start(50); // restarts with a new interval
    });
    resend->start(10);
    timeout->start(25);

    scheduler.advance(200);
    EXPECT_EQ(resends, 3);
    EXPECT_FALSE(resend);
    EXPECT_EQ(timeouts, 4); // 25, 75, 125, 175
    timeout->stop();
    // With no timer active, msToNext() gives -1 and fireNext() has nothing to fire.
    EXPECT_EQ(scheduler.msToNext(), -1);
    EXPECT_FALSE(scheduler.fireNext());
}

TEST(VirtualScheduler, zeroIntervalTimerCannotHang)
{
    VirtualScheduler scheduler;
    int calls = 0;
    auto idle = scheduler.createTimer([&] { ++calls; });
    // The timer fires once at the current time and then once per virtual millisecond: 1 call, then
    // 5 more. Re-arming at the same moment would keep advance() from ending.
    idle->start(0);
    scheduler.advance(0);
    EXPECT_EQ(calls, 1);
    scheduler.advance(5);
    EXPECT_EQ(calls, 6);
}

TEST(QtScheduler, singleShotTimerFiresFromEventLoop)
{
    QtScheduler scheduler;
    QEventLoop loop;
    const qint64 started = scheduler.nowMs();
    auto timer = scheduler.createTimer([&] { loop.quit(); });
    timer->setSingleShot(true);
    timer->start(5);
    // A guard: if the timer under test never fires, the loop ends with 1 after ten seconds and the
    // assertion fails instead of hanging.
    auto limit = scheduler.createTimer([&] { loop.exit(1); });
    limit->start(10000);
    ASSERT_EQ(loop.exec(), 0);
    EXPECT_FALSE(timer->isActive());
    EXPECT_GE(scheduler.nowMs(), started);

    // A due time already past fires at once, as on the virtual scheduler.
    timer->start(-30);
    // The interval is raised to 0, so the timer is active but fires only once the loop runs again.
    EXPECT_TRUE(timer->isActive());
    ASSERT_EQ(loop.exec(), 0);
}

// Seven panes' 93 ms timers wake the program once a period: a timer joins
// at the next shared tick, a stopped or destroyed one is not called, a
// single-shot timer keeps its own time.
TEST(SharedTicks, RepeatingTimersOfOneIntervalShareOneTimerBelow)
{
    VirtualScheduler base;
    SharedTicks shared(base);
    QStringList log;
    bool killFive = false;
    std::vector<std::unique_ptr<ITimer>> panes(7);
    for (int i = 0; i < 7; ++i)
        panes[size_t(i)] = repeatingTimer(shared, 93, [&, i] {
            log << QStringLiteral("%1@%2").arg(i).arg(base.nowMs());
            if (i == 3 && killFive)
                panes[5].reset(); // before its turn
        });
    // Pane 0 sets the tick at 0 + 93. The others start at 50 and still fire at 93, 43 ms later,
    // not at 143.
    panes[0]->start();
    base.advance(50);
    for (size_t i = 1; i < panes.size(); ++i)
        panes[i]->start();
    EXPECT_EQ(base.activeTimers(), 1);
    EXPECT_EQ(shared.runningTimers(), 1);
    base.advance(43);
    EXPECT_EQ(log.join(QChar(' ')).toStdString(), "0@93 1@93 2@93 3@93 4@93 5@93 6@93");

    log.clear();
    // From 93 on, the single-shot timer fires at 103 and the shared tick at 186. Pane 2 is
    // stopped, and pane 3 destroys pane 5 during that tick, so neither is logged.
    panes[2]->stop();
    killFive = true;
    auto once = shared.createTimer([&] { log << QStringLiteral("once@%1").arg(base.nowMs()); });
    once->setSingleShot(true);
    once->start(10);
    base.advance(93);
    EXPECT_EQ(log.join(QChar(' ')).toStdString(), "once@103 0@186 1@186 3@186 4@186 6@186");
    EXPECT_FALSE(panes[2]->isActive());

    // Pane 5 is null by now. Once the last pane stops, the timer below must be gone as well.
    for (auto &pane : panes)
        if (pane)
            pane->stop();
    EXPECT_EQ(shared.runningTimers(), 0);
    EXPECT_EQ(base.activeTimers(), 0);
}

} // namespace
