// The preview window on the offscreen platform: paging, zoom, the double-
// click, saving the shown page as JPEG and printing to a recording target.
#include "review/report/ui/previewwin.h"

#include "core/settings/globals.h"
#include "review/report/print/printertarget.h"
#include "tl/platform/fakedesktop.h"
#include "tl/platform/fakemessages.h"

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

namespace {

ReportPages numberedPages(int count)
{
    ReportPages pages;
    for (int i = 1; i <= count; ++i) {
        const ReportItem item = ReportItem::label(QRectF(20, 20, 50, 10), QString::number(i));
        pages.append(ReportPage{QSizeF(210, 297), {PlacedItem{item, item.rectMm}}});
    }
    return pages;
}

class FakePrintDialog final : public IPrintDialog
{
public:
    bool ask(QPrinter &, int pageCount, PrintChoice &choice) override
    {
        offered = pageCount;
        if (!answer)
            return false;
        choice = *answer;
        return true;
    }
    std::optional<PrintChoice> answer;
    int offered = 0;
};

class RecordingTarget final : public IPrintTarget
{
public:
    explicit RecordingTarget(std::vector<std::vector<QString>> &jobs) : m_jobs(jobs) { }
    bool beginJob() override
    {
        m_jobs.emplace_back();
        return true;
    }
    bool printPage(const ReportPage &page) override
    {
        m_jobs.back().push_back(page.items.value(0).item.text);
        return true;
    }
    bool endJob() override { return true; }

private:
    std::vector<std::vector<QString>> &m_jobs;
};

class PreviewWinTest : public ::testing::Test
{
protected:
    void open(int pageCount)
    {
        g.paths = AppPaths::forAppDir(QStringLiteral(TL_SHIPPED_LAN_DIR "/.."));
        g.LanguageIndex = 2; // English
        g.texts.fExistRep = QStringLiteral("already exists. Replace it?");
        g.texts.sysWarn = QStringLiteral("Warning");
        printers.printers = {QStringLiteral("Ward")};
        printers.defaultPrinter = QStringLiteral("Ward");
        win = std::make_unique<PreviewWin>(g, numberedPages(pageCount),
                                           PreviewWin::Services{messages, files, printers, printDialog});
        win->makePrintTarget = [this](QPrinter &) { return std::make_unique<RecordingTarget>(jobs); };
        win->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(win.get()));
    }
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

TEST_F(PreviewWinTest, ZoomButtonsLabelsAndThePageImageFollow)
{
    open(2);
    QTest::mouseClick(button("TBtn_Zoom100"), Qt::LeftButton);
    EXPECT_EQ(label("lblZoom"), QStringLiteral("100%"));
    const QSize at100 = win->pageImageSize();
    EXPECT_EQ(at100, QSize(794, 1123)); // A4 at 96 pixels per inch
    for (const char *expected : {"120%", "144%", "173%"}) {
        QTest::mouseClick(button("TBtn_ZoomIn"), Qt::LeftButton);
        EXPECT_EQ(label("lblZoom"), QLatin1String(expected));
    }
    for (int i = 0; i < 12; ++i)
        QTest::mouseClick(button("TBtn_ZoomIn"), Qt::LeftButton);
    EXPECT_EQ(label("lblZoom"), QStringLiteral("500%"));
    for (int i = 0; i < 30; ++i)
        QTest::mouseClick(button("TBtn_ZoomOut"), Qt::LeftButton);
    EXPECT_EQ(label("lblZoom"), QStringLiteral("10%"));
    EXPECT_EQ(win->findChild<QWidget *>(QStringLiteral("QRPreview1"))->size(), win->pageImageSize());
}

TEST_F(PreviewWinTest, ZoomsToWidthOneSecondAfterShowing)
{
    open(1);
    EXPECT_TRUE(win->timer().isActive());
    EXPECT_EQ(win->timer().interval(), 1000);
    win->resize(600, 500);
    QTest::mouseClick(button("TBtn_Zoom100"), Qt::LeftButton);
    QApplication::processEvents();
    win->Timer1Timer(); // what the timer runs when it fires
    EXPECT_FALSE(win->timer().isActive());
    const int viewWidth = win->findChild<QScrollArea *>(QStringLiteral("PreviewScroll"))->viewport()->width();
    EXPECT_LE(win->pageImageSize().width(), viewWidth);
    EXPECT_GT(win->pageImageSize().width(), viewWidth - 30);
    EXPECT_NE(label("lblZoom"), QStringLiteral("100%"));
}

TEST_F(PreviewWinTest, SavesTheShownPageAsJpegAskingBeforeReplacing)
{
    open(2);
    QTest::mouseClick(button("TBtn_Zoom100"), Qt::LeftButton);
    QTest::mouseClick(button("ToolButton6"), Qt::LeftButton);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("night.jpg"));

