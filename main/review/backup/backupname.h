#pragma once

#include <QString>

namespace tl::review::backup {

// A patient's CaseID as part of a proposed file name: characters that name a
// folder or are not allowed in file names (/ \ : * ? " < > | and control
// characters) become '_', and leading or trailing blanks and dots go, so
// the name stays one plain file in the folder the user chose.
inline QString fileNamePart(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        const bool bad = c.unicode() < 32 || c.unicode() == 127 || QStringLiteral("/\\:*?\"<>|").contains(c);
        out.append(bad ? QLatin1Char('_') : c);
    }
    qsizetype b = 0, e = out.size();
    while (b < e && (out[b] == QLatin1Char(' ') || out[b] == QLatin1Char('.')))
        ++b;
    while (e > b && (out[e - 1] == QLatin1Char(' ') || out[e - 1] == QLatin1Char('.')))
        --e;
    return out.mid(b, e - b);
}

} // namespace tl::review::backup
