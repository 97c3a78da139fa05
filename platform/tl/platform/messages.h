#pragma once

#include <QString>

namespace tl::platform {

// Message boxes. Handler logic asks through this interface so it can be
// tested offscreen with a recording fake.
class IMessages
{
public:
    enum class Icon { Information, Warning, Question, Error };
    enum class Buttons { Ok, YesNo, YesNoCancel, OkCancel };
    enum class Answer { Ok, Yes, No, Cancel };

    virtual ~IMessages() = default;
    virtual Answer show(const QString &text, const QString &caption, Icon icon, Buttons buttons = Buttons::Ok) = 0;

    void information(const QString &text, const QString &caption) { show(text, caption, Icon::Information); }
    void warning(const QString &text, const QString &caption) { show(text, caption, Icon::Warning); }
    bool askYesNo(const QString &text, const QString &caption)
    {
        return show(text, caption, Icon::Question, Buttons::YesNo) == Answer::Yes;
    }
};

} // namespace tl::platform
