// The preview window's texts: every shipped language file gives them all.
#include "core/settings/globals.h"
#include "core/texts/languagefile.h"
#include "review/report/ui/previewtexts.h"
#include "shippedlan.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tl;

// The parameter is the index of a language in core::LanguageFiles.
class PreviewLanguage : public ::testing::TestWithParam<int>
{
};

TEST_P(PreviewLanguage, HoldsEveryPreviewKey)
{
    const QString path = tl::testing::shippedLanDir() + QStringLiteral("/") + core::LanguageFiles[size_t(GetParam())];
    QFile f(path);
    // An assertion, not an expectation: without the file each key below would fail and hide the
    // real cause.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    const auto file = core::LanguageFile::fromText(QString::fromUtf8(f.readAll()));
    // EXPECT goes on after a failure, so one run lists all the missing keys of a file, with
    // section and key.
    for (const core::TextKey &k : report::previewTextKeys())
        EXPECT_FALSE(file.text(k.section, k.key).isEmpty())
            << path.toStdString() << " [" << k.section.toStdString() << "] " << k.key.toStdString();
}

// The end of Range is exclusive, so this runs indexes 1 to 7.
INSTANTIATE_TEST_SUITE_P(AllSeven, PreviewLanguage, ::testing::Range(1, 8));

namespace {

// Keeps the last text set for each object. Hints and captions need separate maps because one
// object can get both, as ToolButton3 does.
struct HintSink : core::ITextSink {
    QMap<QString, QString> hints;
    QMap<QString, QString> captions;
    void setCaption(const QString &object, const QString &text) override { captions[object] = text; }
    void setHint(const QString &object, const QString &text) override { hints[object] = text; }
    void setColumnTitle(const QString &, int, const QString &) override { }
    void setColumnWidth(const QString &, int, int) override { }
    void setItems(const QString &, const QStringList &, int) override { }
};

} // namespace

TEST(PreviewTexts, PagingHintsDefaultWhenTheirKeysAreMissing)
{
    QTemporaryDir dir;
    core::AppGlobals g;
    g.paths = AppPaths::forAppDir(dir.path());
    g.LanguageIndex = 1;
    // QFile does not create folders, so the language folder must exist before the file is opened
    // for writing.
    QDir().mkpath(g.paths.lanDir);
    QFile f(g.paths.lan(QLatin1Char('/') + core::LanguageFiles[1]));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // ToolButton6 is given and ToolButton2 is not, so one paging hint must come from the file and
    // the other from the default. btnPrint and btnJpg are left out to test their English words.
    f.write("[PreviewWin]\nPreviewWin=Preview\nToolButton6=Next\n[Form_Print]\nForm_Print=Reports\ntimelist=Times\n");
    // Closing writes the buffered text to disk before the loader opens the same file.
    f.close();

    HintSink sink;
    ASSERT_TRUE(report::LoadPreviewTexts(g, sink));
    EXPECT_EQ(sink.captions.value(QStringLiteral("PreviewWin")), QStringLiteral("Preview"));
    EXPECT_EQ(sink.captions.value(QStringLiteral("lblReport")), QStringLiteral("Reports :"));
    EXPECT_EQ(sink.hints.value(QStringLiteral("TBtn_timeReport")), QStringLiteral("Times"));
    EXPECT_EQ(sink.hints.value(QStringLiteral("ToolButton2")), QStringLiteral("PageUp"));
    EXPECT_EQ(sink.hints.value(QStringLiteral("ToolButton6")), QStringLiteral("Next"));
    // A bound hint has no default. The check holds both for an empty text and for a hint that was
    // never set.
    EXPECT_TRUE(sink.hints.value(QStringLiteral("TBtn_ZoomIn")).isEmpty());
    EXPECT_EQ(sink.captions.value(QStringLiteral("ToolButton10")), QStringLiteral("Print"));
    EXPECT_EQ(sink.captions.value(QStringLiteral("ToolButton3")), QStringLiteral("JPG"));
}
