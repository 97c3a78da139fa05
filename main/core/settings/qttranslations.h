#pragma once

#include <QString>

namespace tl::core {

// The Qt locale whose translations fit a language of the program
// (LanguageIndex 1..7); "en" for English and unknown numbers.
QString qtLocaleForLanguage(int languageIndex);

// Installs Qt's own translations (qtbase, from the system's Qt translation
// folder) for the language, replacing those of an earlier language, so the
// buttons of message boxes and file dialogs speak the program's language.
// False when the language has none installed (English has none to load).
bool installQtTranslations(int languageIndex);

} // namespace tl::core
