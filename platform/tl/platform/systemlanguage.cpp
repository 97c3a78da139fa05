#include "tl/platform/systemlanguage.h"

namespace tl::platform {

QString classicLanguageAbbreviation(const QLocale &locale)
{
    switch (locale.language()) {
    case QLocale::Chinese: {
        // Script first (zh_Hant_*), then the territories that write
        // traditional characters.
        if (locale.script() == QLocale::TraditionalChineseScript)
            return QStringLiteral("CHT");
        if (locale.script() == QLocale::SimplifiedChineseScript)
            return QStringLiteral("CHS");
        switch (locale.territory()) {
        case QLocale::Taiwan:
        case QLocale::HongKong:
        case QLocale::Macao:
            return QStringLiteral("CHT");
        default:
            return QStringLiteral("CHS");
        }
    }
    case QLocale::English:
        return QStringLiteral("ENU");
    case QLocale::German:
        return QStringLiteral("DEU");
    case QLocale::French:
        return QStringLiteral("FRA");
    case QLocale::Italian:
        return QStringLiteral("ITA");
    case QLocale::Portuguese:
        return QStringLiteral("PTG");
    case QLocale::Spanish:
        return QStringLiteral("ESN");
    case QLocale::Dutch:
        return QStringLiteral("NLD");
    case QLocale::Japanese:
        return QStringLiteral("JPN");
    case QLocale::Korean:
        return QStringLiteral("KOR");
    case QLocale::Russian:
        return QStringLiteral("RUS");
    case QLocale::Polish:
        return QStringLiteral("PLK");
    case QLocale::Swedish:
        return QStringLiteral("SVE");
    case QLocale::Danish:
        return QStringLiteral("DAN");
    case QLocale::Finnish:
        return QStringLiteral("FIN");
    case QLocale::NorwegianBokmal:
        return QStringLiteral("NOR");
    case QLocale::Czech:
        return QStringLiteral("CSY");
    case QLocale::Hungarian:
        return QStringLiteral("HUN");
    case QLocale::Turkish:
        return QStringLiteral("TRK");
    case QLocale::Greek:
        return QStringLiteral("ELL");
    case QLocale::Arabic:
        return QStringLiteral("ARA");
    case QLocale::Hebrew:
        return QStringLiteral("HEB");
    case QLocale::Ukrainian:
        return QStringLiteral("UKR");
    default:
        return {};
    }
}

QString SystemLanguage::abbreviation() const { return classicLanguageAbbreviation(QLocale::system()); }

} // namespace tl::platform
