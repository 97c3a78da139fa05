#pragma once

#include "tl/platform/handlerguard.h"

#include <exception>

namespace tl::core {

struct LanguageTexts;

// The user's words for an error a window handler did not catch: a database
// error as dbFailed (with diskFull or dbWriteProtected when SQLite says
// which), a file or folder that could not be written or removed as
// writeFail; SQLite's or the system's own English goes into the details.
// Anything else keeps its own text (empty words).
platform::ErrorWords errorWordsFor(const LanguageTexts &texts, const std::exception &error);

} // namespace tl::core
