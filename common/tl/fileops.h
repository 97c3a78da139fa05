#pragma once

#include <QString>

#include <functional>

namespace tl {

// Replaces `to` with a copy of `from` through the stored-file path: the copy
// is written beside `to` and renamed over it, so a failed copy leaves the
// old file as it was (never no file, never a part of one), a program copy
// that is running keeps its own inode, and a link in its place is replaced,
// not followed. The copy keeps the source's permissions, the execute bit
// included, plus owner read and write. False when the copy could not be made.
bool copyOver(const QString &from, const QString &to);

// The first of nameOf(0) .. nameOf(count - 1) that does not exist; when all
// do, each file moves down one place (the oldest goes) and the last name is
// returned for a new file. The moves are renames of whole files: one that
// fails ends the moves, and the first name free then is returned, so no
// file but the oldest is lost.
QString nextRotatingFile(int count, const std::function<QString(int)> &nameOf);

} // namespace tl
