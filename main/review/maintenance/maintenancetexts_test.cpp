// Every shipped language file gives every text of the maintenance windows.
#include "review/maintenance/maintenancetexts.h"

#include "core/settings/globals.h"
#include "core/texts/languagefile.h"
#include "shippedlan.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace tl;
using namespace tl::review::maintenance;

// The parameter is an index into core::LanguageFiles.
class MaintenanceLanguage : public ::testing::TestWithParam<int>
{
};

TEST_P(MaintenanceLanguage, HoldsEveryMaintenanceKey)
{
    const QString path = tl::testing::shippedLanDir() + QStringLiteral("/") + core::LanguageFiles[size_t(GetParam())];
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    const auto file = core::LanguageFile::fromText(QString::fromUtf8(f.readAll()));
    // EXPECT rather than ASSERT lets one run report every empty text of a file, each with its
    // section and key.
    for (const core::TextKey &k : maintenanceTextKeys())
        EXPECT_FALSE(file.text(k.section, k.key).isEmpty())
            << path.toStdString() << " [" << k.section.toStdString() << "] " << k.key.toStdString();
}

// The end of Range is exclusive, so the indexes 1 to 7 run and index 0 does not.
INSTANTIATE_TEST_SUITE_P(AllSeven, MaintenanceLanguage, ::testing::Range(1, 8));

// Checks how the page changes the captions, column 5 and the backup text, using the English file.
TEST(MaintenanceTexts, CaptionsFollowTheReviewPage)
{
    core::AppGlobals g;
    g.paths = AppPaths::forAppDir(tl::testing::shippedLanDir() + QStringLiteral("/.."));
    g.LanguageIndex = 2; // English
    RestoreTexts r;
    if (!LoadRestoreTexts(g, ReviewPage::Sleep, QStringLiteral(" Sleep "), r))
        GTEST_SKIP() << "no language folder at the expected place";
    EXPECT_EQ(r.caption, QStringLiteral(" Sleep  -> Restore records"));
    EXPECT_EQ(r.columns[5], QStringLiteral("sec"));
    // Loads into the same structure again, so the sleep page's caption and its "sec" column must
    // both be replaced.
    LoadRestoreTexts(g, ReviewPage::Temperatures, QStringLiteral(" T "), r);
    EXPECT_EQ(r.caption, QStringLiteral("Restore records"));
    EXPECT_EQ(r.columns[5], QStringLiteral("Interval"));

    BatAllTexts b;
    ASSERT_TRUE(LoadBatAllTexts(g, ReviewPage::SpotChecks, QStringLiteral(" Spot "), b));
    // Off the sleep page the backup text comes from SBtn_Backup, on it from SBtn_Backup0.
    EXPECT_FALSE(b.sleepControls);
    EXPECT_EQ(b.backup, QStringLiteral("Export list"));
    ASSERT_TRUE(LoadBatAllTexts(g, ReviewPage::Sleep, QStringLiteral(" Sleep "), b));
    EXPECT_TRUE(b.sleepControls);
    EXPECT_EQ(b.backup, QStringLiteral("Back up"));
    EXPECT_EQ(b.caption, QStringLiteral(" Sleep  -> Manage records"));
}
