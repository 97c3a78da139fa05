/*
 * Runs timers against a clock that moves only through advance() or fireNext(). Timers join the
 * scheduler's list when created and leave it when destroyed; starting one sets its due time and a
 * rising sequence number. nextDue() picks the earliest by those two values, and fire() moves the
 * clock there, settles the timer's next state and runs its callback.
 */
#include "tl/platform/virtualscheduler.h"

namespace tl::platform {

class VirtualScheduler::Timer final : public ITimer
{
public:
    Timer(VirtualScheduler *scheduler, std::function<void()> callback)
        : m_scheduler(scheduler), m_callback(std::move(callback))
    {
        m_scheduler->m_timers.append(this);
    }
    ~Timer() override { m_scheduler->m_timers.removeOne(this); }

    void setInterval(int ms) override
    {
        m_interval = qMax(0, ms);
        // As QTimer: a new interval restarts a running timer.
        if (m_active)
            start();
    }
    int interval() const override { return m_interval; }
    void setSingleShot(bool singleShot) override { m_singleShot = singleShot; }
    bool isSingleShot() const override { return m_singleShot; }
    void start() override
    {
        m_active = true;
        m_due = m_scheduler->m_now + m_interval;
        m_sequence = ++m_scheduler->m_sequence;
    }
    void stop() override { m_active = false; }
    bool isActive() const override { return m_active; }

    bool m_active = false;
    bool m_singleShot = false;
    int m_interval = 0;
    qint64 m_due = 0;
    quint64 m_sequence = 0;
    VirtualScheduler *m_scheduler;
    std::function<void()> m_callback;
};

std::unique_ptr<ITimer> VirtualScheduler::createTimer(std::function<void()> callback)
{
    return std::make_unique<Timer>(this, std::move(callback));
}

VirtualScheduler::Timer *VirtualScheduler::nextDue() const
{
    Timer *next = nullptr;
    for (Timer *t : m_timers) {
        if (t->m_active
            && (!next || t->m_due < next->m_due || (t->m_due == next->m_due && t->m_sequence < next->m_sequence)))
            next = t;
    }
    return next;
}

void VirtualScheduler::fire(Timer *timer)
{
    m_now = qMax(m_now, timer->m_due);
    // State is settled before the callback runs, so a callback that restarts a single-shot or
    // stops a repeating timer has the last word.
    if (timer->m_singleShot) {
        timer->m_active = false;
    } else {
        // At least 1 ms on, or a timer with interval 0 would stay due and advance() would never
        // end.
        timer->m_due = m_now + qMax(1, timer->m_interval);
        timer->m_sequence = ++m_sequence;
    }
    // The callback may destroy the timer.
    auto callback = timer->m_callback;
    if (callback)
        callback();
}

void VirtualScheduler::advance(qint64 ms)
{
    const qint64 target = m_now + qMax<qint64>(0, ms);
    // Looked up afresh each time, since callbacks may change the timers. With a repeating 30 ms
    // timer started at 0, advance(100) fires at 30, 60 and 90, then leaves the clock at 100 and
    // the timer due at 120.
    while (Timer *timer = nextDue()) {
        if (timer->m_due > target)
            break;
        fire(timer);
    }
    m_now = target;
}

bool VirtualScheduler::fireNext()
{
    Timer *timer = nextDue();
    if (!timer)
        return false;
    fire(timer);
    return true;
}

qint64 VirtualScheduler::msToNext() const
{
    const Timer *timer = nextDue();
    return timer ? qMax<qint64>(0, timer->m_due - m_now) : -1;
}

int VirtualScheduler::activeTimers() const
{
    int count = 0;
    for (const Timer *t : m_timers)
        count += t->m_active ? 1 : 0;
    return count;
}

} // namespace tl::platform
