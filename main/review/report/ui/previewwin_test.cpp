// The preview window on the offscreen platform: paging, zoom, the double-
// click, saving the shown page as JPEG and printing to a recording target.
#include "review/report/ui/previewwin.h"

#include "core/settings/globals.h"
#include "review/report/pagetest_util.h"
#include "review/report/print/printertarget.h"
#include "tl/platform/fakedesktop.h"
#include "tl/platform/fakemessages.h"
#include "shippedlan.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPrinter>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <optional>

using namespace tl;
using namespace tl::report;
using tl::report::testing::numberedPages;

namespace {

// Records what the print dialog was opened with, then cancels or answers as the test has set it.
// Nothing is consumed by a call, so the settings stay in force for every later click until the
// test changes them.
class FakePrintDialog final : public IPrintDialog
{
public:
    bool ask(QPrinter &printer, int pageCount, PrintChoice &choice) override
    {
        // Recorded ahead of the cancel check and of the edits below, so even a cancelled call
        // shows the state the printer arrived in.
        offered = pageCount;
        shownPdf = printer.outputFormat() == QPrinter::PdfFormat;
        shownLandscape = printer.pageLayout().orientation() == QPageLayout::Landscape;
        // Cancelling leaves both the printer and the choice untouched; chooseLandscape and
        // chooseFile have no effect without an answer.
        if (!answer)
            return false;
        // The edits go straight into the caller's printer. If the window keeps that printer, the
        // next call to ask sees them in shownLandscape and shownPdf.
        if (chooseLandscape)
            printer.setPageOrientation(QPageLayout::Landscape);
        if (!chooseFile.isEmpty()) { // "Print to file"
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(chooseFile);
        }
        choice = *answer;
        return true;
    }
    // Empty means the user cancels, which is also the default for a test that sets nothing.
    std::optional<PrintChoice> answer;
    bool chooseLandscape = false;
    QString chooseFile;
    // Still 0 when the dialog was never opened, as the tests open windows with at least one page.
    int offered = 0;
    bool shownPdf = false;
    bool shownLandscape = false;
};

// Records print jobs as text, one inner list per job. The lists belong to the fixture, so they can
// still be read after the window has dropped the target.
class PreviewJobTarget final : public IPrintTarget
{
public:
    explicit PreviewJobTarget(std::vector<std::vector<QString>> &jobs) : m_jobs(jobs) { }
    bool beginJob() override
    {
        // Each job starts its own list, which lets a test tell two copies from one long job.
        // printPage appends to the last list, so it relies on this having run first.
        m_jobs.emplace_back();
        return true;
    }
    bool printPage(const ReportPage &page) override
    {
        // The first item's text is enough to identify a page made by numberedPages. value(0) gives
        // an empty item for a page without any, where at(0) would be out of range.
        m_jobs.back().push_back(page.items.value(0).item.text);
        return true;
    }
    bool endJob() override { return true; }

private:
    std::vector<std::vector<QString>> &m_jobs;
};

// Owns the window and the fakes it works with. The window keeps references to them, so win is
// declared last and is destroyed first. Tests drive it by clicking buttons found by object name
// and then read the labels, the fakes and the recorded jobs.
class PreviewWinTest : public ::testing::Test
{
protected:
    // May be called again within a test: the window is replaced and the globals and printer list
    // are reset, but queued answers, recorded messages, jobs and the print dialog's settings carry
    // over. A failed ASSERT in here leaves only this function, not the calling test.
    void open(int pageCount)
    {
        g.paths = AppPaths::forAppDir(tl::testing::shippedLanDir() + QStringLiteral("/.."));
        g.LanguageIndex = 2; // English
        g.texts.fExistRep = QStringLiteral("already exists. Replace it?");
        g.texts.sysWarn = QStringLiteral("Warning");
        // One installed printer, also the default, is the normal case. Tests for a machine without
        // printers clear both values after opening.
        printers.printers = {QStringLiteral("Ward")};
        printers.defaultPrinter = QStringLiteral("Ward");
        win = std::make_unique<PreviewWin>(g, numberedPages(pageCount),
                                           PreviewWin::Services{messages, files, printers, printDialog});
        // Printing is diverted into jobs, so a test that prints needs no real printer.
        win->makePrintTarget = [this](QPrinter &) { return std::make_unique<PreviewJobTarget>(jobs); };
        win->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(win.get()));
    }
    // The lookup result is used unchecked, so the name must belong to an existing label.
    QString label(const char *name) const { return win->findChild<QLabel *>(QLatin1String(name))->text(); }
    QToolButton *button(const char *name) const { return win->findChild<QToolButton *>(QLatin1String(name)); }

