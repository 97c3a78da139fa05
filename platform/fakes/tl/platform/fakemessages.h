#pragma once

#include "tl/platform/messages.h"

#include <QList>
#include <QQueue>

namespace tl::platform {

// Records every box and answers from a queue. With the queue empty it
// answers with the box's default button (Ok, Yes, No for a question before
// deleting, Cancel for the recount choice), as pressing Enter would.
class FakeMessages final : public IMessages
{
public:
    struct Shown {
        QString text;
        QString caption;
        Icon icon;
        Buttons buttons;
        QString details;
    };

    Answer show(const QString &text, const QString &caption, Icon icon, Buttons buttons = Buttons::Ok) override
    {
        shown.append({text, caption, icon, buttons, {}});
        if (!answers.isEmpty())
            return answers.dequeue();
        if (buttons == Buttons::YesNoDefaultNo)
            return Answer::No;
        if (buttons == Buttons::YesNoCancelDefaultCancel)
            return Answer::Cancel;
        return buttons == Buttons::Ok || buttons == Buttons::OkCancel ? Answer::Ok : Answer::Yes;
    }

    void showWithDetails(const QString &text, const QString &caption, Icon icon, const QString &details) override
    {
        show(text, caption, icon);
        shown.last().details = details;
    }

    int count() const { return int(shown.size()); }
    const Shown &last() const { return shown.constLast(); }

    QList<Shown> shown;
    QQueue<Answer> answers;
};

} // namespace tl::platform
