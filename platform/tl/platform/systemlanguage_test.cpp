#include "tl/platform/systemlanguage.h"

#include <gtest/gtest.h>

namespace {

TEST(SystemLanguage, localesMapToClassicAbbreviations)
{
    const struct {
        const char *locale;
        const char *abbreviation;
    } cases[] = {
        {"zh_CN", "CHS"}, {"zh_SG", "CHS"}, {"zh_Hans_HK", "CHS"}, {"zh_TW", "CHT"}, {"zh_HK", "CHT"},
        {"zh_MO", "CHT"}, {"zh_Hant_CN", "CHT"}, {"it_IT", "ITA"}, {"it_CH", "ITA"}, {"pt_PT", "PTG"},
        {"pt_BR", "PTG"}, {"de_DE", "DEU"}, {"de_AT", "DEU"}, {"fr_FR", "FRA"}, {"fr_CA", "FRA"},
        {"en_US", "ENU"}, {"en_GB", "ENU"}, {"es_ES", "ESN"}, {"C", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(tl::platform::classicLanguageAbbreviation(QLocale(QString::fromLatin1(c.locale))),
                  QString::fromLatin1(c.abbreviation))
            << c.locale;
    }
}

} // namespace
