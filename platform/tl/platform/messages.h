#pragma once

#include <QString>

namespace tl::platform {

// Message boxes. Handler logic asks through this interface so it can be
// tested offscreen with a recording fake.
class IMessages
{
public:
    enum class Icon { Information, Warning, Question, Error };
    // YesNoDefaultNo: a question whose Yes destroys something; Enter answers No.
    // YesNoCancelDefaultCancel: a choice of two long runs; Enter runs neither.
    enum class Buttons { Ok, YesNo, YesNoCancel, OkCancel, YesNoDefaultNo, YesNoCancelDefaultCancel };
    enum class Answer { Ok, Yes, No, Cancel };

    virtual ~IMessages() = default;
    virtual Answer show(const QString &text, const QString &caption, Icon icon, Buttons buttons = Buttons::Ok) = 0;
    // An Ok box with the cause behind it (file, engine message) for support,
    // shown on request below the text.
    virtual void showWithDetails(const QString &text, const QString &caption, Icon icon, const QString &details)
    {
        (void)details;
        show(text, caption, icon);
    }

    void information(const QString &text, const QString &caption) { show(text, caption, Icon::Information); }
    void warning(const QString &text, const QString &caption) { show(text, caption, Icon::Warning); }
    bool askYesNo(const QString &text, const QString &caption)
    {
        return show(text, caption, Icon::Question, Buttons::YesNo) == Answer::Yes;
    }
    // A question before deleting: No is the default button.
    bool askToDelete(const QString &text, const QString &caption)
    {
        return show(text, caption, Icon::Question, Buttons::YesNoDefaultNo) == Answer::Yes;
    }
};

} // namespace tl::platform
