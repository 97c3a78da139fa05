/*
 * Replaces one file with a copy of another and picks the next name in a rotating set, leaving the
 * writes to storeFileCopy and renameDurably.
 */
#include "tl/fileops.h"

#include "tl/storedfile.h"

#include <QFile>
#include <QFileInfo>

namespace tl {

bool copyOver(const QString &from, const QString &to)
{
    if (!QFileInfo(from).isFile())
        return false;
    const QFileDevice::Permissions permissions =
        QFile::permissions(from) | QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    return storeFileCopy(from, to, nullptr, permissions) == CopyResult::Copied;
}

QString nextRotatingFile(int count, const std::function<QString(int)> &nameOf)
{
    const auto firstFree = [&]() -> QString {
        for (int k = 0; k < count; ++k) {
            if (!QFileInfo::exists(nameOf(k)))
                return nameOf(k);
        }
        return {};
    };
    if (const QString free = firstFree(); !free.isEmpty())
        return free;
    // Going up from 0, a move fills the name emptied by the one before. If 1 to 0 succeeds and 2
    // to 1 fails, name 1 is free and the second search returns it.
    for (int k = 0; k + 1 < count; ++k) {
        if (!renameDurably(nameOf(k + 1), nameOf(k)))
            break;
    }
    const QString free = firstFree();
    return free.isEmpty() ? nameOf(count - 1) : free;
}

} // namespace tl
