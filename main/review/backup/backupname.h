#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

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

// The name a save dialog proposes for a report, picture or export: the
// patient (CaseID, else the name), what the file holds in the user's language
// and the day of the data, each a plain name part, joined by '_' with the
// empty parts left out ("A-17_Continu_2024-03-01"). The day is written
// year-month-day in every language: the user's date order may hold a '/'.
inline QString proposedFileName(const QString &caseId, const QString &name, const QString &what, const QDate &day)
{
    QStringList parts;
    const QString who = fileNamePart(caseId.trimmed().isEmpty() ? name : caseId);
    for (const QString &part : {who, fileNamePart(what), day.isValid() ? day.toString(Qt::ISODate) : QString()})
        if (!part.isEmpty())
            parts.append(part);
    return parts.join(QLatin1Char('_'));
}

} // namespace tl::review::backup
