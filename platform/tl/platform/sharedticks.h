#pragma once

// Repeating timers of one interval that share one timer of the scheduler
// below: the display timers of many panes (seven bed frames sweeping their
// waves every 93 ms) then wake the program once a period instead of once a
// pane. A timer started while others of its interval run has its first tick
// with theirs, so within one interval; callbacks run in the order the timers
// joined. Single-shot timers are the scheduler's own.

#include "tl/platform/scheduler.h"

#include <memory>

namespace tl::platform {

class SharedTicks final : public IScheduler
{
public:
    // `base` outlives this scheduler and every timer it made.
    explicit SharedTicks(IScheduler &base);
    ~SharedTicks() override;

    std::unique_ptr<ITimer> createTimer(std::function<void()> callback) override;
    qint64 nowMs() const override { return m_base.nowMs(); }
    QDateTime wallClock() const override { return m_base.wallClock(); }

    // How many timers of the scheduler below run for the shared ones.
    int runningTimers() const;

    struct State;

private:
    IScheduler &m_base;
    // Shared with the timers made, which may outlive this object.
    std::shared_ptr<State> m_state;
};

} // namespace tl::platform