    files.answers.enqueue(dir.filePath(QStringLiteral("night.JPG.jpg")));
    QTest::mouseClick(button("ToolButton3"), Qt::LeftButton);
    ASSERT_TRUE(QFile::exists(path));
    EXPECT_EQ(messages.count(), 0);
    EXPECT_EQ(QImage(path).size(), QSize(794, 1123));

    // Replacing: No keeps the file as it was, Yes writes the shown page.
    QTest::mouseClick(button("TBtn_ZoomOut"), Qt::LeftButton);
    files.answers.enqueue(path);
    messages.answers.enqueue(platform::IMessages::Answer::No);
    QTest::mouseClick(button("ToolButton3"), Qt::LeftButton);
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.last().text, path + QStringLiteral(" already exists. Replace it?"));
    EXPECT_EQ(messages.last().caption, QStringLiteral("Warning"));
    EXPECT_EQ(messages.last().icon, platform::IMessages::Icon::Question);
    EXPECT_EQ(QImage(path).size(), QSize(794, 1123));

    files.answers.enqueue(path);
    messages.answers.enqueue(platform::IMessages::Answer::Yes);
    QTest::mouseClick(button("ToolButton3"), Qt::LeftButton);
    EXPECT_EQ(QImage(path).size(), win->pageImageSize());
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
    EXPECT_TRUE(messages.last().text.startsWith(QStringLiteral("The picture could not be saved:")));
    EXPECT_EQ(messages.last().icon, platform::IMessages::Icon::Error);
    EXPECT_FALSE(QFile::exists(QStringLiteral("/nonexistent-folder/x/page.jpg")));
}

TEST_F(PreviewWinTest, PrintsTheChosenRangeOncePerCopyAndCancelPrintsNothing)
{
    open(4);
    QTest::mouseClick(button("ToolButton10"), Qt::LeftButton);
    EXPECT_EQ(printDialog.offered, 4);
    EXPECT_TRUE(jobs.empty());

    printDialog.answer = PrintChoice{2, 3, 2};
    QTest::mouseClick(button("ToolButton10"), Qt::LeftButton);
    const std::vector<std::vector<QString>> expected{{"2", "3"}, {"2", "3"}};
    EXPECT_EQ(jobs, expected);
    EXPECT_EQ(messages.count(), 0);
}

TEST_F(PreviewWinTest, WithoutAPrinterOffersThePdfPrinter)
{
    open(2);
    printers.printers.clear();
    printers.defaultPrinter.clear();
    win->makePrintTarget = [](QPrinter &printer) { return std::make_unique<PrinterTarget>(printer); };
    QTemporaryDir dir;
    messages.answers.enqueue(platform::IMessages::Answer::Yes);
    files.answers.enqueue(dir.filePath(QStringLiteral("report")));
    QTest::mouseClick(button("ToolButton10"), Qt::LeftButton);
    EXPECT_EQ(printDialog.offered, 0);
    QFile f(dir.filePath(QStringLiteral("report.pdf")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().startsWith("%PDF"));
}
