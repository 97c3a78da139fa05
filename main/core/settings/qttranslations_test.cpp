/*
 * Runs the real installer once per translated language, then for English, and looks at Qt's own
 * texts to see the effect. It needs a QCoreApplication and the installed Qt translation files.
 */
#include "core/settings/qttranslations.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace tl::core {
namespace {

// Looks the text up anew on each call, so it reflects the translator installed at that moment.
QString yes() { return QCoreApplication::translate("QPlatformTheme", "&Yes"); }

TEST(QtTranslations, DialogButtonsSpeakEveryLanguage)
{
    struct Case {
        int language;
        const char *locale;
    } cases[] = {{1, "zh_CN"}, {3, "zh_TW"}, {4, "it"}, {5, "pt_BR"}, {6, "de"}, {7, "fr"}};
    for (const Case &c : cases) {
        EXPECT_EQ(qtLocaleForLanguage(c.language), QLatin1String(c.locale));
        ASSERT_TRUE(installQtTranslations(c.language)) << c.locale << ": is the Qt translation package installed?";
        EXPECT_NE(yes(), QStringLiteral("&Yes")) << c.locale;
        EXPECT_NE(QCoreApplication::translate("QFileDialog", "File &name:"), QStringLiteral("File &name:")) << c.locale;
    }
    EXPECT_EQ(yes(), QStringLiteral("&Oui")); // the last one replaced the others
    // English takes Qt's own texts back.
    EXPECT_FALSE(installQtTranslations(2));
    EXPECT_EQ(yes(), QStringLiteral("&Yes"));
    // 9 lies beyond the last language, 7.
    EXPECT_EQ(qtLocaleForLanguage(9), QStringLiteral("en"));
}

} // namespace
} // namespace tl::core
