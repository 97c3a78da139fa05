#pragma once

// Real timers that run `factor` times faster than life: a simulated device
// on this clock sends in one second what it would send in `factor`, so a
// record long enough to be kept fills in a few seconds of a test. Only the
// device's side runs fast; the program keeps its own clock.

#include <tl/platform/scheduler.h>

#include <algorithm>

namespace tl::sim {

class FastScheduler final : public platform::IScheduler
{
public:
    explicit FastScheduler(int factor) : m_factor(std::max(1, factor)) { }

    std::unique_ptr<platform::ITimer> createTimer(std::function<void()> callback) override
    {
        return std::make_unique<Timer>(m_real.createTimer(std::move(callback)), m_factor);
    }
    qint64 nowMs() const override { return m_real.nowMs() * m_factor; }

private:
    class Timer final : public platform::ITimer
    {
    public:
        Timer(std::unique_ptr<platform::ITimer> real, int factor) : m_real(std::move(real)), m_factor(factor) { }
        void setInterval(int ms) override
        {
            m_interval = ms;
            m_real->setInterval(ms / m_factor);
        }
        int interval() const override { return m_interval; }
        void setSingleShot(bool singleShot) override { m_real->setSingleShot(singleShot); }
        bool isSingleShot() const override { return m_real->isSingleShot(); }
        void start() override { m_real->start(); }
        void stop() override { m_real->stop(); }
        bool isActive() const override { return m_real->isActive(); }

    private:
        std::unique_ptr<platform::ITimer> m_real;
        int m_factor;
        int m_interval = 0;
    };

    platform::QtScheduler m_real;
    int m_factor;
};

} // namespace tl::sim
