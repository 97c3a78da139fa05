#include "tl/platform/scheduler.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

namespace tl::platform {

namespace {

class QtTimer final : public ITimer
{
public:
    explicit QtTimer(std::function<void()> callback) : m_callback(std::move(callback))
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            // The callback may destroy this timer; keep it alive for the call.
            auto keep = m_callback;
            keep();
        });
    }

    // A negative interval (a due time already past) fires at once, as on the
    // virtual scheduler; QTimer would refuse to start and never fire.
    void setInterval(int ms) override { m_timer.setInterval(std::max(ms, 0)); }
    int interval() const override { return m_timer.interval(); }
    void setSingleShot(bool singleShot) override { m_timer.setSingleShot(singleShot); }
    bool isSingleShot() const override { return m_timer.isSingleShot(); }
    void start() override { m_timer.start(); }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    std::function<void()> m_callback;
    QTimer m_timer;
};

qint64 monotonicMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

} // namespace

std::unique_ptr<ITimer> QtScheduler::createTimer(std::function<void()> callback)
{
    return std::make_unique<QtTimer>(std::move(callback));
}

qint64 QtScheduler::nowMs() const { return monotonicMs(); }

std::unique_ptr<ITimer> repeatingTimer(IScheduler &scheduler, int intervalMs, std::function<void()> tick)
{
    auto timer = scheduler.createTimer(std::move(tick));
    timer->setInterval(intervalMs);
    timer->setSingleShot(false);
    return timer;
}

} // namespace tl::platform
