/*
 * Accepts or refuses a name by its text alone, then joins an accepted one to a root while looking
 * on disk for links.
 */
#include "safepath.h"

#include <QFileInfo>

namespace tl::updater {

std::optional<QString> checkedRelativePath(const QString &serverName)
{
    QString path = serverName.trimmed();
    // Converting before the split lets the part check catch backslash forms: "a\..\b" becomes
    // "a/../b" and is refused.
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')))
        return std::nullopt;
    for (const QChar c : path) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return std::nullopt;
    }
    if (path.size() >= 2 && path.at(1) == QLatin1Char(':'))
        return std::nullopt;
    const QStringList parts = path.split(QLatin1Char('/'));
    for (const QString &part : parts) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..")
            || part.contains(QLatin1Char(':')))
            return std::nullopt;
    }
    return path;
}

std::optional<QString> pathBelow(const QString &root, const QString &serverName)
{
    const std::optional<QString> relative = checkedRelativePath(serverName);
    if (!relative)
        return std::nullopt;
    QString path = root;
    for (const QString &part : relative->split(QLatin1Char('/'))) {
        // For "a/b" both root/a and root/a/b are tested; parts that do not exist yet pass, and
        // root itself is not tested.
        path += QLatin1Char('/') + part;
        if (QFileInfo(path).isSymLink())
            return std::nullopt;
    }
    return path;
}

} // namespace tl::updater
