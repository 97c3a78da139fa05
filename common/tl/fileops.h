#pragma once

#include <QString>

#include <functional>

namespace tl {

// Replaces `to` with a copy of `from`: the target (or a link in its place)
// is unlinked first, so a program copy that is running keeps its own inode,
// and the copy keeps the source's permissions, the execute bit included,
// plus owner read and write. False when the copy could not be made.
bool copyOver(const QString &from, const QString &to);

// The first of nameOf(0) .. nameOf(count - 1) that does not exist; when all
// do, each file moves down one place (the oldest goes) and the last name is
// returned for a new file.
QString nextRotatingFile(int count, const std::function<QString(int)> &nameOf);

} // namespace tl