    core::AppGlobals g;
    platform::FakeMessages messages;
    platform::FakeFileDialogs files;
    platform::FakePrinters printers;
    FakePrintDialog printDialog;
    std::vector<std::vector<QString>> jobs;
    std::unique_ptr<PreviewWin> win;
};

} // namespace

// Three pages are enough to see both wraps: back from 1 gives 3, a double-click on from 3 gives 1,
// and the forward button then gives 2.
TEST_F(PreviewWinTest, PagingWrapsBothWaysAndADoubleClickTurnsThePage)
{
    open(3);
    EXPECT_EQ(win->windowTitle(), QStringLiteral("Preview"));
    EXPECT_EQ(button("ToolButton2")->toolTip(), QStringLiteral("Page Up"));
    EXPECT_EQ(label("lblPages"), QStringLiteral("1/3"));
    QTest::mouseClick(button("ToolButton2"), Qt::LeftButton);
    EXPECT_EQ(label("lblPages"), QStringLiteral("3/3"));
    QWidget *page = win->findChild<QWidget *>(QStringLiteral("QRPreview1"));
    QTest::mouseDClick(page, Qt::LeftButton);
    EXPECT_EQ(label("lblPages"), QStringLiteral("1/3"));
    QTest::mouseClick(button("ToolButton6"), Qt::LeftButton);
    EXPECT_EQ(label("lblPages"), QStringLiteral("2/3"));
}

TEST_F(PreviewWinTest, OnePageDisablesPaging)
{
    open(1);
    EXPECT_FALSE(button("ToolButton2")->isEnabled());
    EXPECT_FALSE(button("ToolButton6")->isEnabled());
    EXPECT_FALSE(win->findChild<QLabel *>(QStringLiteral("lblPages"))->isVisible());
}

// Zooming in multiplies by 1.2: 100, 120, 144, then 172.8, shown as 173%. The label and the page
// image must agree at every zoom, and the zoom must stop at 10% and 500%.
TEST_F(PreviewWinTest, ZoomButtonsLabelsAndThePageImageFollow)
{
    open(2);
    QTest::mouseClick(button("TBtn_Zoom100"), Qt::LeftButton);
    EXPECT_EQ(label("lblZoom"), QStringLiteral("100%"));
    const QSize at100 = win->pageImageSize();
    // 210 mm / 25.4 * 96 = 793.7 and 297 mm / 25.4 * 96 = 1122.5, rounded to whole pixels.
    EXPECT_EQ(at100, QSize(794, 1123)); // A4 at 96 pixels per inch
    for (const char *expected : {"120%", "144%", "173%"}) {
        QTest::mouseClick(button("TBtn_ZoomIn"), Qt::LeftButton);
        EXPECT_EQ(label("lblZoom"), QLatin1String(expected));
    }
    // From 172.8% the sixth further click would pass 500% (about 516%), so the remaining clicks
    // check that the limit holds.
    for (int i = 0; i < 12; ++i)
        QTest::mouseClick(button("TBtn_ZoomIn"), Qt::LeftButton);
    EXPECT_EQ(label("lblZoom"), QStringLiteral("500%"));
    for (int i = 0; i < 30; ++i)
        QTest::mouseClick(button("TBtn_ZoomOut"), Qt::LeftButton);
    EXPECT_EQ(label("lblZoom"), QStringLiteral("10%"));
    EXPECT_EQ(win->findChild<QWidget *>(QStringLiteral("QRPreview1"))->size(), win->pageImageSize());
}

