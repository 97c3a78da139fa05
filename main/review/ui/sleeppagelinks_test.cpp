// The sleep page joined to its neighbours: the export through a fake file
// dialog, the sleep event list, the batch window and the printers, offscreen
// over a temporary program folder with a real database and generated nights.
#include "core/database/testsupport.h"
#include "review/reviewwindow/reviewtestdata.h"
#include "review/sleepview/sleepfiles_test.h"
#include "review/snuevent/ui/form_snuevent.h"
#include "review/ui/form_batall.h"
#include "review/ui/form_review.h"
#include "review/ui/review_maintenance.h"
#include "review/ui/sleepchartpanel.h"
#include "review/ui/sleeppage.h"
#include "review/ui/sleeppagelinks.h"
#include "review/ui/sleepreportchooser.h"
#include "review/report/ui/form_snuprint.h"
#include "review/report/ui/previewwin.h"
#include "review/report/ui/printdialog_test.h"
#include "tl/platform/fakedesktop.h"

#include "keyboardwalk.h"
#include "modalrun.h"
#include "shippedlan.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

using namespace tl;
using namespace tl::review;
namespace td = tl::review::testdata;
using tl::report::testing::NoPrintDialog;
namespace sv = tl::sleepview::testing;
using sv::kNight;
using tl::testing::keys;
using tl::testing::whileModal;

namespace {

// SetUp prepares the database, the texts and two patients but no window. A test adds its
// recordings, calls open(), marks rows with select() and loads them with draw(), in that order, so
// the window already finds the recordings when it is built.
class SleepLinks : public ::testing::Test
{
protected:
    core::testing::DmFixture f;
    platform::FakeFileDialogs dialogs;
    platform::FakePrinters printers;
    // Declared after the fixture, dialogs and printers it refers to, so it is destroyed before
    // them.
    std::unique_ptr<TForm_Review> w;
    SleepPage *page = nullptr;
    db::Database &db() { return f.dm->absDB_main; }
    QString dataDir() const { return f.g.paths.dataDir; }
    int scalar(const QString &sql) { return db().scalar(sql).toInt(); }

