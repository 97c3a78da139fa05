#pragma once

#include <QString>

#include <array>

namespace tl {

// The shipped language files by language number 1..7 (index 0 unused):
// simplified Chinese, English, traditional Chinese, Italian, Portuguese,
// German, French. The main program and the updater read the same files.
inline const std::array<QString, 8> kLanguageFileNames{QString(),
                                                       QStringLiteral("Chinese.ini"),
                                                       QStringLiteral("English.ini"),
                                                       QStringLiteral("Tw.ini"),
                                                       QStringLiteral("Italiano.ini"),
                                                       QStringLiteral("Portuguese.ini"),
                                                       QStringLiteral("German.ini"),
                                                       QStringLiteral("French.ini")};

} // namespace tl