// The automatic zoom must happen once: a timer left running would keep overriding the zoom the
// user picks.
TEST_F(PreviewWinTest, ZoomsToWidthOneSecondAfterShowing)
{
    open(1);
    EXPECT_TRUE(win->timer().isActive());
    EXPECT_EQ(win->timer().interval(), 1000);
    win->resize(600, 500);
    // Starts from a known zoom. A page 794 pixels wide cannot fit a window of 600, so zooming to
    // width has to move the label away from 100%.
    QTest::mouseClick(button("TBtn_Zoom100"), Qt::LeftButton);
    // Lets pending resize and layout events reach the scroll area before its width is used.
    QApplication::processEvents();
    win->Timer1Timer(); // what the timer runs when it fires
    EXPECT_FALSE(win->timer().isActive());
    const int viewWidth = win->findChild<QScrollArea *>(QStringLiteral("PreviewScroll"))->viewport()->width();
    EXPECT_LE(win->pageImageSize().width(), viewWidth);
    // Together with the check above, the page must fill the view to within 30 pixels without being
    // wider than it.
    EXPECT_GT(win->pageImageSize().width(), viewWidth - 30);
    EXPECT_NE(label("lblZoom"), QStringLiteral("100%"));
}

// The picture is saved at the current zoom, so its pixel size tells which save wrote the file. The
// test changes the zoom between saves to make use of that.
TEST_F(PreviewWinTest, SavesTheShownPageAsJpegAskingBeforeReplacing)
{
    open(2);
    QTest::mouseClick(button("TBtn_Zoom100"), Qt::LeftButton);
    QTest::mouseClick(button("ToolButton6"), Qt::LeftButton);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("night.jpg"));

    // The dialog proposes the report's name with the shown page's number.
    win->setFileName(QStringLiteral("C-17_Continu_2024-03-05"));
    // The doubled extension, in mixed case, must collapse to one: the file expected is night.jpg.
    files.answers.enqueue(dir.filePath(QStringLiteral("night.JPG.jpg")));
    QTest::mouseClick(button("ToolButton3"), Qt::LeftButton);
    // The 2 is the shown page, reached by the page-forward click above.
    EXPECT_EQ(files.asked.last().request.fileName, QStringLiteral("C-17_Continu_2024-03-05_2.jpg"));
    ASSERT_TRUE(QFile::exists(path));
    EXPECT_EQ(messages.count(), 0);
    EXPECT_EQ(QImage(path).size(), QSize(794, 1123));

    // Replacing: No keeps the file as it was, Yes writes the shown page.
    QTest::mouseClick(button("TBtn_ZoomOut"), Qt::LeftButton);
    files.answers.enqueue(path);
    messages.answers.enqueue(platform::IMessages::Answer::No);
    QTest::mouseClick(button("ToolButton3"), Qt::LeftButton);
    // The first message of the test: saving to a new name asked nothing.
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.last().text, path + QStringLiteral(" already exists. Replace it?"));
    EXPECT_EQ(messages.last().caption, QStringLiteral("Warning"));
    EXPECT_EQ(messages.last().icon, platform::IMessages::Icon::Question);
    EXPECT_EQ(QImage(path).size(), QSize(794, 1123));

    files.answers.enqueue(path);
    messages.answers.enqueue(platform::IMessages::Answer::Yes);
    QTest::mouseClick(button("ToolButton3"), Qt::LeftButton);
    EXPECT_EQ(QImage(path).size(), win->pageImageSize());
    // One step out from 100% is 80%: 793.7 * 0.8 = 635 and 1122.5 * 0.8 = 898.
    EXPECT_EQ(win->pageImageSize(), QSize(635, 898));

    // A cancelled dialog writes nothing and asks nothing.
    QTest::mouseClick(button("ToolButton3"), Qt::LeftButton);
    EXPECT_EQ(messages.count(), 2);
}

