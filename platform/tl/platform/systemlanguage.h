#pragma once

#include <QLocale>
#include <QString>

namespace tl::platform {

// The system's language as the classic three-letter abbreviation ("CHS",
// "CHT", "ENU", "DEU", "FRA", "ITA", "PTG", ...); empty when unknown.
class ISystemLanguage
{
public:
    virtual ~ISystemLanguage() = default;
    virtual QString abbreviation() const = 0;
};

// The abbreviation for a locale. The suite ships one file per language, so
// every territory of a language maps to the one abbreviation the language
// table knows (pt_BR gives "PTG", de_CH "DEU"); Chinese splits by script or
// territory into "CHS" and "CHT". Languages the suite does not ship get
// their classic abbreviation where there is one, else empty ("C" locale).
QString classicLanguageAbbreviation(const QLocale &locale);

// The language of the user's session (LANG, LC_ALL, LC_MESSAGES).
class SystemLanguage final : public ISystemLanguage
{
public:
    QString abbreviation() const override;
};

} // namespace tl::platform
