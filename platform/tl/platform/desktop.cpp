/*
 * Turns a classic filter string into the form Qt's file dialogs take, pairing up its parts and
 * expanding each pattern list to several letter cases.
 */
#include "tl/platform/desktop.h"

namespace tl::platform {

namespace {

QString patternsAnyCase(const QString &patterns)
{
    QStringList out;
    for (const QString &raw : patterns.split(QChar(';'), Qt::SkipEmptyParts)) {
        const QString pattern = raw.trimmed();
        // The spelling as written comes first; "*.DAT" gives "*.DAT *.dat", its upper form being a
        // repeat that is dropped.
        for (const QString &p : {pattern, pattern.toLower(), pattern.toUpper()}) {
            if (!p.isEmpty() && !out.contains(p))
                out.append(p);
        }
    }
    return out.join(QChar(' '));
}

} // namespace

QString fileFilterFromClassic(const QString &classic)
{
    const QStringList parts = classic.split(QChar('|'));
    QStringList filters;
    for (int i = 0; i < parts.size(); i += 2) {
        const QString description = parts[i].trimmed();
        // A description without patterns stands for itself.
        const QString patterns = patternsAnyCase(i + 1 < parts.size() ? parts[i + 1] : description);
        // An empty filter string splits into one empty part, which ends here, so the result is
        // empty too.
        if (patterns.isEmpty())
            continue;
        filters.append((description.isEmpty() ? patterns : description) + QStringLiteral(" (") + patterns + QChar(')'));
    }
    return filters.join(QStringLiteral(";;"));
}

} // namespace tl::platform
