// The two report choosers on the offscreen platform: one radio button across
// both group boxes, the preview opened from them and switched in place, the
// composite behind the print set-up, and the sleep chooser's empty choice.
#include "core/settings/globals.h"
#include "review/report/ui/form_print.h"
#include "review/report/ui/form_snuprint.h"
#include "tl/platform/fakedesktop.h"
#include "tl/platform/fakemessages.h"
#include "shippedlan.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <optional>

using namespace tl;
using namespace tl::report;
using K = ReportKind;

namespace {

// Plays the print set-up without showing anything: an empty answer acts as Cancel, a set one is
// handed back as the user's choice.
class ChooserPrintDialog final : public IPrintDialog
{
public:
    bool ask(QPrinter &, int pageCount, PrintChoice &choice) override
    {
        // Recorded before the answer is looked at, so cancelled set-ups are counted too.
        offered.push_back(pageCount);
        if (!answer)
            return false;
        choice = *answer;
        return true;
    }
    std::optional<PrintChoice> answer;
    std::vector<int> offered;
};

// Takes the first item of each page, where the fake forms put their name. value(0) gives a default
// item for a page without items, so such a page yields an empty text.
QStringList pageTexts(const ReportPages &pages)
{
    QStringList out;
    for (const ReportPage &p : pages)
        out << p.items.value(0).item.text;
    return out;
}

// Every form as a fake: its pages name the form and the picture it got.
ReportCatalogue fakeCatalogue(int desRows, int apnRows)
{
    ReportCatalogue c;
    for (ReportKind kind : AllReportKinds) {
        // Two pages for the desaturation list show whether the composite keeps all pages of a form
        // and their order.
        const int pageCount = kind == K::DesReport ? 2 : 1;
        ReportEntry e;
        e.pages = [kind, pageCount](const ReportInputs &in) {
            ReportPages pages;
            for (int p = 1; p <= pageCount; ++p) {
                QString text = reportFormName(kind) + QString::number(p);
                // The two marks make the inputs visible in the page text: "+sentence" when the
                // captions hold QRLabel30, "+trend" when the sleep picture arrived in its full 738
                // x 610.
                if (in.captions.contains(QStringLiteral("QRLabel30")))
                    text += QStringLiteral(" +sentence");
                if (kind == K::SleepReport && in.sleepTrend.size() == QSize(738, 610))
                    text += QStringLiteral(" +trend");
                const ReportItem item = ReportItem::label(QRectF(10, 10, 100, 10), text);
                pages.append(ReportPage{QSizeF(210, 297), {PlacedItem{item, item.rectMm}}});
            }
            return pages;
        };
        // Only the two list forms get a row count; the others leave the function empty.
        if (kind == K::DesReport)
            e.rowCount = [desRows] { return desRows; };
        if (kind == K::ApnReport)
            e.rowCount = [apnRows] { return apnRows; };
        c.add(kind, e);
    }
    return c;
}

// Holds the fakes as members, so a test can change the print answer or read the messages while the
// chooser made from services() is alive. Each test gets its own set.
class ChooserTest : public ::testing::Test
{
protected:
    ChooserTest()
    {
        g.paths = AppPaths::forAppDir(tl::testing::shippedLanDir() + QStringLiteral("/.."));
        g.LanguageIndex = 2; // English
        g.MainTitle = QStringLiteral("Tessaloom");
        // These texts are set to their own key names, so a message box shows directly which text
        // was used.
        g.texts.noSeData = QStringLiteral("noSeData");
        g.texts.selData = QStringLiteral("selData");
        g.texts.sysInfo = QStringLiteral("sysInfo");
        printers.printers = {QStringLiteral("Ward")};
        printers.defaultPrinter = QStringLiteral("Ward");
    }
    PreviewWin::Services services() { return {messages, files, printers, printDialog}; }
    // The event and time charts are left unset, which takeChooserPictures() accepts; only the
    // sleep trend is supplied.
    ChooserSources sources(ChooserCounts counts, int desRows, int apnRows)
    {
        ChooserSources s;
        s.catalogue = fakeCatalogue(desRows, apnRows);
        s.counts = counts;
        s.sleepTrend = [] { return QImage(738, 610, QImage::Format_RGB32); };
        return s;
    }
    // ASSERT macros return from the function they stand in, without a value, so this helper has to
    // be void.
    template <class W> void openChooser(W &w)
    {
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    }
    template <class T> static T *child(QWidget &w, const char *name) { return w.findChild<T *>(QLatin1String(name)); }

    core::AppGlobals g;
    platform::FakeMessages messages;
    platform::FakeFileDialogs files;
    platform::FakePrinters printers;
    ChooserPrintDialog printDialog;
};

// Radio buttons and check boxes react only on their indicator and text.
void clickIndicator(QAbstractButton *b) { QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2)); }

// Counts visible windows over the whole application, not only the chooser's own, so a stacked
// second preview would show up as 2.
int previewWindowCount()
{
    int n = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<PreviewWin *>(w) && w->isVisible())
            ++n;
    return n;
}

} // namespace

