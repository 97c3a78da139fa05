#pragma once

#include <QDateTime>
#include <QtGlobal>

#include <functional>
#include <memory>

namespace tl::platform {

// A timer made by a scheduler. Like QTimer: repeating unless made single
// shot, start() (re)starts it with its interval, stop() stops it; the
// callback runs on the scheduler's thread. Destroying the timer stops it.
class ITimer
{
public:
    virtual ~ITimer() = default;
    virtual void setInterval(int ms) = 0;
    virtual int interval() const = 0;
    virtual void setSingleShot(bool singleShot) = 0;
    virtual bool isSingleShot() const = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;

    void start(int ms)
    {
        setInterval(ms);
        start();
    }
};

// Timers and a monotonic clock for timer-driven engines; tests drive them in
// virtual time (VirtualScheduler).
class IScheduler
{
public:
    virtual ~IScheduler() = default;
    virtual std::unique_ptr<ITimer> createTimer(std::function<void()> callback) = 0;
    // Milliseconds since an arbitrary fixed point; never goes back.
    virtual qint64 nowMs() const = 0;
    // The computer's clock (local time), which a user, a time service or a
    // daylight-saving change may set back or forward. Invalid when the
    // scheduler keeps none: callers then carry a wall time they were given
    // forward on nowMs().
    virtual QDateTime wallClock() const { return {}; }
};

// A timer that calls `tick` every `intervalMs` once started.
std::unique_ptr<ITimer> repeatingTimer(IScheduler &scheduler, int intervalMs, std::function<void()> tick);

// Timers on QTimer, the clock on QElapsedTimer. Timers belong to the thread
// that creates them and need its event loop.
class QtScheduler final : public IScheduler
{
public:
    std::unique_ptr<ITimer> createTimer(std::function<void()> callback) override;
    qint64 nowMs() const override;
    QDateTime wallClock() const override { return QDateTime::currentDateTime(); }
};

} // namespace tl::platform
