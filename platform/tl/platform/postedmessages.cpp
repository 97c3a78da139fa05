#include "tl/platform/postedmessages.h"

#include <utility>

namespace tl::platform {

PostedMessages::PostedMessages(IScheduler &scheduler, IMessages &target)
    : m_target(target), m_timer(scheduler.createTimer([this] { showWaiting(); }))
{
    m_timer->setInterval(0);
    m_timer->setSingleShot(true);
}

PostedMessages::~PostedMessages() = default;

IMessages::Answer PostedMessages::show(const QString &text, const QString &caption, Icon icon, Buttons buttons)
{
    // A question needs its answer inside the path that asks it: none may.
    Q_ASSERT(buttons == Buttons::Ok);
    (void)buttons;
    post({text, caption, icon, {}});
    return Answer::Ok;
}

void PostedMessages::showWithDetails(const QString &text, const QString &caption, Icon icon, const QString &details)
{
    post({text, caption, icon, details});
}

void PostedMessages::post(Box box)
{
    if (m_boxes.contains(box))
        return;
    m_boxes.append(std::move(box));
    if (!m_timer->isActive())
        m_timer->start();
}

void PostedMessages::showWaiting()
{
    // A box runs its own event loop, in which more may be raised: those wait
    // for the next round of the timer.
    const QList<Box> boxes = std::exchange(m_boxes, {});
    for (const Box &box : boxes) {
        if (box.details.isEmpty())
            m_target.show(box.text, box.caption, box.icon);
        else
            m_target.showWithDetails(box.text, box.caption, box.icon, box.details);
    }
}

} // namespace tl::platform
