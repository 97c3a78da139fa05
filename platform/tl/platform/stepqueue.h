#pragma once

#include "tl/platform/scheduler.h"

#include <deque>
#include <functional>
#include <memory>

namespace tl::platform {

// Short waits inside a timer tick ("send, wait 50 ms, send"), as steps the
// scheduler runs one after the other instead of sleeps on the caller's
// thread. Each step waits its delay after the step before it ran.
class StepQueue
{
public:
    explicit StepQueue(IScheduler &scheduler);

    // Appends a step that runs `delayMs` after the previous one (or after
    // now, when the queue is idle).
    void then(int delayMs, std::function<void()> step);
    // Drops the steps still to come.
    void cancel();
    bool isBusy() const { return !m_steps.empty(); }

private:
    void runNext();

    std::unique_ptr<ITimer> m_timer;
    std::deque<std::pair<int, std::function<void()>>> m_steps;
};

} // namespace tl::platform
