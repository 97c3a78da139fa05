// Pages 2 and 3 of the review window and the record export and import of
// page 1, offscreen over a temporary program folder with a real database.
#include "core/database/testsupport.h"
#include "review/report/bandreport.h"
#include "review/reviewwindow/reviewtestdata.h"
#include "review/ui/dotpage.h"
#include "review/ui/form_batall.h"
#include "review/ui/form_review.h"
#include "review/ui/review_maintenance.h"
#include "modalrun.h"
#include "tl/platform/fakedesktop.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace tl;
using namespace tl::review;
namespace td = tl::review::testdata;

namespace {

class DotPages : public ::testing::Test
{
protected:
    core::testing::DmFixture f;
    platform::FakeFileDialogs files;
    platform::FakePrinters printers;
    std::unique_ptr<TForm_Review> w;
    QList<report::ReportPages> reports;
    db::Database &db() { return f.dm->absDB_main; }

    void SetUp() override
    {
        ASSERT_EQ(f.dm->DataModuleCreate(), core::TDM::Result::Ready);
        auto &t = f.g.texts;
        t.str_all = QStringLiteral("All");
        t.str_min = QStringLiteral("min");
        t.str_hour = QStringLiteral("h");
        t.sysWarn = QStringLiteral("sysWarn");
        t.sysInfo = QStringLiteral("sysInfo");
        t.delRecWarn1 = QStringLiteral("Delete?");
        t.dataAdded = QStringLiteral("added");
        t.ModeNames = {QStringLiteral("Spot"), QStringLiteral("Continuous"), QStringLiteral("Sleep")};
        printers.printers = {QStringLiteral("Office")};
        printers.defaultPrinter = QStringLiteral("Office");
        td::addPatient(db(), 1, QStringLiteral("C-100"), QStringLiteral("Ann"));
        td::addPatient(db(), 2, QStringLiteral("C-200"), QStringLiteral("Bob"));
    }
    void open()
    {
        w = std::make_unique<TForm_Review>(f.g, *f.dm, f.messages);
        w->setDesktop(&files, &printers);
        w->showReport = [this](report::ReportPages pages) { reports.append(pages); };
        w->resize(1200, 800);
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    }
    template <typename T> T *child(const char *name)
    {
        T *c = w->findChild<T *>(QLatin1String(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    QTabWidget *pages() { return child<QTabWidget>("Page_record"); }
    void showPage(QWidget *page)
    {
        pages()->setCurrentWidget(page);
        QCoreApplication::processEvents();
    }
    void choose(QComboBox *box, const QString &item)
    {
        box->setCurrentIndex(box->findText(item));
        emit box->activated(box->currentIndex());
    }
    std::pair<double, double> bottom(const char *chart)
    {
        const auto &axis = child<charts::ChartView>(chart)->chart().bottomAxis();
        return {axis.minimum(), axis.maximum()};
    }
};

// The windows of readings, the cursor tied to the grid row and the report
// over the readings in view.
TEST_F(DotPages, SpotWindowsCursorAndReport)
{
    for (int i = 1; i <= 120; ++i)
        td::addSpot(db(), 1, i, td::at(2024, 3, 1, 8 + i / 60, i % 60), 90 + i % 10, 60 + i % 30, i % 4);
    open();
    DotPage *page = w->spotPage();
    ASSERT_TRUE(pages()->isTabVisible(pages()->indexOf(page)));
    showPage(page);
    EXPECT_EQ(page->count(), 120);
    EXPECT_EQ(child<QLabel>("lblSpo2DotCnt")->text(), "120");
    EXPECT_EQ(page->series().count(), 120);
    EXPECT_EQ(bottom("Chart_Spo2Dot"), std::make_pair(1.0, 120.0)); // "All" after a change of patient

    auto *box = child<QComboBox>("CBox_Spo2Dot");
    choose(box, "50");
    EXPECT_EQ(page->window().maximum, 7);
    EXPECT_EQ(page->position(), 0);
    EXPECT_EQ(bottom("Chart_Spo2Dot"), std::make_pair(1.0, 50.0));
    auto *bar = child<QScrollBar>("scrb_Spo2Dot");
    bar->setValue(7);
    EXPECT_EQ(bottom("Chart_Spo2Dot"), std::make_pair(71.0, 120.0));
    EXPECT_EQ(bottom("Chart_PrDot"), std::make_pair(71.0, 120.0));

    // The grid on reading 30 brings it into view; a window change then puts
    // it into the middle band: 11 .. 60.
    auto *grid = child<QTableView>("DBGrid_Spo2Dot");
    grid->selectRow(29);
    page->GridCellClick();
    EXPECT_EQ(page->cursorPos(), 30);
    EXPECT_EQ(page->position(), 2);
    choose(box, "50");
    EXPECT_EQ(page->position(), 1);
    EXPECT_EQ(bottom("Chart_Spo2Dot"), std::make_pair(11.0, 60.0));
    EXPECT_EQ(page->currentRow(), 29);

    // Zoom out to 100: the whole window still holds reading 30.
    child<QPushButton>("BBtn_Spo2DotZoomOut")->click();
    EXPECT_EQ(box->currentText(), "100");
    EXPECT_EQ(page->position(), 2);
    EXPECT_EQ(bottom("Chart_Spo2Dot"), std::make_pair(21.0, 120.0));
    EXPECT_EQ(page->model()->field(2, "ModeName").toString(), "Sleep");
    EXPECT_EQ(page->model()->field(3, "ModeName").toString(), "Spot"); // mode 0 reads as 1

    // The report over readings 21 .. 120 in time order.
    child<QPushButton>("sbtn_prtSpo2Dot")->click();
    ASSERT_EQ(reports.size(), 1);
    const report::LabelValues v = page->reportValues();
    EXPECT_EQ(v["QRLab_TName"], "Ann");
    EXPECT_EQ(v["QRLab_SysBegin"], "2024/03/01 08:21:00");
    EXPECT_EQ(v["QRLab_SysEnd"], "2024/03/01 10:00:00");
    EXPECT_EQ(v["qrlbl_spTotalVal"], "100");
    EXPECT_EQ(v["qrlbl_SpMaxVal"], "  99");
    EXPECT_EQ(v["qrlbl_SpMinVal"], "  90");
    ASSERT_EQ(reports[0].size(), 1);
    QImage picture(1123, 794, QImage::Format_RGB32);
    QPainter p(&picture);
    report::renderPage(p, reports[0][0], QRectF(picture.rect()));
    p.end();
    int inked = 0;
    for (int y = 0; y < picture.height(); y += 2)
        for (int x = 0; x < picture.width(); x += 2)
            inked += picture.pixel(x, y) != 0xFFFFFFFF;
    EXPECT_GT(inked, 1000); // the page is drawn, chart and texts
    EXPECT_EQ(page->reportPicture().size(), QSize(1046, 177));

    // Sorted by SpO2: the chart follows the grid and the report gives no times.
    grid->horizontalHeader()->sectionClicked(2);
    EXPECT_EQ(page->series().y(0), 90);
    EXPECT_EQ(page->series().y(119), 99);
    const report::LabelValues sorted = page->reportValues();
    EXPECT_TRUE(sorted["QRLab_SysBegin"].isEmpty());
    EXPECT_TRUE(sorted["QRLab_SysDuration"].isEmpty());
    EXPECT_EQ(f.messages.count(), 0);
}

// Deleting the only reading: page empty, buttons off, count 0 stored.
TEST_F(DotPages, DeleteTheOnlyReading)
{
    td::addSpot(db(), 1, 5, td::at(2024, 3, 1, 8), 97, 70);
    open();
    DotPage *page = w->spotPage();
    showPage(page);
    ASSERT_EQ(page->count(), 1);
    EXPECT_EQ(page->series().count(), 1);
    EXPECT_EQ(bottom("Chart_Spo2Dot"), std::make_pair(1.0, 1.0));
    auto *del = child<QPushButton>("sbtn_delSpo2Dot");
    ASSERT_TRUE(del->isEnabled());
    EXPECT_TRUE(child<QPushButton>("sbtn_Spo2DotDM")->isEnabled());
    f.messages.answers.enqueue(platform::IMessages::Answer::No);
    del->click();
    EXPECT_EQ(page->count(), 1);
    del->click(); // Yes
    EXPECT_EQ(f.messages.last().text, "Delete?");
    EXPECT_EQ(page->count(), 0);
    EXPECT_EQ(page->model()->rowCount(), 0);
    EXPECT_FALSE(del->isEnabled());
    EXPECT_FALSE(child<QPushButton>("sbtn_prtSpo2Dot")->isEnabled());
    EXPECT_FALSE(child<QPushButton>("sbtn_Spo2DotDM")->isEnabled());
    EXPECT_EQ(db().scalar("select Spo2Dot from InfoAll_Table where IndexNo=1").toInt(), 0);
    EXPECT_EQ(db().scalar("select Count(*) from Spo2Dot_Table").toInt(), 0);
}

// The data-management button lists the page's rows in the batch window, in
// the grid's order with the CureNo first; a delete there reloads the page.
TEST_F(DotPages, DataManagementListsTheGridRowsAndReloadsAfterADelete)
{
    td::addSpot(db(), 1, 5, td::at(2024, 3, 1, 8), 97, 70);
    td::addSpot(db(), 1, 6, td::at(2024, 3, 1, 9), 91, 75);
    open();
    DotPage *page = w->spotPage();
    showPage(page);
    ASSERT_EQ(page->count(), 2);
    TForm_BatAll &batch = w->maintenance().batAllWindow();
    std::vector<QStringList> listed;
    tl::testing::whileModal(batch, [&] {
        for (int r = 0; r < batch.list()->rowCount(); ++r)
            listed.push_back(batch.list()->subItems(r));
        batch.list()->setRowsChecked({1}, true);
        f.messages.answers.enqueue(platform::IMessages::Answer::Yes);
        batch.SBtn_DeleteClick();
    });
    child<QPushButton>("sbtn_Spo2DotDM")->click();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].value(0), "5");
    EXPECT_EQ(listed[1].value(0), "6");
    EXPECT_TRUE(listed[1].join(',').contains("91"));
    EXPECT_EQ(page->count(), 1);
    EXPECT_EQ(page->model()->field(0, "CureNo").toInt(), 5);
    EXPECT_EQ(db().scalar("select Spo2Dot from InfoAll_Table where IndexNo=1").toInt(), 1);
}

// Temperatures in °F: the axis, the plotted column and the report.
TEST_F(DotPages, TemperatureInFahrenheit)
{
    td::addTemp(db(), 1, 1, td::at(2024, 3, 1, 8), 36.2);
    td::addTemp(db(), 1, 2, td::at(2024, 3, 1, 9), 37.9);
    f.g.para.unit_tempC = false;
    open();
    w->showBatchWindow = [](int) {};
    DotPage *page = w->tempPage();
    showPage(page);
    const auto &left = child<charts::ChartView>("Chart_Temp")->chart().leftAxis();
    EXPECT_DOUBLE_EQ(left.minimum(), 93.2);
    EXPECT_DOUBLE_EQ(left.maximum(), 111.2);
    EXPECT_NEAR(left.increment(), 1.8, 1e-9);
    EXPECT_EQ(left.title(), "°F");
    EXPECT_NEAR(page->series().y(1), 100.22, 1e-9);
    EXPECT_TRUE(child<QPushButton>("SBtn_TempDM")->isEnabled());
    child<QPushButton>("SBtn_PrtTemp")->click();
    ASSERT_EQ(reports.size(), 1);
    const report::LabelValues v = page->reportValues();
    EXPECT_EQ(v["qrlbl_Title1"], "Temp");
    EXPECT_EQ(v["qrlbl_MaxVal"], " 100.2");
    EXPECT_EQ(v["qrlbl_TotalVal"], "2");
}

// The page by the keyboard alone: the rows move the cursor, the window
// chooser and the scroll bar take their keys, Esc closes the window.
TEST_F(DotPages, KeyboardAlone)
{
    for (int i = 1; i <= 120; ++i)
        td::addSpot(db(), 1, i, td::at(2024, 3, 1, 8 + i / 60, i % 60), 90 + i % 10, 60 + i % 30);
    open();
    DotPage *page = w->spotPage();
    showPage(page);
    auto *grid = child<QTableView>("DBGrid_Spo2Dot");
    grid->setFocus();
    ASSERT_EQ(page->currentRow(), 0);
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(page->currentRow(), 5);
    EXPECT_EQ(page->cursorPos(), 6);
    const int x = page->chartGroup().cursorX();
    EXPECT_EQ(x, child<charts::ChartView>("Chart_Spo2Dot")->columnOf(6));
    QWheelEvent wheel(QPointF(20, 20), QPointF(20, 20), {}, QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(grid->viewport(), &wheel);
    EXPECT_EQ(page->currentRow(), 6); // one notch, one row
    EXPECT_EQ(page->cursorPos(), 7);

    auto *box = child<QComboBox>("CBox_Spo2Dot");
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Home); // "50"
    EXPECT_EQ(box->currentText(), "50");
    EXPECT_EQ(page->window().window, 50);
    EXPECT_EQ(page->window().maximum, 7);

    auto *bar = child<QScrollBar>("scrb_Spo2Dot");
    bar->setFocus();
    QTest::keyClick(bar, Qt::Key_Right);
    QTest::keyClick(bar, Qt::Key_Right);
    EXPECT_EQ(page->position(), 2);
    EXPECT_EQ(bottom("Chart_Spo2Dot"), std::make_pair(21.0, 70.0));
    EXPECT_GE(page->currentRow(), 20); // scrolling by keys takes the grid row along

    // The chart itself: its cursor keys move the cursor and the grid row, PgDn scrolls.
    auto *chart = child<charts::ChartView>("Chart_Spo2Dot");
    chart->setFocus();
    QTest::keyClick(chart, Qt::Key_Home);
    const int first = page->cursorPos();
    EXPECT_EQ(first, 21);
    QTest::keyClick(chart, Qt::Key_End);
    EXPECT_EQ(page->cursorPos(), 70);
    EXPECT_EQ(page->currentRow(), 69);
    QTest::keyClick(chart, Qt::Key_PageDown);
    EXPECT_EQ(page->position(), 3);
    EXPECT_TRUE(chart->hasFocus());

    child<QPushButton>("sbtn_prtSpo2Dot")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(reports.size(), 1);
    QTest::keyClick(w.get(), Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible());
}

// Without a usable printer the report stops with the printer message.
TEST_F(DotPages, NoReportWithoutPrinter)
{
    td::addTemp(db(), 1, 1, td::at(2024, 3, 1, 8), 36.6);
    printers.unusable = {QStringLiteral("Office")};
    open();
    showPage(w->tempPage());
    child<QPushButton>("SBtn_PrtTemp")->click();
    EXPECT_TRUE(reports.isEmpty());
    EXPECT_EQ(f.messages.count(), 1);
}

// A record exported from one patient and imported into another: the new row
// is selected, and the chart and the event counts are the same.
TEST_F(DotPages, ExportImportGivesTheSameTrendAndEvents)
{
    const QString dataDir = f.g.paths.dataDir;
    td::addRecord(db(), dataDir, 1, 1, td::makeRecord(td::at(2024, 3, 5, 22), 3600, 2, 500));
    open();
    auto *patients = child<QTableView>("DBGrid1");
    patients->selectRow(0);
    pages()->setCurrentIndex(1);
    const auto spo2 = w->series().spo2line.values();
    child<QPushButton>("SBtn_Spo2ADraw")->click();
    const QString se = child<QLabel>("lblSeCnt")->text();
    const QString pe = child<QLabel>("lblPeCnt")->text();
    ASSERT_FALSE(se.isEmpty());
    ASSERT_NE(se, "0");

    const QString csv = f.dir.filePath("night.csv");
    files.answers.enqueue(csv);
    child<QPushButton>("SBtn_exportSpo2")->click();
    ASSERT_TRUE(QFile::exists(csv));
    // Proposed: the patient, the page and the record's day.
    const QString proposed = files.asked.last().request.fileName;
    EXPECT_TRUE(proposed.startsWith(QLatin1String("C-100_")) && proposed.endsWith(QLatin1String("_2024-03-05.csv")))
        << proposed.toStdString();

    patients->selectRow(1);
    files.answers.enqueue(csv);
    child<QPushButton>("SBtn_importSpo2")->click(); // from page 0: page 1 opens on the new record
    EXPECT_TRUE(w->recordsAdded());
    EXPECT_EQ(f.messages.last().text, "added ( 2024/03/05 22:00:00 ) ");
    EXPECT_EQ(pages()->currentIndex(), 1);
    EXPECT_EQ(w->recordListCount(), 1);
    EXPECT_EQ(w->loadedCureNo(), 1);
    EXPECT_EQ(w->series().spo2line.values(), spo2);
    child<QPushButton>("SBtn_Spo2ADraw")->click();
    EXPECT_EQ(child<QLabel>("lblSeCnt")->text(), se);
    EXPECT_EQ(child<QLabel>("lblPeCnt")->text(), pe);
}

} // namespace
