#include "tl/platform/stepqueue.h"

namespace tl::platform {

StepQueue::StepQueue(IScheduler &scheduler) : m_timer(scheduler.createTimer([this] { runNext(); }))
{
    m_timer->setSingleShot(true);
}

void StepQueue::then(int delayMs, std::function<void()> step)
{
    m_steps.emplace_back(qMax(0, delayMs), std::move(step));
    if (m_steps.size() == 1)
        m_timer->start(m_steps.front().first);
}

void StepQueue::cancel()
{
    m_timer->stop();
    m_steps.clear();
}

void StepQueue::runNext()
{
    if (m_steps.empty())
        return;
    auto step = std::move(m_steps.front().second);
    m_steps.pop_front();
    // The next wait starts now, before this step may queue more.
    if (!m_steps.empty())
        m_timer->start(m_steps.front().first);
    step();
}

} // namespace tl::platform