TEST_F(PreviewWinTest, SaveErrorShownInTheLanguagesText)
{
    open(1);
    files.answers.enqueue(QStringLiteral("/nonexistent-folder/x/page"));
    QTest::mouseClick(button("ToolButton3"), Qt::LeftButton);
    ASSERT_EQ(messages.count(), 1);
    // Only the start is compared, so whatever follows the colon is left open.
    EXPECT_TRUE(messages.last().text.startsWith(QStringLiteral("The picture could not be saved:")));
    EXPECT_EQ(messages.last().icon, platform::IMessages::Icon::Error);
    EXPECT_FALSE(QFile::exists(QStringLiteral("/nonexistent-folder/x/page.jpg")));
}

TEST_F(PreviewWinTest, PrintsTheChosenRangeOncePerCopyAndCancelPrintsNothing)
{
    open(4);
    // No answer is set yet, so this click cancels; the offered count proves that the dialog did
    // open.
    QTest::mouseClick(button("ToolButton10"), Qt::LeftButton);
    EXPECT_EQ(printDialog.offered, 4);
    EXPECT_TRUE(jobs.empty());

    // Pages 2 to 3, two copies. Each copy is a whole job of its own, giving 2, 3 and again 2, 3,
    // not 2, 2, 3, 3.
    printDialog.answer = PrintChoice{2, 3, 2};
    QTest::mouseClick(button("ToolButton10"), Qt::LeftButton);
    const std::vector<std::vector<QString>> expected{{"2", "3"}, {"2", "3"}};
    EXPECT_EQ(jobs, expected);
    EXPECT_EQ(messages.count(), 0);
}

// Every tool button shows its whole text in the languages with the longest
// words.
TEST_F(PreviewWinTest, ButtonsKeepTheirWholeTextInEveryLanguage)
{
    for (int language : {5, 6, 7}) { // Portuguese, German, French
        SCOPED_TRACE(language);
        open(2);
        // open() sets the language back to English, so the index is changed after it and the
        // window is built a second time to pick up the new texts.
        g.LanguageIndex = language;
        win = std::make_unique<PreviewWin>(g, numberedPages(2),
                                           PreviewWin::Services{messages, files, printers, printDialog});
        win->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(win.get()));
        for (QToolButton *b : win->findChildren<QToolButton *>()) {
            // Hidden buttons and those without text have no words to cut off.
            if (b->isVisible() && !b->text().isEmpty()) {
                EXPECT_GE(b->width(), b->sizeHint().width())
                    << b->objectName().toStdString() << ' ' << b->text().toStdString();
            }
        }
    }
}