// Follows one choice from the radio buttons into the preview and back: the switches made there
// must reuse the window and leave the chooser on the last report.
TEST_F(ChooserTest, SleepChooserChecksOneRadioAcrossBoxesAndSwitchesInThePreview)
{
    TForm_snuPrint w(g, services());
    w.setSources(sources({3, 1, 1, 3600, true}, 3, 4));
    openChooser(w);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Sleep reports"));
    EXPECT_TRUE(child<QRadioButton>(w, "rdoSnuReport")->isChecked());

    clickIndicator(child<QRadioButton>(w, "timelist"));
    // Both group boxes are covered, since Qt by itself makes radio buttons exclusive only within
    // one parent. For each of the six names the right side is true for timelist alone.
    for (const char *name : {"rdoSnuReport", "rdoApnReport", "comreport", "chartlist", "timelist", "DesReport"})
        EXPECT_EQ(child<QRadioButton>(w, name)->isChecked(), QLatin1String(name) == QLatin1String("timelist")) << name;

    QStringList seen;
    int windows = 0;
    // Queued before the click because Button1 opens a modal preview and the click returns only
    // once that is closed. The lambda runs inside the preview's loop, does its checks there and
    // has to close the window, or the test would hang.
    QTimer::singleShot(0, [&] {
        PreviewWin *p = w.previewWindow();
        ASSERT_NE(p, nullptr);
        QApplication::processEvents();
        seen << pageTexts(p->pages()).join(',');
        EXPECT_TRUE(p->findChild<QToolButton *>(QStringLiteral("TBtn_timeReport"))->isChecked());
        // Switch twice from inside the preview: the same window shows each.
        QTest::mouseClick(p->findChild<QToolButton *>(QStringLiteral("TBtn_comReport")), Qt::LeftButton);
        seen << pageTexts(p->pages()).join(',');
        QTest::mouseClick(p->findChild<QToolButton *>(QStringLiteral("TBtn_snuReport")), Qt::LeftButton);
        seen << pageTexts(p->pages()).join(',');
        windows = previewWindowCount();
        EXPECT_EQ(w.previewWindow(), p);
        p->close();
    });
    QTest::mouseClick(child<QPushButton>(w, "Button1"), Qt::LeftButton);
    // One entry for each document seen in turn. The time shares carry no mark, the summary has its
    // caption sentence, and the sleep report got the trend picture.
    EXPECT_EQ(seen.join('|').toStdString(), "Form_TimeList1|Form_comReport1 +sentence|Form_Report1 +trend");
    EXPECT_EQ(windows, 1);
    // The switch left the chooser on the last report chosen; the window is gone.
    EXPECT_TRUE(child<QRadioButton>(w, "rdoSnuReport")->isChecked());
    EXPECT_FALSE(child<QRadioButton>(w, "comreport")->isChecked());
    EXPECT_EQ(w.previewWindow(), nullptr);
    EXPECT_EQ(previewWindowCount(), 0);
}

TEST_F(ChooserTest, SleepChooserWithNothingTickedShowsSelDataOnly)
{
    TForm_snuPrint w(g, services());
    w.setSources(sources({3, 1, 1, 3600, true}, 3, 4));
    openChooser(w);
    // A single click on the select-all box clears all six report boxes, so they start out ticked.
    clickIndicator(child<QCheckBox>(w, "chkSelectAll"));
    for (const char *name : {"chkSnuRpt", "chkApnRpt", "chkComRpt", "chkListRpt", "chkTimeRpt", "chkDesRpt"})
        EXPECT_FALSE(child<QCheckBox>(w, name)->isChecked()) << name;
    QTest::mouseClick(child<QPushButton>(w, "btnPrtAll"), Qt::LeftButton);
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.last().text, QStringLiteral("selData"));
    EXPECT_EQ(messages.last().caption, QStringLiteral("sysInfo"));
    EXPECT_EQ(messages.last().icon, platform::IMessages::Icon::Information);
    // The message comes before the print set-up, which must not have been asked at all.
    EXPECT_TRUE(printDialog.offered.empty());
}

TEST_F(ChooserTest, SleepChooserHidesWhatItCannotShow)
{
    // No SpO2 data and no hypopnea or apnea: only the sleep report is offered,
    // and the composite holds only it although the hidden boxes are ticked.
    TForm_snuPrint w(g, services());
    w.setSources(sources({0, 0, 0, 0, false}, 0, 0));
    openChooser(w);
    EXPECT_FALSE(child<QGroupBox>(w, "GBox_Spo2")->isVisible());
    EXPECT_FALSE(child<QRadioButton>(w, "rdoApnReport")->isEnabled());
    EXPECT_FALSE(child<QCheckBox>(w, "chkApnRpt")->isVisible());
    EXPECT_TRUE(child<QCheckBox>(w, "chkComRpt")->isChecked());

    // An answer is needed here, since the fake cancels without one and no preview would open.
    printDialog.answer = PrintChoice{1, 1, 1};
    QStringList seen;
    QTimer::singleShot(0, [&] {
        PreviewWin *p = w.previewWindow();
        ASSERT_NE(p, nullptr);
        seen = pageTexts(p->pages());
        p->close();
    });
    QTest::mouseClick(child<QPushButton>(w, "btnPrtAll"), Qt::LeftButton);
    EXPECT_EQ(seen.join(',').toStdString(), "Form_Report1 +trend");
    // The rules count 1 as well: ticked but hidden boxes do not add to the selection.
    EXPECT_EQ(w.rules().SelectedReportCount(), 1);
}

