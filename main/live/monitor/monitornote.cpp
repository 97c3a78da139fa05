#include "live/monitor/monitornote.h"

#include <QStringList>

namespace tl::live {

std::optional<QString> limitNote(const QString &text)
{
    QString cut = text.size() > kNoteMaxChars ? text.left(kNoteMaxChars) : text;
    // Line n + 1 starts after the nth line break.
    qsizetype at = -1;
    for (int line = 0; line < kNoteMaxLines; ++line) {
        at = cut.indexOf(QLatin1Char('\n'), at + 1);
        if (at < 0)
            break;
    }
    // A break that ends the 200th line with nothing after it starts no new line.
    if (at >= 0 && at < cut.size() - 1)
        cut.truncate(at);
    if (cut.size() == text.size())
        return std::nullopt;
    return cut;
}

} // namespace tl::live