    void SetUp() override
    {
        ASSERT_EQ(f.dm->DataModuleCreate(), core::TDM::Result::Ready);
        sv::useDefaultEventSettings(f.g.para);
        f.g.paths.lanDir = tl::testing::shippedLanDir();
        f.g.LanguageIndex = 2; // English
        // Some of these texts come back in the expectations: "Info" as the caption of the export
        // message, "Y" as the mark of a charted row and "noDefPrt" as the printer complaint.
        auto &t = f.g.texts;
        t.str_all = QStringLiteral("All");
        t.str_min = QStringLiteral("min");
        t.str_hour = QStringLiteral("h");
        t.stYes = QStringLiteral("Y");
        t.sysInfo = QStringLiteral("Info");
        t.sysWarn = QStringLiteral("Warn");
        t.noDefPrt = QStringLiteral("noDefPrt");
        t.delRecWarnS = QStringLiteral("delete?");
        t.BodyStateNames = {QStringLiteral("-"), QStringLiteral("restful"), QStringLiteral("restless"),
                            QStringLiteral("awake")};
        td::addPatient(db(), 1, QStringLiteral("A1"), QStringLiteral("Ann"));
        td::addPatient(db(), 2, QStringLiteral("B2"), QStringLiteral("Bob"));
        // SnoreList starts at 3 to match the three recordings SleepBatch adds. Its delete test
        // removes two and expects 1.
        db().exec(QStringLiteral("insert into InfoAll_Table(IndexNo,SnoreList) values(1,3)"));
    }
    void open()
    {
        w = std::make_unique<TForm_Review>(f.g, *f.dm, f.messages);
        w->setDesktop(&dialogs, &printers);
        w->resize(1280, 760);
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        page = w->sleepPage();
        w->findChild<QTabWidget *>(QStringLiteral("Page_record"))->setCurrentWidget(page);
    }
    template <typename T> T *child(const char *name)
    {
        T *c = w->findChild<T *>(QLatin1String(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    void select(std::initializer_list<int> rows)
    {
        // Each row is made current first, because the page's select handler is given no row.
        // select({0, 2}) therefore marks the first and third recordings and leaves the second
        // alone.
        auto *grid = child<QTableView>("DBGrid_snore");
        for (int r : rows) {
            grid->selectRow(r);
            page->SBtn_snuSelectClick();
        }
    }
    void draw()
    {
        page->LoadSleepCharts();
        // The timer handler is called directly, so the charts are there on return and no test has
        // to wait for the timer.
        page->Timer_snuChtTimer();
    }
    // Goes through eventWindow(), which creates the list if there is none, so a test can also ask
    // about a list that was never opened.
    snuevent::TForm_snuEvent &events() { return w->sleepLinks().eventWindow(); }
};

TEST_F(SleepLinks, TheExportButtonWritesTheNightThroughTheFileDialog)
{
    sv::addSleepRecording(db(), dataDir(), 1, 1, kNight, sv::snoreNight(600));
    open();
    select({0});
    draw();
    const QString chosen = f.dir.path() + QStringLiteral("/night.csv");
    // The answer is queued before the click, since the export asks for the file name while the
    // click is still being handled.
    dialogs.answers.enqueue(chosen);
    child<QPushButton>("SBtn_exportSnu")->click();

    ASSERT_EQ(dialogs.asked.size(), 1);
    EXPECT_TRUE(dialogs.asked[0].save);
    // The recording starts at 22:00:00 and lasts 600 s, so it ends at about 22:10. Only the hour
    // of the end time is compared, which leaves its exact last second open.
    const QString proposed = dialogs.asked[0].request.fileName;
    EXPECT_TRUE(proposed.startsWith(QStringLiteral("A1_20170101_220000to20170101_22"))) << proposed.toStdString();
    EXPECT_TRUE(proposed.endsWith(QStringLiteral("_600SpO2"))) << proposed.toStdString();
    // The chosen name serves as the stem of the other files: night.csv for the SpO2 data, then
    // night_600Body.csv and so on, with the suffix placed before the extension.
    for (const QString &name :
         {QStringLiteral("/night.csv"), QStringLiteral("/night_600Body.csv"), QStringLiteral("/night_600RR.csv"),
          QStringLiteral("/night_15000Resp.csv"), QStringLiteral("/night_15000Snore.csv")})
        EXPECT_TRUE(QFile::exists(f.dir.path() + name)) << name.toStdString();
    QFile spo2(chosen);
    // Opened without the Text flag, so the line ends arrive untranslated and the \r\n can be
    // compared on every platform.
    ASSERT_TRUE(spo2.open(QIODevice::ReadOnly));
    EXPECT_EQ(spo2.readLine(), QByteArray("# Patient ID: A1, Name: Ann\r\n"));
    EXPECT_EQ(spo2.readLine(), QByteArray("# , Time, SpO2 (%), PR (bpm)\r\n"));
    ASSERT_GE(f.messages.count(), 1);
    EXPECT_EQ(f.messages.last().caption, QStringLiteral("Info"));
    EXPECT_TRUE(f.messages.last().text.contains(chosen));
}

TEST_F(SleepLinks, TheEventListShowsEachRunAndMovesTheSleepCursor)
{
    sv::addSleepRecording(db(), dataDir(), 1, 1, kNight, sv::snoreNight(7200));
    open();
    select({0});
    draw();
    SleepChartPanel &charts = page->chartPanel();
    charts.widthList()->setCurrentIndex(16); // all
    page->Sbtn_snuRefreshClick();
    const auto &run = page->lastRun();
    // Without at least one event the loop below would pass without checking anything.
    ASSERT_GT(run.sleep.ApnEventCount + run.sleep.HypEventCount, 0);
    // The night's pauses and shallow stretches, each longer than the 10 s least duration.
    for (const auto &row : run.sleep.snuEventRows)
        EXPECT_GT(row.Duration, 10'000) << row.EType.toStdString() << ' ' << row.EventNo;
    EXPECT_EQ(child<QLabel>("lblAHIv")->text(), QStringLiteral("7.0")); // 8 pauses and 6 shallow stretches in 2 h
    // The list has not been opened yet. Its labels are filled because each finished run is handed
    // to it, shown or not.
    EXPECT_EQ(events().labelText(QStringLiteral("lblSEcntV")), QString::number(run.spo2.SeEventCount));
    EXPECT_EQ(events().labelText(QStringLiteral("lblAHIv")), child<QLabel>("lblAHIv")->text());

    // The list button shows the window over the run's events.
    auto *gridButton = child<QPushButton>("SBtn_snuGrid");
    ASSERT_TRUE(gridButton->isVisibleTo(w.get()));
    gridButton->click();
    ASSERT_TRUE(events().isVisible());
    QTableView *grid = events().grid();
    // At least two rows are needed, as the test later moves from the first event to the last and
    // expects different times.
    ASSERT_GT(events().model().rowCount(), 1);
    // A narrower window, so the event's time needs a page move.
    charts.widthList()->setCurrentIndex(4); // thirty minutes: the list closes with the old results
    EXPECT_FALSE(events().isVisible());
    EXPECT_TRUE(events().labelText(QStringLiteral("lblSEcntV")).isEmpty());
    // The width change emptied the list, so the analysis has to run again before there are events
    // to move through.
    page->Sbtn_snuRefreshClick();
    gridButton->click();
    ASSERT_TRUE(events().isVisible());
    const int last = events().model().rowCount() - 1;
    const MsTime start = events().model().startAt(last);
    // The list is made the active window by hand, because a widget only gets the keyboard focus
    // inside the active window.
    QApplication::setActiveWindow(&events());
    grid->setFocus();
    ASSERT_TRUE(grid->hasFocus());
    // The click moves the cursor to the first event. The next check makes sure the last event
    // starts at another time, otherwise Ctrl+End would prove nothing.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(events().model().index(0, 0)).center());
    EXPECT_EQ(charts.keptTime(), events().model().startAt(0));
    EXPECT_NE(events().model().startAt(0), start);
    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(charts.keptTime(), start);
    // The window counts as half open: the event may start exactly at its left edge but must lie
    // before its right edge.
    EXPECT_LE(charts.windowStart(), start);
    EXPECT_LT(start, charts.windowEnd());

    // Busy: the list moves, the view does not.
    charts.setBusy(charts::TagBusy);
    // Ctrl+Home would move the cursor to the first event if the view were idle. The kept time
    // stays at the last event because the list asks isViewBusy before it moves the view.
    QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(charts.keptTime(), start);
    charts.setBusy(charts::TagIdle);

    // The button closes it again; another patient closes it too.
    gridButton->click();
    EXPECT_FALSE(events().isVisible());
    gridButton->click();
    ASSERT_TRUE(events().isVisible());
    // Selects the other of the two patients. The list must not only close but also lose its
    // labels, so that one patient's figures never appear beside another's name.
    child<QTableView>("DBGrid1")->selectRow(1);
    EXPECT_FALSE(events().isVisible());
    EXPECT_TRUE(events().labelText(QStringLiteral("lblAHIv")).isEmpty());
}

TEST_F(SleepLinks, TheEventListClosesWithTheReviewWindow)
{
    sv::addSleepRecording(db(), dataDir(), 1, 1, kNight, sv::snoreNight(3600));
    open();
    select({0});
    draw();
    page->Sbtn_snuRefreshClick();
    page->SBtn_snuGridClick();
    ASSERT_TRUE(events().isVisible());
    // Closing the window hides it, and the hide event is what the event filter reacts to. The
    // window object itself still exists, so the list can be asked afterwards.
    w->close();
    EXPECT_FALSE(events().isVisible());
}

// Adds three ten-minute recordings before the window opens. Times are counted in days, so 0.5 / 24
// is half an hour and the recordings start at 22:00, 22:30 and 23:00. They carry the numbers 1 to
// 3 and stand in rows 0 to 2.
class SleepBatch : public SleepLinks
{
protected:
    void SetUp() override
    {
        SleepLinks::SetUp();
        sv::addSleepRecording(db(), dataDir(), 1, 1, kNight, sv::snoreNight(600));
        sv::addSleepRecording(db(), dataDir(), 1, 2, kNight + 0.5 / 24, sv::pulseNight(600));
        sv::addSleepRecording(db(), dataDir(), 1, 3, kNight + 1.0 / 24, sv::snoreNight(600));
        open();
    }
    TForm_BatAll &batch() { return w->maintenance().batAllWindow(); }
};

TEST_F(SleepBatch, ListsTheSleepRowsAndADeleteReloadsTheSleepList)
{
    select({0, 2}); // files 1 and 3 charted
    draw();
    ASSERT_FALSE(page->series().data.ss_bodyA.isEmpty());
    QStringList firstRow;
    int rows = 0;
    QString status;
    // The steps are handed over before the click further down, because that click does not return
    // until the batch window closes. What they see goes into the locals declared above and is
    // compared afterwards.
    whileModal(batch(), [&] {
        RecordListView *list = batch().list();
        rows = list->rowCount();
        firstRow = list->subItems(0);
        status = batch().status().panel(1);
        // The uncharted pulse-wave recording: the view stays.
        list->setRowsChecked({1}, true);
        // The delete asks for confirmation, so the Yes has to be waiting before the button handler
        // runs.
        f.messages.answers.enqueue(platform::IMessages::Answer::Yes);
        batch().SBtn_DeleteClick();
        // Recording 2 is gone and the two left are both charted, so the file count and the
        // selection count are both 2.
        EXPECT_EQ(page->SleepFileCount(), 2);
        EXPECT_EQ(page->fileList().rowCount(), 2);
        EXPECT_EQ(page->selection().SleepSelCount, 2);
        EXPECT_FALSE(page->series().data.ss_bodyA.isEmpty());
        // A charted one: the selection is read again and the view emptied.
        list->setAllChecked(false);
        // Row 1 now means another recording than before: with file 2 deleted, file 3 has moved up
        // into its place.
        list->setRowsChecked({1}, true); // file 3
        f.messages.answers.enqueue(platform::IMessages::Answer::Yes);
        batch().SBtn_DeleteClick();
        EXPECT_EQ(page->fileList().rowCount(), 1);
        EXPECT_EQ(page->selection().SleepSelCount, 1);
        EXPECT_TRUE(page->series().data.ss_bodyA.isEmpty());
    });
    QTest::mouseClick(child<QPushButton>("SBtn_SnoreDM"), Qt::LeftButton);
    EXPECT_EQ(rows, 3);
    ASSERT_EQ(firstRow.size(), 7); // every column of the grid
    EXPECT_EQ(firstRow[0], QStringLiteral("1"));
    EXPECT_EQ(firstRow[1], QStringLiteral("2017/01/01 22:00:00"));
    EXPECT_EQ(firstRow[3], QStringLiteral("Y")); // charted
    EXPECT_EQ(firstRow[5], QStringLiteral("600"));
    // The status panel holds a blank, the page's own count title and the number of recordings when
    // the window opened, before the deletes.
    EXPECT_EQ(status, QStringLiteral(" ") + child<QLabel>("lblSnoreCntT")->text() + QStringLiteral(" 3"));
    EXPECT_EQ(scalar(QStringLiteral("select SnoreList from InfoAll_Table where IndexNo=1")), 1);
    // Deleting a recording removes its data file from the patient's folder as well as its database
    // row.
    EXPECT_FALSE(QFile::exists(dataDir() + QStringLiteral("/1/snu3.dat")));
}

TEST_F(SleepBatch, ChartingThereReloadsTheSelectionAndTheGrid)
{
    select({0});
    draw();
    whileModal(batch(), [&] {
        // Row 0 is already charted, so charting rows 1 and 2 brings the selection to three.
        batch().list()->setRowsChecked({1, 2}, true);
        batch().SBtn_chartClick();
        EXPECT_EQ(page->selection().SleepSelCount, 3);
        // The drawn series covered only the first recording and no longer fits the selection, so
        // the page drops it until the charts are loaded again.
        EXPECT_TRUE(page->series().data.ss_bodyA.isEmpty());
        // Checked twice: in the row the model stores and in the value the grid gets from data().
        EXPECT_EQ(page->fileList().rows()[2].SelectDesc, QStringLiteral("Y"));
        EXPECT_EQ(page->fileList().data(page->fileList().index(2, sleepview::SleepListModel::ColSelectDesc)),
                  QVariant(QStringLiteral("Y")));
        batch().SBtn_chartClick(); // nothing new: the selection stays as listed
        EXPECT_EQ(page->selection().SleepSelCount, 3);
    });
    // Opens the batch window, and the steps registered above run while it is modal.
    page->SBtn_SnoreDMClick();
}

TEST_F(SleepBatch, ARestoreReloadsTheListOnTheLastRestoredRecording)
{
    select({0});
    // No batch window is opened here. The package is built directly and its restore callback is
    // called by hand, as the window would do after a restore.
    const BatchPage batchPage = w->sleepLinks().batchPage();
    // Added behind the page's back, a day before the others and with a number that matches no row.
    // The callback therefore has to reload the list and find the recording by number: 3 + 1 gives
    // 4 files.
    sv::addSleepRecording(db(), dataDir(), 1, 7, kNight - 1.0, sv::snoreNight(60));
    batchPage.sleepRestored(7);
    EXPECT_EQ(page->SleepFileCount(), 4);
    EXPECT_EQ(page->selection().SleepSelCount, 0); // a rebuilt list forgets the marks
    const QModelIndex current = child<QTableView>("DBGrid_snore")->currentIndex();
    // An invalid index has row -1, which must not be used to index the rows.
    ASSERT_TRUE(current.isValid());
    EXPECT_EQ(page->fileList().rows()[current.row()].CureNo, 7);
}

TEST_F(SleepLinks, TheReportButtonAsksTheReviewsPrinters)
{
    sv::addSleepRecording(db(), dataDir(), 1, 1, kNight, sv::snoreNight(600));
    printers.printers = {QStringLiteral("Ward")};
    printers.defaultPrinter = QStringLiteral("Ward");
    // The only printer, also the default, cannot be used at first, so the first click must end in
    // a message and not in a report.
    printers.unusable = {QStringLiteral("Ward")};
    open();
    select({0});
    draw();
    int reports = 0;
    // Replaces the hook that SleepPageLinks installed, so a report is only counted and no chooser
    // opens.
    page->reportRequested = [&](const sleepview::SleepReportValues &, const QImage &) { ++reports; };
    page->SBtn_snorePrtClick();
    EXPECT_EQ(reports, 0);
    ASSERT_EQ(f.messages.count(), 1);
    EXPECT_EQ(f.messages.last().text, QStringLiteral("noDefPrt"));
    // The page is not reopened in between: the second click must ask the printers again and find
    // the same one usable.
    printers.unusable.clear();
    page->SBtn_snorePrtClick();
    EXPECT_EQ(reports, 1);
}

} // namespace

namespace {

void screenshot(QWidget &widget, const char *name)
{
    // Pictures are written only when the environment variable names a folder, so an ordinary run
    // leaves no files behind.
    if (const QByteArray folder = qgetenv("TL_SCREENSHOT_DIR"); !folder.isEmpty())
        widget.grab().save(QString::fromLocal8Bit(folder) + QLatin1Char('/') + QLatin1String(name));
}

TEST_F(SleepLinks, KeyboardOnlyFromTheRunToAnEventAndTheBatchWindow)
{
    sv::addSleepRecording(db(), dataDir(), 1, 1, kNight, sv::snoreNight(7200));
    open();
    QApplication::setActiveWindow(w.get());
    select({0});
    draw();
    page->chartPanel().widthList()->setCurrentIndex(16);
    child<QPushButton>("Sbtn_snuRefresh")->setFocus();
    // Space presses the refresh button and Tab must then land on the list button. This pins the
    // tab order, so putting another widget between the two breaks the test.
    keys({Qt::Key_Space, Qt::Key_Tab});
    ASSERT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("SBtn_snuGrid"));
    keys({Qt::Key_Space});
    ASSERT_TRUE(events().isVisible());
    QApplication::setActiveWindow(&events());
    events().grid()->setFocus();
    // Two steps down end on the third event, index 2, and the sleep cursor has to follow the
    // keyboard just as it follows a mouse click.
    keys({Qt::Key_Down, Qt::Key_Down});
    EXPECT_EQ(page->chartPanel().keptTime(), events().model().startAt(2));
    screenshot(events(), "sleep_events.png");
    screenshot(*w, "sleep_page_linked.png");
    keys({Qt::Key_Escape});
    EXPECT_FALSE(events().isVisible());

    // The batch window from the keyboard: Space on its button, Esc closes.
    QApplication::setActiveWindow(w.get());
    // Focus is set on the button before the batch button, so that reaching the latter by Tab is
    // part of the test.
    child<QPushButton>("SBtn_snuDraw")->setFocus();
    keys({Qt::Key_Tab});
    ASSERT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("SBtn_SnoreDM"));
    TForm_BatAll &batch = w->maintenance().batAllWindow();
    int rows = 0;
    // Escape is sent from inside the modal run. It has to close the window, otherwise the Space
    // below that opens it would not return.
    whileModal(batch, [&] {
        rows = batch.list()->rowCount();
        screenshot(batch, "sleep_batch.png");
        QTest::keyClick(&batch, Qt::Key_Escape);
    });
    keys({Qt::Key_Space});
    EXPECT_EQ(rows, 1);
    EXPECT_FALSE(batch.isVisible());
}

} // namespace

namespace {

TEST_F(SleepLinks, TheReportButtonOpensTheSleepChooserWithTheRunsReports)
{
    sv::addSleepRecording(db(), dataDir(), 1, 1, kNight, sv::snoreNight(7200));
    open();
    NoPrintDialog printDialog;
    SleepReportChooser &chooser = w->sleepLinks().reportChooser();
    chooser.setPrintDialog(&printDialog);
    select({0});
    draw();
    page->chartPanel().widthList()->setCurrentIndex(16);
    // Filled while the chooser is open and read after the click has returned, when the chooser's
    // rules can no longer be asked from here.
    struct Seen {
        bool sleep = false, apn = false, com = false, des = false, spo2Box = false;
        int pages = 0;
    } seen;
    // Called with the chooser before it runs modally, which is the moment to register the steps
    // for that very window.
    chooser.chooserOpening = [&](report::TForm_snuPrint &c) {
        whileModal(c, [&] {
            const report::SnuPrintChooserRules &r = c.rules();
            seen.sleep = r.isEnabled(report::ReportKind::SleepReport);
            seen.apn = r.isEnabled(report::ReportKind::ApnReport);
            seen.com = r.isEnabled(report::ReportKind::ComReport);
            seen.des = r.isEnabled(report::ReportKind::DesReport);
            seen.spo2Box = r.spo2BoxVisible();
            seen.pages = int(chooser.lastSources().catalogue.pages(report::ReportKind::SleepReport, {}).size());
            screenshot(c, "sleep_chooser.png");
            if (const QByteArray folder = qgetenv("TL_SCREENSHOT_DIR"); !folder.isEmpty()) {
                // The first page of the sleep report and of the general summary, to be looked at.
                const report::ChooserSources &s = chooser.lastSources();
                // The catalogue builds its pages from the inputs it is given, so the trend picture
                // has to be put in first for the written images to show it.
                report::ReportInputs in;
                in.sleepTrend = s.sleepTrend();
                for (auto [kind, name] : {std::pair{report::ReportKind::SleepReport, "sleep_report.png"},
                                          std::pair{report::ReportKind::ComReport, "sleep_comreport.png"}}) {
                    const report::ReportPages pages = s.catalogue.pages(kind, in);
                    ASSERT_FALSE(pages.isEmpty());
                    // Four pixels per millimetre: a page 210 mm wide becomes an image 840 pixels
                    // wide.
                    QImage image(qRound(pages[0].sizeMm.width() * 4), qRound(pages[0].sizeMm.height() * 4),
                                 QImage::Format_RGB32);
                    QPainter painter(&image);
                    report::renderPage(painter, pages[0], QRectF(image.rect()));
                    painter.end();
                    image.save(QString::fromLocal8Bit(folder) + QLatin1Char('/') + QLatin1String(name));
                }
            }
        });
    };
    QTest::mouseClick(child<QPushButton>("SBtn_snorePrt"), Qt::LeftButton);
    const auto &run = page->lastRun();
    EXPECT_TRUE(seen.sleep);
    // The report on pauses is offered exactly when the run found at least one pause or shallow
    // stretch. The desaturation report below follows its own count in the same way.
    EXPECT_EQ(seen.apn, run.sleep.ApnEventCount + run.sleep.HypEventCount > 0);
    EXPECT_TRUE(seen.spo2Box);
    EXPECT_TRUE(seen.com);
    EXPECT_EQ(seen.des, run.spo2.SeEventCount > 0);
    EXPECT_GE(seen.pages, 1);
    const report::ChooserSources &s = chooser.lastSources();
    // The catalogue holds every kind of report, including those the rules have disabled. Whether a
    // kind can be chosen is decided by the rules alone.
    for (report::ReportKind k : report::AllReportKinds)
        EXPECT_TRUE(s.catalogue.contains(k)) << int(k);
    EXPECT_EQ(s.counts.SeEventCount, run.spo2.SeEventCount);
    EXPECT_EQ(s.sleepTrend().size(), QSize(738, 610));
    // The report has one row for each stored event. The whole table can be counted because this
    // night is the only one analysed here.
    EXPECT_EQ(s.catalogue.rowCount(report::ReportKind::ApnReport),
              scalar(QStringLiteral("select count(*) from SnuEvent_Table")));

    // The chooser keeps its reports but not the connection: the database
    // closes at exit with the windows still there and nothing holding it.
    static QStringList warnings;
    // Qt takes the message handler as a plain function pointer, so the lambda cannot capture and
    // the list has to be static. It is emptied here because a static list would keep entries from
    // an earlier run of the test.
    warnings.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) { warnings << m; });
    // Closed while the review window and the chooser's reports are still alive. A query left open
    // in one of them would make Qt warn that the connection is still in use.
    f.dm->close();
    // The former handler is put back before the checks, so that later messages take their usual
    // way again.
    qInstallMessageHandler(previous);
    for (const QString &m : warnings)
        EXPECT_FALSE(m.contains(QLatin1String("still in use"))) << qPrintable(m);
}

} // namespace