// Runs the composite twice per case, first cancelled and then accepted, with and without
// desaturation rows.
TEST_F(ChooserTest, SpO2CompositeFollowsTheSetUpAndTheDesaturationRows)
{
    struct Case {
        int seEvents;
        int desRows;
        const char *pages;
    } cases[] = {
        {2, 2, "Form_comReport1 +sentence,Form_ListChart1 +sentence,Form_TimeList1,Form_desReport1,Form_desReport2"},
        {2, 0, "Form_comReport1 +sentence,Form_ListChart1 +sentence,Form_TimeList1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.desRows);
        // The dialog belongs to the fixture and is shared by both cases, so the page counts of the
        // first must be dropped.
        printDialog.offered.clear();
        TForm_Print w(g, services());
        w.setSources(sources({c.seEvents, 0, 0, 3600, true}, c.desRows, 0));
        openChooser(w);
        EXPECT_EQ(child<QRadioButton>(w, "DesReport")->isEnabled(), c.desRows > 0);

        // Cancel in the set-up: no preview.
        printDialog.answer.reset();
        QTest::mouseClick(child<QPushButton>(w, "btnPrtAll"), Qt::LeftButton);
        EXPECT_EQ(previewWindowCount(), 0);

        // The choice covers fewer pages than the composite has, yet the preview is expected to
        // hold them all, five in the first case and three in the second.
        printDialog.answer = PrintChoice{1, 2, 1};
        QStringList seen;
        // Starts as true so that the check below fails if the lambda never runs.
        bool buttons = true;
        QTimer::singleShot(0, [&] {
            PreviewWin *p = w.previewWindow();
            ASSERT_NE(p, nullptr);
            QApplication::processEvents();
            seen = pageTexts(p->pages());
            buttons = p->findChild<QLabel *>(QStringLiteral("lblReport"))->isVisible();
            p->close();
        });
        QTest::mouseClick(child<QPushButton>(w, "btnPrtAll"), Qt::LeftButton);
        EXPECT_EQ(seen.join(',').toStdString(), c.pages);
        EXPECT_FALSE(buttons);
        // Two entries, one for the cancelled and one for the accepted set-up, each with the full
        // page count: 1 + 1 + 1 + 2 gives 5 with rows, and 3 without.
        EXPECT_EQ(printDialog.offered, (std::vector<int>{int(seen.size()), int(seen.size())}));
    }
}

// With no rows the desaturation choice is disabled: a click on it leaves the summary chosen and
// raises no message.
TEST_F(ChooserTest, SpO2ChooserDesaturationWithoutRowsShowsNoSeData)
{
    TForm_Print w(g, services());
    w.setSources(sources({2, 0, 0, 3600, true}, 0, 0));
    openChooser(w);
    EXPECT_EQ(child<QRadioButton>(w, "comreport")->text(), QStringLiteral("General summary"));
    // A disabled radio button cannot be clicked; the keyboard cannot reach it either.
    clickIndicator(child<QRadioButton>(w, "DesReport"));
    EXPECT_TRUE(child<QRadioButton>(w, "comreport")->isChecked());
    EXPECT_EQ(messages.count(), 0);
}

TEST_F(ChooserTest, AFormTheCatalogueLacksOpensNoPreview)
{
    TForm_Print w(g, services());
    ChooserSources s = sources({2, 0, 0, 3600, true}, 2, 0);
    ReportCatalogue partial;
    // The summary is the only form registered, with one blank page and no row count function.
    partial.add(K::ComReport, {[](const ReportInputs &) { return ReportPages{ReportPage{QSizeF(210, 297), {}}}; }, {}});
    s.catalogue = partial;
    w.setSources(s);
    openChooser(w);
    clickIndicator(child<QRadioButton>(w, "chartlist"));
    bool opened = false;
    // Expected to find no window. If one does open, it is closed here, so the test fails at the
    // check instead of hanging in the modal loop.
    QTimer::singleShot(0, [&] {
        if (PreviewWin *p = w.previewWindow()) {
            opened = true;
            p->close();
        }
    });
    QTest::mouseClick(child<QPushButton>(w, "Button1"), Qt::LeftButton);
    // With no preview there is no modal loop to run the queued lambda, so it is run here, while
    // the chooser and the flag it refers to still exist.
    QApplication::processEvents();
    EXPECT_FALSE(opened);
    EXPECT_EQ(previewWindowCount(), 0);
}
