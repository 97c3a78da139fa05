#pragma once

#include "tl/platform/scheduler.h"

#include <QList>

namespace tl::platform {

// Timers in virtual time. Nothing fires until advance(): it moves the clock
// forward and fires every timer that falls due on the way, in order of due
// time (timers due at the same moment in the order they were started), with
// nowMs() at each timer's due time while its callback runs. Callbacks may
// start, stop, create and destroy timers. A repeating timer with interval 0
// fires once per virtual millisecond. Timers must not outlive the scheduler.
class VirtualScheduler final : public IScheduler
{
public:
    std::unique_ptr<ITimer> createTimer(std::function<void()> callback) override;
    qint64 nowMs() const override { return m_now; }
    // Invalid until setWallClock(); then the set time moving with virtual time.
    QDateTime wallClock() const override
    {
        return m_wall.isValid() ? m_wall.addMSecs(m_now - m_wallSetAt) : QDateTime();
    }
    // The wall clock reads `now` at this virtual moment; a later call sets
    // the clock as a user or a time service would (back or forward).
    void setWallClock(const QDateTime &now)
    {
        m_wall = now;
        m_wallSetAt = m_now;
    }

    void advance(qint64 ms);
    // Advances to the next due timer and fires it; false when none is active.
    bool fireNext();
    // Milliseconds until the next timer falls due; -1 when none is active.
    qint64 msToNext() const;
    int activeTimers() const;

private:
    class Timer;
    friend class Timer;

    Timer *nextDue() const;
    void fire(Timer *timer);

    qint64 m_now = 0;
    QDateTime m_wall;
    qint64 m_wallSetAt = 0;
    quint64 m_sequence = 0;
    QList<Timer *> m_timers;
};

} // namespace tl::platform
