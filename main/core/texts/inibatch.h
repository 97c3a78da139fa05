#pragma once

#include "tl/inifile.h"

#include <functional>

namespace tl::core {

// Makes several changes to an INI file and puts them in place at once: the
// edits go to a scratch copy beside the file, which then replaces it whole,
// so a reader (or a crash half-way) never sees some keys new and some old.
// Returns false when the file could not be written; it is then unchanged.
bool editIniAtomically(const QString &path, const char *legacyCodePage, const std::function<void(IniFile &)> &edit);

} // namespace tl::core
