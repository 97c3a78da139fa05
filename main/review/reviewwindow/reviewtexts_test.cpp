// Every shipped language file gives every text of the review window.
#include "core/settings/globals.h"
#include "core/texts/languagefile.h"
#include "review/reviewwindow/reviewtexts.h"
#include "shippedlan.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace tl;

// The parameter is an index into core::LanguageFiles.
class ReviewLanguage : public ::testing::TestWithParam<int>
{
};

TEST_P(ReviewLanguage, HoldsEveryReviewKey)
{
    const QString path = tl::testing::shippedLanDir() + QStringLiteral("/") + core::LanguageFiles[size_t(GetParam())];
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    const auto file = core::LanguageFile::fromText(QString::fromUtf8(f.readAll()));
    // The expectation does not stop the loop, so one run names every missing key of a file, each
    // with its section.
    for (const core::TextKey &k : review::reviewTextKeys())
        EXPECT_FALSE(file.text(k.section, k.key).isEmpty())
            << path.toStdString() << " [" << k.section.toStdString() << "] " << k.key.toStdString();
}

// The upper bound is exclusive: indexes 1 to 7 run, and entry 0 is left out.
INSTANTIATE_TEST_SUITE_P(AllSeven, ReviewLanguage, ::testing::Range(1, 8));

TEST(ReviewTexts, TabsPaddedAndTitlesPlaced)
{
    core::AppGlobals g;
    g.paths = AppPaths::forAppDir(tl::testing::shippedLanDir() + QStringLiteral("/.."));
    g.LanguageIndex = 1;
    review::ReviewTextSink sink;
    if (!review::LoadReviewTexts(g, sink))
        GTEST_SKIP() << "no language folder at the expected place";
    // Stays false if the caption never arrives, so a missing tab fails too. A size above 2 shows
    // that there is text between the two padding spaces.
    bool tab = false;
    for (const auto &[object, text] : sink.captions)
        if (object == QLatin1String("Tab_Spo2Rec"))
            tab = text.startsWith(QLatin1Char(' ')) && text.endsWith(QLatin1Char(' ')) && text.size() > 2;
    EXPECT_TRUE(tab);
    EXPECT_EQ(sink.patientTitles.size(), 10);
    // Four titles are loaded, but they start at column 1, so the list has five entries with an
    // empty first one.
    EXPECT_EQ(sink.recordTitles.size(), 5);
    EXPECT_EQ(sink.spotTitles.size(), 6);
    EXPECT_EQ(sink.tempTitles.size(), 5);
    EXPECT_FALSE(sink.tempTitles.value(3).isEmpty());
    EXPECT_TRUE(sink.refInfo.contains(QStringLiteral("\r\n\r\n")));
}
