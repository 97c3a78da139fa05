// The trend's report button over a real database and generated records: the
// chooser opens on the visible range, the summary carries the patient and
// the trend picture, and the desaturation list follows EventInfo_Table.
#include "core/database/testsupport.h"
#include "review/report/ui/form_print.h"
#include "review/report/ui/printdialog_test.h"
#include "review/reviewwindow/reviewtestdata.h"
#include "review/ui/form_review.h"
#include "review/ui/trendreportrun.h"
#include "tl/platform/fakedesktop.h"

#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace tl;
using namespace tl::review;
namespace td = tl::review::testdata;
using tl::report::testing::NoPrintDialog;

namespace {

// Each test gets one patient with one record and a visible review window. The window is declared
// after the fixture and the fakes, so it is destroyed before them and its pointers to them stay
// valid for its whole life.
class TrendReportButton : public ::testing::Test
{
protected:
    core::testing::DmFixture f;
    platform::FakePrinters printers;
    platform::FakeFileDialogs files;
    NoPrintDialog printDialog;
    std::unique_ptr<TForm_Review> w;
    db::Database &db() { return f.dm->absDB_main; }

    void SetUp() override
    {
        // The database must be ready before rows are added and the window is built. A failed
        // ASSERT here also makes gtest skip the test body.
        ASSERT_EQ(f.dm->DataModuleCreate(), core::TDM::Result::Ready);
        f.g.texts.str_all = QStringLiteral("All");
        f.g.texts.str_min = QStringLiteral("min");
        f.g.texts.str_hour = QStringLiteral("h");
        td::addPatient(db(), 1, QStringLiteral("C-100"), QStringLiteral("O'Brien"));
        td::addRecord(db(), f.g.paths.dataDir, 1, 1, td::makeRecord(td::at(2024, 3, 5, 22), 9600));
        w = std::make_unique<TForm_Review>(f.g, *f.dm, f.messages);
        // Replaces the system services before the first click, so no test depends on the machine's
        // printers.
        w->trendReport().setServices(printers, files, printDialog);
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        w->findChild<QTabWidget *>(QStringLiteral("Page_record"))->setCurrentIndex(1);
    }
    QPushButton *button(const char *name) { return w->findChild<QPushButton *>(QLatin1String(name)); }
    // Counts the event rows of patient 1. A failed query gives -1, which cannot be mistaken for an
    // empty table's 0.
    int eventRows()
    {
        QSqlQuery q(db().connection());
        EXPECT_TRUE(q.exec(QStringLiteral("select count(*) from EventInfo_Table where IndexNo=1")));
        return q.next() ? q.value(0).toInt() : -1;
    }
};

} // namespace

TEST_F(TrendReportButton, OpensTheChooserOnTheVisibleRange)
{
    EXPECT_FALSE(button("SBtn_Spo2APrt")->isEnabled()); // nothing drawn yet
    button("SBtn_Spo2ADraw")->click();
    ASSERT_TRUE(button("SBtn_Spo2APrt")->isEnabled());

    bool opened = false;
    bool desEnabled = false;
    // The click further down does not return while the chooser is open, so the hook queues a zero
    // timer. It fires inside the chooser's own event loop, reads the radio button and closes the
    // dialog; without reject() the test would hang. The locals captured by reference are still
    // alive then, because click() is waiting.
    w->trendReport().chooserOpening = [&](report::TForm_Print &chooser) {
        opened = true;
        QTimer::singleShot(0, &chooser, [&] {
            desEnabled = chooser.findChild<QRadioButton *>(QStringLiteral("DesReport"))->isEnabled();
            chooser.reject();
        });
    };
    button("SBtn_Spo2APrt")->click();
    ASSERT_TRUE(opened);
    // No message means that none of the checks in run() stopped or warned.
    EXPECT_EQ(f.messages.count(), 0);

    const report::ChooserSources &s = w->trendReport().lastSources();
    EXPECT_TRUE(s.counts.ReportAnalysisOk);
    EXPECT_GT(s.counts.RangeSampleCount, 11);
    // The list and the chooser see the rows the report run wrote.
    EXPECT_EQ(s.catalogue.rowCount(report::ReportKind::DesReport), eventRows());
    // Compared with the condition rather than with true, so the test holds whether or not the
    // generated record has desaturation events.
    EXPECT_EQ(desEnabled, s.counts.SeEventCount > 0 && eventRows() > 0);

    const report::ReportPages pages = s.catalogue.pages(report::ReportKind::ComReport, {});
    ASSERT_EQ(pages.size(), 1);
    bool named = false;
    QImage trend;
    for (const report::PlacedItem &i : pages[0].items) {
        named = named || i.item.text == QStringLiteral("O'Brien");
        if (i.item.kind == report::ItemKind::Image)
            trend = i.item.image;
    }
    EXPECT_TRUE(named);
    // The size must match before the pixels are counted, since a missing image would give an empty
    // loop and a less telling failure.
    ASSERT_EQ(trend.size(), QSize(736, 450));
    int red = 0; // the SpO2 line in its colour, not an empty picture
    // Each comparison adds 0 or 1. A pixel of red 255 and green 0 counts, a white one with green
    // 255 does not, and more than 200 of the 331,200 pixels must count.
    for (int y = 0; y < trend.height(); ++y)
        for (int x = 0; x < trend.width(); ++x)
            red += qRed(trend.pixel(x, y)) > 200 && qGreen(trend.pixel(x, y)) < 80;
    EXPECT_GT(red, 200);
}

TEST_F(TrendReportButton, NoDefaultPrinterStopsBeforeAnything)
{
    // Draws the trend first, so that the printer is the only thing left to stop the run.
    button("SBtn_Spo2ADraw")->click();
    printers.printers = {QStringLiteral("Ward")};
    printers.defaultPrinter = QStringLiteral("Ward");
    // The printer is listed and is the default, yet cannot be used, which is a different case from
    // having no default at all.
    printers.unusable = {QStringLiteral("Ward")};
    bool opened = false;
    w->trendReport().chooserOpening = [&](report::TForm_Print &) { opened = true; };
    f.g.texts.noDefPrt = QStringLiteral("noDefPrt");
    // Calls the handler directly, so the result does not depend on the button being enabled.
    w->SBtn_Spo2APrtClick();
    EXPECT_FALSE(opened);
    // Exactly one message: the printer check reports, and run() adds nothing to it.
    ASSERT_EQ(f.messages.count(), 1);
    EXPECT_EQ(f.messages.last().text, QStringLiteral("noDefPrt"));
}

// The window's own printers and file dialogs reach the report button: a
// desktop whose default printer is unusable stops it.
TEST_F(TrendReportButton, UsesThePrintersTheWindowWasGiven)
{
    button("SBtn_Spo2ADraw")->click();
    platform::FakePrinters desk;
    desk.printers = {QStringLiteral("Ward")};
    desk.defaultPrinter = QStringLiteral("Ward");
    desk.unusable = {QStringLiteral("Ward")};
    // The fixture's printers are left as they were, and the first test shows that they let the
    // report through. A stop after this call therefore proves that the new printers reached the
    // report run.
    w->setDesktop(&files, &desk);
    bool opened = false;
    w->trendReport().chooserOpening = [&](report::TForm_Print &) { opened = true; };
    f.g.texts.noDefPrt = QStringLiteral("noDefPrt");
    w->SBtn_Spo2APrtClick();
    EXPECT_FALSE(opened);
    ASSERT_EQ(f.messages.count(), 1);
    EXPECT_EQ(f.messages.last().text, QStringLiteral("noDefPrt"));
}
