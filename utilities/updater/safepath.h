#pragma once

#include <QString>

#include <optional>

namespace tl::updater {

// A server-named path made safe to use below a folder: "\" is read as "/",
// and the result is a relative path of plain names. Refused (nothing):
// empty text, an absolute path, a drive ("C:"), a "." or ".." part, an empty
// part ("a//b"), control characters.
std::optional<QString> checkedRelativePath(const QString &serverName);

// root + "/" + relative, when the relative path passes the check and no
// existing part of the result below root is a symbolic link (a link could
// carry a write out of the folder). Nothing otherwise.
std::optional<QString> pathBelow(const QString &root, const QString &serverName);

} // namespace tl::updater
