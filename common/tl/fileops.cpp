#include "tl/fileops.h"

#include <QFile>
#include <QFileInfo>

namespace tl {

bool copyOver(const QString &from, const QString &to)
{
    if (!QFileInfo(from).isFile())
        return false;
    if (QFileInfo::exists(to) || QFileInfo(to).isSymLink())
        QFile::remove(to);
    if (!QFile::copy(from, to))
        return false;
    QFile::setPermissions(to, QFile::permissions(from) | QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

QString nextRotatingFile(int count, const std::function<QString(int)> &nameOf)
{
    for (int k = 0; k < count; ++k) {
        if (!QFileInfo::exists(nameOf(k)))
            return nameOf(k);
    }
    for (int k = 0; k + 1 < count; ++k) {
        // A copy never replaces a file, so the older one goes first.
        QFile::remove(nameOf(k));
        QFile::copy(nameOf(k + 1), nameOf(k));
    }
    return nameOf(count - 1);
}

} // namespace tl
