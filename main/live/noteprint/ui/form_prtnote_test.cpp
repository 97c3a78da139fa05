// The note's preview by keyboard: it opens maximised with the note's pages,
// Esc closes it and the print call returns with the window gone.
#include "live/noteprint/ui/form_prtnote.h"

#include "core/settings/globals.h"
#include "shippedlan.h"
#include "windowchecks.h"

#include <QTemporaryDir>

#include <tl/platform/fakedesktop.h>
#include <tl/platform/fakemessages.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace tl;
using namespace tl::live;

namespace {

// Refuses a print request without showing anything and leaves the PrintChoice as it was.
class NoPrintDialog final : public report::IPrintDialog
{
public:
    bool ask(QPrinter &, int, report::PrintChoice &) override { return false; }
};

} // namespace

TEST(FormPrtNote, PreviewShowsTheNoteMaximisedAndClosesByEsc)
{
    core::AppGlobals g;
    // The application directory is the parent of the shipped language directory, hence the
    // trailing "/..".
    g.paths = AppPaths::forAppDir(tl::testing::shippedLanDir() + QStringLiteral("/.."));
    g.LanguageIndex = 2;
    platform::FakeMessages messages;
    platform::FakeFileDialogs files;
    platform::FakePrinters printers;
    NoPrintDialog printDialog;
    QWidget monitor;
    TForm_prtNote form(g, {messages, files, printers, printDialog});

    // Copied out while the window lives, since the checks after preview() run when it is already
    // destroyed. The starting values fail those checks if the timer body stops early.
    int pages = 0;
    bool maximised = false;
    // preview() blocks in exec(), so the checks are queued beforehand: the zero timer fires in the
    // dialog's own event loop, when previewWin() is already set.
    QTimer::singleShot(0, [&] {
        report::PreviewWin *win = form.previewWin();
        ASSERT_TRUE(win);
        pages = int(win->pages().size());
        maximised = win->isMaximized();
        EXPECT_EQ(win->parentWidget(), &monitor);
        // Escape ends exec(); without it the preview() call below would keep waiting.
        QTest::keyClick(win, Qt::Key_Escape);
    });
    QStringList lines;
    for (int i = 0; i < 120; ++i)
        lines << QStringLiteral("Bed 2: nurse called at %1").arg(i);
    form.preview({QStringLiteral("Notes"), QStringLiteral("Doctor:"), lines.join('\n')}, &monitor);
    EXPECT_GE(pages, 2);
    EXPECT_TRUE(maximised);
    EXPECT_EQ(form.previewWin(), nullptr);
    EXPECT_TRUE(monitor.findChildren<report::PreviewWin *>().isEmpty()) << "the window is freed";
}

// In all seven languages, the preview of a two-page note as it opens: every
// text whole and none left in English.
TEST(FormPrtNote, EveryTextFitsAndIsTranslatedInSevenLanguages)
{
    // Declared outside the loop so that textCheck gets the same object for each language.
    tl::testing::ShownTexts english;
    for (const auto &language : tl::testing::kShippedLanguages) {
        SCOPED_TRACE(language.file);
        QTemporaryDir app;
        core::AppGlobals g;
        tl::testing::setUpLanguage(g, app.path(), tl::testing::shippedLanDir(), language.index);
        platform::FakeMessages messages;
        platform::FakeFileDialogs files;
        platform::FakePrinters printers;
        NoPrintDialog printDialog;
        QWidget monitor;
        TForm_prtNote form(g, {messages, files, printers, printDialog});
        // Stays "not shown" unless the timer body reaches textCheck, so a preview that does not
        // open fails the comparison with "" below.
        std::string problems = "not shown";
        QTimer::singleShot(0, [&] {
            report::PreviewWin *win = form.previewWin();
            ASSERT_TRUE(win);
            problems = tl::testing::textCheck(win, language, english);
            // Pictures are saved only when the variable is set. The name takes the language file's
            // part before the first dot: "x.lan" would give prtnote_x.png.
            if (const char *dir = std::getenv("TL_SCREENSHOT_DIR"))
                tl::testing::savePicture(
                    win,
                    QString::fromLocal8Bit(dir)
                        + QStringLiteral("/prtnote_%1.png").arg(QString::fromLatin1(language.file).section('.', 0, 0)));
            QTest::keyClick(win, Qt::Key_Escape);
        });
        form.preview({QStringLiteral("Notes"), QStringLiteral("Doctor:"), QStringLiteral("Bed 2: nurse called")},
                     &monitor);
        EXPECT_EQ(problems, "");
    }
}
