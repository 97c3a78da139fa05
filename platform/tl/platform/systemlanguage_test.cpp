#include "tl/platform/systemlanguage.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace {

TEST(SystemLanguage, localesMapToClassicAbbreviations)
{
    const struct {
        const char *locale;
        const char *abbreviation;
    } cases[] = {
        {"zh_CN", "CHS"}, {"zh_SG", "CHS"},      {"zh_Hans_HK", "CHS"}, {"zh_TW", "CHT"}, {"zh_HK", "CHT"},
        {"zh_MO", "CHT"}, {"zh_Hant_CN", "CHT"}, {"it_IT", "ITA"},      {"it_CH", "ITA"}, {"pt_PT", "PTG"},
        {"pt_BR", "PTG"}, {"de_DE", "DEU"},      {"de_AT", "DEU"},      {"fr_FR", "FRA"}, {"fr_CA", "FRA"},
        {"en_US", "ENU"}, {"en_GB", "ENU"},      {"es_ES", "ESN"},      {"C", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(tl::platform::classicLanguageAbbreviation(QLocale(QString::fromLatin1(c.locale))),
                  QString::fromLatin1(c.abbreviation))
            << c.locale;
    }
}

} // namespace

namespace {

// The real provider reads the session's locale settings at start, so each
// case runs in a process of its own.
TEST(SystemLanguage, realProviderFollowsTheSessionLocale)
{
    const struct {
        const char *lang;
        const char *expected;
    } cases[] = {{"zh_TW.UTF-8", "[CHT]"}, {"de_CH.UTF-8", "[DEU]"}, {"C", "[]"}};
    for (const auto &c : cases) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("LC_ALL"));
        env.remove(QStringLiteral("LC_MESSAGES"));
        env.remove(QStringLiteral("LANGUAGE"));
        env.insert(QStringLiteral("LANG"), QString::fromLatin1(c.lang));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(TL_PLATFORM_TEST_HELPER), {QStringLiteral("language")});
        ASSERT_TRUE(process.waitForFinished(10000));
        EXPECT_EQ(process.readAllStandardOutput().trimmed(), QByteArray(c.expected)) << c.lang;
    }
}

} // namespace