// The printers are removed after the window has opened, so the click itself has to notice that
// none is left.
TEST_F(PreviewWinTest, WithoutAPrinterOffersThePdfPrinter)
{
    open(2);
    printers.printers.clear();
    printers.defaultPrinter.clear();
    // The real target is needed here, because the test reads the file that printing produces.
    win->makePrintTarget = [](QPrinter &printer) { return std::make_unique<PrinterTarget>(printer); };
    QTemporaryDir dir;
    messages.answers.enqueue(platform::IMessages::Answer::Yes);
    // Given without an extension; the file is expected as report.pdf.
    files.answers.enqueue(dir.filePath(QStringLiteral("report")));
    win->setFileName(QStringLiteral("C-17_Continu_2024-03-05"));
    QTest::mouseClick(button("ToolButton10"), Qt::LeftButton);
    EXPECT_EQ(files.asked.last().request.fileName, QStringLiteral("C-17_Continu_2024-03-05.pdf"));
    // The range dialog is skipped on this path: after the question and the file name the report is
    // written directly.
    EXPECT_EQ(printDialog.offered, 0);
    QFile f(dir.filePath(QStringLiteral("report.pdf")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().startsWith("%PDF"));

    // A file chosen in the set-up is where Print writes, without asking
    // about a missing printer again.
    const int asked = messages.count();
    printDialog.answer = PrintChoice{1, 2, 1};
    printDialog.chooseFile = dir.filePath(QStringLiteral("setup.pdf"));
    QTest::mouseClick(button("ToolButton8"), Qt::LeftButton);
    // With the fake no longer choosing a file, setup.pdf can only be written if the window kept
    // the set-up's choice.
    printDialog.chooseFile.clear();
    QTest::mouseClick(button("ToolButton10"), Qt::LeftButton);
    EXPECT_EQ(messages.count(), asked);
    QFile chosen(dir.filePath(QStringLiteral("setup.pdf")));
    ASSERT_TRUE(chosen.open(QIODevice::ReadOnly));
    EXPECT_TRUE(chosen.readAll().startsWith("%PDF"));
}

// The set-up and Print share one printer: accepted settings carry over to the next print dialog,
// cancelled ones do not. shownLandscape is taken before the fake edits the printer, so it shows
// what the window passed in.
TEST_F(PreviewWinTest, PrinterSetUpKeepsItsSettingsForPrinting)
{
    open(3);
    // Cancelled: printing starts from the settings as they were.
    printDialog.chooseLandscape = true;
    QTest::mouseClick(button("ToolButton8"), Qt::LeftButton);
    EXPECT_EQ(printDialog.offered, 3);
    EXPECT_FALSE(printDialog.shownLandscape);
    // Switched off so that a landscape page seen at the next click could only come from settings
    // the window had kept.
    printDialog.chooseLandscape = false;
    QTest::mouseClick(button("ToolButton10"), Qt::LeftButton);
    EXPECT_FALSE(printDialog.shownLandscape);

    printDialog.chooseLandscape = true;
    printDialog.answer = PrintChoice{1, 3, 1};
    QTest::mouseClick(button("ToolButton8"), Qt::LeftButton);
    EXPECT_TRUE(jobs.empty()); // the set-up prints nothing
    printDialog.chooseLandscape = false;
    QTest::mouseClick(button("ToolButton10"), Qt::LeftButton);
    EXPECT_TRUE(printDialog.shownLandscape);
    EXPECT_EQ(jobs.size(), 1u);

    // Without any printer the set-up offers the PDF printer.
    open(1);
    printers.printers.clear();
    printers.defaultPrinter.clear();
    QTest::mouseClick(button("ToolButton8"), Qt::LeftButton);
    EXPECT_TRUE(printDialog.shownPdf);
}

namespace {

// Builds the state a chooser would pass. Enabled is visible minus disabled, in the order of
// visible, so a disabled kind that is not visible has no effect. The pressed kind is taken as
// given, without checking that it is visible or enabled.
ReportButtons chooserButtons(std::initializer_list<ReportKind> visible, std::initializer_list<ReportKind> disabled,
                             ReportKind pressed)
{
    ReportButtons b;
    b.visible = visible;
    for (ReportKind k : visible)
        if (!std::count(disabled.begin(), disabled.end(), k))
            b.enabled.append(k);
    b.pressed = pressed;
    return b;
}

// In tool-bar order, which the letters of each case's visible string follow position by position.
constexpr const char *kReportButtonNames[] = {"TBtn_snuReport",  "TBtn_apnReport",  "TBtn_comReport",
                                              "TBtn_listReport", "TBtn_timeReport", "TBtn_descReport"};

} // namespace

// Each case opens a fresh window and spells the state of its six buttons as a string, so one
// comparison covers visibility, enabling and order. For example, four visible reports with the
// last disabled read "--vvvd".
TEST_F(PreviewWinTest, ReportButtonsShowForTheChooserThatOpenedTheWindow)
{
    using K = ReportKind;
    struct Case {
        const char *name;
        // Without a value setReportButtons is not called at all, the state of a window that no
        // chooser opened.
        std::optional<ReportButtons> buttons;
        const char *visible; // one letter per button in tool-bar order: v visible, d visible but disabled
        const char *pressed;
    } cases[] = {
        {"spot check", std::nullopt, "------", nullptr},
        {"SpO2 without desaturation",
         chooserButtons({K::ComReport, K::ListChart, K::TimeList, K::DesReport}, {K::DesReport}, K::ComReport),
         "--vvvd", "TBtn_comReport"},
        {"sleep without SpO2", chooserButtons({K::SleepReport, K::ApnReport}, {}, K::ApnReport), "vv----",
         "TBtn_apnReport"},
        {"sleep with everything",
         chooserButtons({K::SleepReport, K::ApnReport, K::ComReport, K::ListChart, K::TimeList, K::DesReport}, {},
                        K::TimeList),
         "vvvvvv", "TBtn_timeReport"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        open(1);
        if (c.buttons)
            win->setReportButtons(*c.buttons, [](ReportKind) {});
        QApplication::processEvents(); // the tool bar lays its buttons out
        QString seen;
        for (const char *name : kReportButtonNames) {
            QToolButton *b = button(name);
            seen += !b->isVisible() ? QLatin1Char('-') : b->isEnabled() ? QLatin1Char('v') : QLatin1Char('d');
            if (b->isVisible()) {
                // Among the visible buttons exactly the pressed one may be checked. The null test
                // comes first because a case may name no pressed button.
                EXPECT_EQ(b->isChecked(), c.pressed && QLatin1String(c.pressed) == QLatin1String(name)) << name;
            }
        }
        EXPECT_EQ(seen.toStdString(), c.visible);
        EXPECT_EQ(win->findChild<QLabel *>(QStringLiteral("lblReport"))->isVisible(), c.buttons.has_value());
    }
    // win is still the window of the last case, where every report button is visible.
    EXPECT_EQ(label("lblReport"), QStringLiteral("Reports :"));
    EXPECT_EQ(button("TBtn_timeReport")->toolTip(), QStringLiteral("Time shares"));
}

TEST_F(PreviewWinTest, SwitchingReportReplacesTheDocumentInPlace)
{
    using K = ReportKind;
    open(3);
    QTest::mouseClick(button("TBtn_Zoom100"), Qt::LeftButton);
    // Leaves page 1 and sets a fixed zoom, so the checks below can tell that the switch resets the
    // page but keeps the zoom.
    QTest::mouseClick(button("ToolButton6"), Qt::LeftButton);
    const ReportButtons spo2 =
        chooserButtons({K::ComReport, K::ListChart, K::TimeList, K::DesReport}, {}, K::ComReport);
    std::vector<ReportKind> asked;
    // Plays the chooser's part: the click on a report button calls this, and it calls
    // replaceReport on the same window before the click has finished. The two page counts, 5 and
    // 2, show which document arrived.
    win->setReportButtons(spo2, [&](ReportKind kind) {
        asked.push_back(kind);
        ReportButtons now = spo2;
        now.pressed = kind;
        win->replaceReport(numberedPages(kind == K::DesReport ? 5 : 2), now);
    });
    // Compared at the end to prove that switching opened no further window.
    const auto windowsBefore = QApplication::topLevelWidgets().size();

    QTest::mouseClick(button("TBtn_descReport"), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(label("lblPages"), QStringLiteral("1/5"));
    EXPECT_EQ(label("lblZoom"), QStringLiteral("100%"));
    EXPECT_TRUE(button("TBtn_descReport")->isChecked());
    QTest::mouseClick(button("TBtn_timeReport"), Qt::LeftButton);
    EXPECT_EQ(label("lblPages"), QStringLiteral("1/2"));
    EXPECT_TRUE(button("TBtn_timeReport")->isChecked());
    EXPECT_FALSE(button("TBtn_descReport")->isChecked());
    // One entry per click, in order: replaceReport moving the checked button must not run the
    // callback again.
    EXPECT_EQ(asked, (std::vector<ReportKind>{K::DesReport, K::TimeList}));
    EXPECT_TRUE(button("TBtn_Zoom100")->isChecked()); // the zoom buttons are a group of their own
    EXPECT_EQ(QApplication::topLevelWidgets().size(), windowsBefore);
    EXPECT_TRUE(win->isVisible());
}
