#pragma once

#include "tl/platform/messages.h"
#include "tl/platform/scheduler.h"

#include <QList>

#include <memory>

namespace tl::platform {

// Boxes raised where none may open: inside a receive path, a timer or an
// engine's callback. Each is kept and shown by a timer of no delay on the
// scheduler that drives those callbacks, that is once the callback has
// returned, in the order raised. A box raised again while the same one (text,
// caption, icon) still waits is shown once. Only boxes with an Ok button:
// show() answers Ok at once.
class PostedMessages final : public IMessages
{
public:
    PostedMessages(IScheduler &scheduler, IMessages &target);
    ~PostedMessages() override;

    Answer show(const QString &text, const QString &caption, Icon icon, Buttons buttons = Buttons::Ok) override;
    void showWithDetails(const QString &text, const QString &caption, Icon icon, const QString &details) override;

    // Boxes raised and not shown yet.
    int waiting() const { return int(m_boxes.size()); }

private:
    struct Box {
        QString text;
        QString caption;
        Icon icon;
        QString details;
        bool operator==(const Box &) const = default;
    };
    void post(Box box);
    void showWaiting();

    IMessages &m_target;
    std::unique_ptr<ITimer> m_timer;
    QList<Box> m_boxes;
};

} // namespace tl::platform
