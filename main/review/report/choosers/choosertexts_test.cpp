// The choosers' texts: every shipped language file gives them all, and the
// sleep chooser reads its three sections.
#include "review/report/choosers/choosertexts.h"

#include "core/settings/globals.h"
#include "core/texts/languagefile.h"
#include "shippedlan.h"

#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tl;

// The parameter is an index into core::LanguageFiles, so each language file gets a test run of its
// own.
class ChooserLanguage : public ::testing::TestWithParam<int>
{
};

// A file that can't be opened ends the run at once, since every key would then look missing. The
// key checks use EXPECT, so one run names all the empty keys of that language, not just the first.
TEST_P(ChooserLanguage, HoldsEveryChooserKey)
{
    const QString path = tl::testing::shippedLanDir() + QStringLiteral("/") + core::LanguageFiles[size_t(GetParam())];
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    const auto file = core::LanguageFile::fromText(QString::fromUtf8(f.readAll()));
    for (const core::TextKey &k : report::chooserTextKeys())
        EXPECT_FALSE(file.text(k.section, k.key).isEmpty())
            << path.toStdString() << " [" << k.section.toStdString() << "] " << k.key.toStdString();
}

// Range leaves its end out: 1 to 8 runs the indexes 1 to 7, and index 0 is not tested.
INSTANTIATE_TEST_SUITE_P(AllSeven, ChooserLanguage, ::testing::Range(1, 8));

namespace {

// Keeps the last caption and hint set for a control name and drops column and item calls, so a
// test can ask which controls a loader wrote to.
struct RecordingSink : core::ITextSink {
    QMap<QString, QString> captions, hints;
    void setCaption(const QString &o, const QString &text) override { captions[o] = text; }
    void setHint(const QString &o, const QString &text) override { hints[o] = text; }
    void setColumnTitle(const QString &, int, const QString &) override { }
    void setColumnWidth(const QString &, int, int) override { }
    void setItems(const QString &, const QStringList &, int) override { }
};

} // namespace

// Runs the loader twice on the same paths: first with no language file there, then with a small
// one holding three sections.
TEST(ChooserTexts, SleepChooserReadsItsOwnThePrintAndTheBatchSections)
{
    QTemporaryDir dir;
    core::AppGlobals g;
    g.paths = AppPaths::forAppDir(dir.path());
    g.LanguageIndex = 1;
    RecordingSink missing;
    EXPECT_FALSE(report::LoadSnuPrintTexts(g, missing));
    EXPECT_TRUE(missing.captions.isEmpty());

    // Opening a QFile for writing creates the file but not its directory, so the directory has to
    // be made first.
    QDir().mkpath(g.paths.lanDir);
    QFile f(g.paths.lan(QLatin1Char('/') + core::LanguageFiles[1]));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Form_Print]\nForm_Print=Reports\nButton1=Preview\ncomReport=Summary\n"
            "[Form_snuPrint]\nForm_snuPrint=Sleep reports\nrdoApnReport=Apnea\n"
            "[Form_Bat]\nchkSelectAll=All\n");
    // Closing flushes the text to disk before the loader opens the file by its path.
    f.close();
    RecordingSink sink;
    ASSERT_TRUE(report::LoadSnuPrintTexts(g, sink));
    EXPECT_EQ(sink.captions.value("Form_snuPrint"), "Sleep reports");
    EXPECT_EQ(sink.captions.value("rdoApnReport"), "Apnea");
    // The file spells the key comReport, but the control is named comreport. QMap keys are
    // case-sensitive, so the control's spelling is needed here.
    EXPECT_EQ(sink.captions.value("comreport"), "Summary");
    EXPECT_EQ(sink.captions.value("Button1"), "Preview");
    // The file gives no separate hint for Button1, and its caption text is expected as the hint
    // too.
    EXPECT_EQ(sink.hints.value("Button1"), "Preview");
    EXPECT_EQ(sink.captions.value("chkSelectAll"), "All");
    EXPECT_TRUE(sink.captions.contains("GBox_Spo2")); // a missing key empties its control
    // The caption of the other chooser stands in a section this loader reads, but must not reach
    // the sink.
    EXPECT_FALSE(sink.captions.contains("Form_Print"));
}
