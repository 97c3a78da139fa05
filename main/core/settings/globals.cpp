/*
 * Holds the shared AppGlobals, created at the first call, and maps a language index to its text
 * file and code page.
 */
#include "core/settings/globals.h"

namespace tl::core {

AppGlobals &globals()
{
    static AppGlobals instance;
    return instance;
}

QString AppGlobals::languageFilePath() const
{
    // An index outside 1..7 becomes 2, which keeps the array access in range.
    const int index = (LanguageIndex >= 1 && LanguageIndex <= kLanguageCount) ? LanguageIndex : 2;
    return paths.lanDir + QLatin1Char('/') + LanguageFiles[size_t(index)];
}

const char *legacyCodePage(int languageIndex)
{
    switch (languageIndex) {
    case 1:
        return "GB18030";
    case 3:
        return "BIG5";
    default:
        return "WINDOWS-1252";
    }
}

} // namespace tl::core
