#pragma once

#include "tl/platform/messages.h"

#include <QList>
#include <QQueue>

namespace tl::platform {

// Records every box and answers from a queue. With the queue empty it
// answers with the box's default button (Ok or Yes), as pressing Enter would.
class FakeMessages final : public IMessages
{
public:
    struct Shown {
        QString text;
        QString caption;
        Icon icon;
        Buttons buttons;
    };

    Answer show(const QString &text, const QString &caption, Icon icon, Buttons buttons = Buttons::Ok) override
    {
        shown.append({text, caption, icon, buttons});
        if (!answers.isEmpty())
            return answers.dequeue();
        return buttons == Buttons::Ok || buttons == Buttons::OkCancel ? Answer::Ok : Answer::Yes;
    }

    int count() const { return int(shown.size()); }
    const Shown &last() const { return shown.constLast(); }

    QList<Shown> shown;
    QQueue<Answer> answers;
};

} // namespace tl::platform
