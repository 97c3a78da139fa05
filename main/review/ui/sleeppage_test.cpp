// The sleep page of the review window offscreen over a temporary program
// folder with a real database and generated sleep files.
#include "charts/ui/chartview.h"
#include "core/database/testsupport.h"
#include "review/reviewwindow/reviewtestdata.h"
#include "review/reviewwindow/reviewtexts.h"
#include "review/sleepview/sleepfiles_test.h"
#include "review/ui/form_review.h"
#include "review/ui/sleepchartpanel.h"
#include "review/ui/sleeppage.h"
#include "keyboardwalk.h"
#include "shippedlan.h"
#include "tl/datetime.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QHeaderView>
#include <gtest/gtest.h>

using namespace tl;
using namespace tl::review;
namespace td = tl::review::testdata;
namespace sv = tl::sleepview::testing;
using sv::kNight;
using tl::testing::keys;

namespace {

// Each test builds its own database and folder, adds its recordings, then calls open(), since the
// window finds its data through the fixture. The usual path is selectAll() to fill the selection
// list, then draw() to load the charts, after which the tests look at the chart panel, the labels
// by object name, the messages and the database.
class SleepPageTest : public ::testing::Test
{
protected:
    // Declared before the window because members are destroyed in reverse order: the window holds
    // references to the globals, the data module and the messages in here and has to go first.
    core::testing::DmFixture f;
    std::unique_ptr<TForm_Review> w;
    // Owned by the window; null until open() has run and dangling once w is reset.
    SleepPage *page = nullptr;
    db::Database &db() { return f.dm->absDB_main; }
    QString dataDir() const { return f.g.paths.dataDir; }
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so no test works on a database
        // that did not open.
        ASSERT_EQ(f.dm->DataModuleCreate(), core::TDM::Result::Ready);
        sv::useDefaultEventSettings(f.g.para);
        f.g.texts.str_all = QStringLiteral("All");
        f.g.texts.str_min = QStringLiteral("min");
        f.g.texts.str_hour = QStringLiteral("h");
        f.g.texts.fileErr = QStringLiteral("fileErr");
        f.g.texts.stYes = QStringLiteral("Y");
        // The position in this list is the BodyState number stored with a second: 0 is the
        // unstaged one, 1 to 3 are the states the body legend has to name.
        f.g.texts.BodyStateNames = {QStringLiteral("-"), QStringLiteral("restful"), QStringLiteral("restless"),
                                    QStringLiteral("awake")};
        td::addPatient(db(), 1, QStringLiteral("A1"), QStringLiteral("Ann"));
        // The page's count update needs an existing row. It starts at 2 so that the zero read back
        // after a deletion cannot be this starting value.
        db().exec(QStringLiteral("insert into InfoAll_Table(IndexNo,SnoreList) values(1,2)"));
    }
    // Settings, texts and recordings have to be in place before this call. An ASSERT that fails in
    // here leaves only this function, not the test, and page then keeps its old value.
    void open()
    {
        w = std::make_unique<TForm_Review>(f.g, *f.dm, f.messages);
        w->resize(1280, 760);
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        page = w->sleepPage();
        auto *tabs = w->findChild<QTabWidget *>(QStringLiteral("Page_record"));
        // Pages behind the current tab are hidden, so the checks of visibility and keyboard focus
        // need the sleep page in front.
        tabs->setCurrentWidget(page);
    }
    // Finds a widget by its object name and its type. A miss is recorded with the name but still
    // returns null, so renaming a widget in the page breaks the tests that look it up.
    template <typename T> T *child(const char *name)
    {
        T *c = w->findChild<T *>(QLatin1String(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    // Only the first row is set here. Each later click relies on the page having moved on to the
    // next file by itself, so n clicks select n different files.
    void selectAll()
    {
        auto *grid = child<QTableView>("DBGrid_snore");
        grid->selectRow(0);
        for (int i = 0; i < page->fileList().rowCount(); ++i)
            page->SBtn_snuSelectClick();
    }
    // A load has two steps, the reading and the timer's step after it. The second is called
    // directly, so the tests do not depend on the event loop firing the timer in time.
    void draw()
    {
        page->LoadSleepCharts();
        page->Timer_snuChtTimer();
    }
};

TEST_F(SleepPageTest, LoadsTheNightAndStandsOnTheLastFileWithOneHourShown)
{
    // Two hours of a snore recording, then an hour of a pulse-wave one.
    sv::addSleepRecording(db(), dataDir(), 1, 1, kNight, sv::snoreNight(7200));
    // Times are in days, so seconds are divided by 86400. The first file ends at 7200 s and this
    // one starts at 7300 s, which leaves a break of 100 s.
    sv::addSleepRecording(db(), dataDir(), 1, 2, kNight + 7300 / 86400.0, sv::pulseNight(3600));
    open();
    EXPECT_EQ(page->SleepFileCount(), 2);
    selectAll();
    EXPECT_EQ(page->selection().SleepSelCount, 2);
    draw();
    const auto &d = page->series().data;
    // 7200 and 3600 seconds with one gap point make 10801. The gap point keeps the line from being
    // drawn across the break.
    EXPECT_EQ(d.ss_snuSpo2A.count(), 7200 + 1 + 3600); // one gap point between the files
    ASSERT_GT(d.ss_respA.count(), 0);                  // the pulse-wave file adds no respiration
    // only the break at its start
    EXPECT_TRUE(d.ss_respA.isNull(d.ss_respA.count() - 1));
    // The point before that final break is the last real respiration value and has to lie within
    // the first file's 7200 s.
    EXPECT_LT(d.ss_respA.ms(d.ss_respA.count() - 2), toMs(kNight + 7200 / 86400.0));
    SleepChartPanel &charts = page->chartPanel();
    EXPECT_EQ(charts.widthList()->currentIndex(), 5);
    // Widths and steps are in milliseconds: one hour, moved by ten minutes, a sixth of the width.
    EXPECT_EQ(charts.window().width, 3'600'000);
    EXPECT_EQ(charts.window().step, 600'000);
    EXPECT_EQ(charts.busyTag(), charts::TagIdle);
    EXPECT_TRUE(charts.ready());
    // The cursor stands on the start of the last selected file, inside the
    // window counted from the selection start.
    const MsTime second = toMs(kNight + 7300 / 86400.0);
    EXPECT_EQ(charts.keptTime(), second);
    EXPECT_LE(charts.windowStart(), second);
    EXPECT_LT(second, charts.windowEnd());
    // The window moves in whole steps from the selection start, not from the cursor. With the
    // cursor at 7300 s, a start from 4200 s to 7200 s in steps of 600 s would hold it.
    EXPECT_EQ((charts.windowStart() - toMs(kNight)) % 600'000, 0);
    EXPECT_TRUE(child<QPushButton>("SBtn_snorePrt")->isEnabled());
    EXPECT_TRUE(child<QPushButton>("Sbtn_snuRefresh")->isVisibleTo(w.get()));
    // The time axis ticks on round times, whatever minute the window starts;
    // flow and snore show no raw converter counts; the body chart has its legend.
    const charts::ChartAxis &time = child<charts::ChartView>("Chart_snuPrA")->chart().bottomAxis();
    // The tick step is in days; times 86400 it is in seconds. It is compared with its rounded
    // value because the division leaves a small remainder.
    const double step = time.tickStep() * 86400.0;
    EXPECT_NEAR(step, std::round(step), 1e-6);
    EXPECT_EQ(std::fmod(std::round(step), 60.0), 0.0) << step; // whole minutes over an hour
    const QDateTime tick = tl::toQDateTime(time.firstTick(time.tickStep()));
    EXPECT_EQ(tick.time().second(), 0);
    // The minute has to be a multiple of the step: a step of 600 s gives 10, so ticks may fall on
    // minute 0, 10, 20 and so on.
    EXPECT_EQ(tick.time().minute() % int(std::round(step) / 60), 0) << tick.toString().toStdString();
    for (const char *raw : {"Chart_respA", "Chart_snoreA"})
        EXPECT_FALSE(child<charts::ChartView>(raw)->chart().leftAxis().labelsVisible()) << raw;
    for (size_t state = 1; state < 4; ++state)
        EXPECT_TRUE(child<QLabel>("lblBodyLegend")->text().contains(f.g.texts.BodyStateNames[state])) << state;

    // All: one position, the scroll bar and the edit off.
    charts.widthList()->setCurrentIndex(16);
    // The maximum is the last position counted from zero, so 0 means a single position, which the
    // label shows as 1/1.
    EXPECT_EQ(charts.window().maximum, 0);
    EXPECT_FALSE(charts.scrollBar()->isEnabled());
    EXPECT_FALSE(charts.positionEdit()->isEnabled());
    EXPECT_EQ(child<QLabel>("lblSnuPos")->text(), QStringLiteral("1/1"));
    // Ten minutes: the typed position goes to its window; too large is the last.
    charts.widthList()->setCurrentIndex(2);
    QTest::keyClicks(charts.positionEdit(), QStringLiteral("4x"));
    // The edit counts from one and position() from zero, so a typed 4 is position 3; the letter is
    // dropped.
    EXPECT_EQ(charts.position(), 3);
    EXPECT_EQ(charts.positionEdit()->text(), QStringLiteral("4"));
    // Set as text, without key presses, so the limit has to hold for any change of the edit, not
    // just for typing.
    charts.positionEdit()->setText(QStringLiteral("999"));
    EXPECT_EQ(charts.position(), charts.window().maximum);
}

TEST_F(SleepPageTest, SelectingKeepsTheKeyboardOnTheButton)
{
    sv::addSleepRecording(db(), dataDir(), 1, 1, kNight, sv::snoreNight(60));
    // A tenth of a day is 8640 s, far behind the end of the first 60 s, so the two files do not
    // overlap.
    sv::addSleepRecording(db(), dataDir(), 1, 2, kNight + 0.1, sv::snoreNight(60));
    open();
    // Qt reports a focus widget only for the active window.
    w->activateWindow();
    auto *grid = child<QTableView>("DBGrid_snore");
    grid->setFocus();
    // Up moves from the last file to the first, so that two presses of the button can take both.
    QTest::keyClick(grid, Qt::Key_Up);
    auto *select = child<QPushButton>("SBtn_snuSelect");
    select->setFocus();
    QTest::keyClick(select, Qt::Key_Space);
    // The next Space is sent straight to the button, wherever the focus is, so this line is what
    // proves that the focus stayed.
    EXPECT_EQ(QApplication::focusWidget(), select);
    QTest::keyClick(select, Qt::Key_Space);
    EXPECT_EQ(page->selection().SleepSelCount, 2);
}

TEST_F(SleepPageTest, ShowingATimeBeforeTheFirstStagedSecondCountsFromTheSelectionStart)
{
    // Seconds 0 to 699 have no body state. Positions counted from the first staged second would be
    // off by 700 s.
    auto seconds = sv::snoreNight(7200);
    for (int k = 0; k < 700; ++k)
        seconds[size_t(k)].BodyState = 0; // staged only from the 700th second
    sv::addSleepRecording(db(), dataDir(), 1, 1, kNight, seconds);
    open();
    selectAll();
    draw();
    SleepChartPanel &charts = page->chartPanel();
    // The times jump forward and back, and both 650 and 10 lie before the first staged second.
    for (int s : {7000, 650, 4000, 10}) {
        const MsTime t = toMs(kNight) + s * 1000;
        page->ShowSleepAt(fromMs(t));
        EXPECT_LE(charts.windowStart(), t) << s;
        // The window is half open: its start belongs to it, its end does not.
        EXPECT_LT(t, charts.windowEnd()) << s;
        // The time passes through a TDateTime in days and has to come back as the same
        // millisecond.
        EXPECT_EQ(charts.keptTime(), t);
    }
}

TEST_F(SleepPageTest, KeyboardOnlyFromTheListToATypedPosition)
{
    // Two days before the others and left unselected: one Up from the last row reaches the second
    // file, and two presses of Space take the second and the third.
    sv::addSleepRecording(db(), dataDir(), 1, 1, kNight - 2.0, sv::pulseNight(600));
    sv::addSleepRecording(db(), dataDir(), 1, 2, kNight, sv::snoreNight(3600));
    sv::addSleepRecording(db(), dataDir(), 1, 3, kNight + 3700 / 86400.0, sv::pulseNight(1800));
    open();
    QApplication::setActiveWindow(w.get());
    auto *grid = child<QTableView>("DBGrid_snore");
    grid->setFocus();
    keys({Qt::Key_Up, Qt::Key_Tab});
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("SBtn_snuSelect"));
    keys({Qt::Key_Space, Qt::Key_Space});
    EXPECT_EQ(page->selection().SleepSelCount, 2);
    keys({Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Tab});
    // Fatal, because the Space that follows would press whichever button has the focus.
    ASSERT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("SBtn_snuDraw"));
    keys({Qt::Key_Space});
    page->Timer_snuChtTimer();
    keys({Qt::Key_Tab});
    ASSERT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("CBox_snore"));
    // Three steps up from the one-hour entry, index 5, lead to index 2.
    keys({Qt::Key_Up, Qt::Key_Up, Qt::Key_Up}); // ten minutes
    SleepChartPanel &charts = page->chartPanel();
    EXPECT_EQ(charts.window().width, 600'000);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("CBox_snore"));
    keys({Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Tab});
    ASSERT_EQ(QApplication::focusWidget(), charts.positionEdit());
    // A German decimal comma, a long word and Chinese: only the digits stay.
    for (QChar c : QString::fromUtf8("3,5 Überschreitungsmöglichkeiten 四")) {
        // Each character goes out as its own key event with its text, so characters that no key of
        // the test keyboard produces reach the edit as well. Only 3 and 5 are digits, which makes
        // 35, or position 34.
        QKeyEvent press(QEvent::KeyPress, c.isDigit() ? Qt::Key_0 + c.digitValue() : Qt::Key_unknown, Qt::NoModifier,
                        QString(c));
        QApplication::sendEvent(charts.positionEdit(), &press);
    }
    EXPECT_EQ(charts.positionEdit()->text(), QStringLiteral("35"));
    EXPECT_EQ(charts.position(), 34);
    EXPECT_LE(charts.windowStart(), charts.keptTime() + 600'000);
    // A picture is saved only when the variable names a folder, which has to exist already; the
    // result of saving is not checked.
    if (const QByteArray folder = qgetenv("TL_SCREENSHOT_DIR"); !folder.isEmpty())
        w->grab().save(QString::fromLocal8Bit(folder) + QStringLiteral("/sleep_keyboard.png"));
}

TEST_F(SleepPageTest, AReportOverExactlyOneDayIsAllowed)
{
    // One record per second for 24 hours, the longest window this test expects a report to accept.
    sv::addSleepRecording(db(), dataDir(), 1, 1, kNight, sv::snoreNight(86'400));
    open();
    selectAll();
    draw();
    page->chartPanel().widthList()->setCurrentIndex(16); // all: exactly one day
    EXPECT_EQ(page->chartPanel().window().width, 86'400'000);
    int reports = 0;
    page->reportRequested = [&](const sleepview::SleepReportValues &, const QImage &) { ++reports; };
    page->SBtn_snorePrtClick();
    EXPECT_EQ(reports, 1);
    // A refusal would show a message, so a count of zero together with one report shows that the
    // limit includes the full day.
    EXPECT_EQ(f.messages.count(), 0);
}

TEST_F(SleepPageTest, ARightClickEndsADragAndLeavesTheCursor)
{
    sv::addSleepRecording(db(), dataDir(), 1, 1, kNight, sv::snoreNight(3600));
    open();
    selectAll();
    draw();
    SleepChartPanel &charts = page->chartPanel();
    auto *body = child<charts::ChartView>("Chart_xyzA");
    const int y = body->height() / 2;
    // Pressed without a release, so the drag is still running when the right button comes.
    QTest::mousePress(body, Qt::LeftButton, {}, QPoint(200, y));
    EXPECT_EQ(charts.busyTag(), charts::TagDragging);
    EXPECT_EQ(charts.cursorX(), 200);
    QTest::mousePress(body, Qt::RightButton, {}, QPoint(300, y));
    EXPECT_EQ(charts.busyTag(), charts::TagIdle);
    EXPECT_EQ(charts.cursorX(), 200);
    // With the drag ended, a later move over the chart must not carry the cursor along.
    QTest::mouseMove(body, QPoint(350, y));
    EXPECT_EQ(charts.cursorX(), 200);
    // A drag reads the values under the cursor.
    QTest::mousePress(body, Qt::LeftButton, {}, QPoint(250, y));
    QTest::mouseRelease(body, Qt::LeftButton, {}, QPoint(250, y));
    EXPECT_EQ(charts.busyTag(), charts::TagIdle);
    EXPECT_NE(child<QLabel>("lblSnuSpo2A")->text(), QStringLiteral("--"));
    // After the release the kept time is the time under the cursor, the one a change of window
    // starts from.
    EXPECT_EQ(charts.keptTime(), charts.cursorTime());
}

TEST_F(SleepPageTest, AFileErrorRestoresTheControlsAndLoadsNothing)
{
    sv::addSleepRecording(db(), dataDir(), 1, 1, kNight, sv::snoreNight(600));
    open();
    selectAll();
    // Removed after the selection, so the list still names the file and the load itself meets the
    // error.
    QFile::remove(dataDir() + QStringLiteral("/1/snu1.dat"));
    // The timer's step is left out on purpose: a failed load has to give the controls back on its
    // own.
    page->LoadSleepCharts();
    EXPECT_TRUE(child<QTabWidget>("Page_record")->isEnabled());
    EXPECT_TRUE(child<QTableView>("DBGrid_snuSel")->isEnabled());
    EXPECT_TRUE(child<QPushButton>("SBtn_snuDraw")->isEnabled());
    EXPECT_EQ(page->chartPanel().busyTag(), charts::TagIdle);
    EXPECT_TRUE(page->chartPanel().chartPanel()->isVisibleTo(w.get()));
    EXPECT_TRUE(page->series().data.ss_snuSpo2A.isEmpty());
    ASSERT_GE(f.messages.count(), 1);
    // Only the start is compared, since the message may go on after the text.
    EXPECT_TRUE(f.messages.last().text.startsWith(QStringLiteral("fileErr")));
    EXPECT_FALSE(child<QPushButton>("SBtn_snorePrt")->isEnabled());
}

TEST_F(SleepPageTest, OverlappingRecordingsAreRefused)
{
    sv::addSleepRecording(db(), dataDir(), 1, 1, kNight, sv::snoreNight(600));
    // Starts 60 s into a recording of 600 s, so the two share 540 s.
    sv::addSleepRecording(db(), dataDir(), 1, 2, kNight + 60 / 86400.0, sv::pulseNight(600));
    open();
    selectAll();
    page->LoadSleepCharts();
    EXPECT_TRUE(page->series().data.ss_bodyA.isEmpty());
    ASSERT_GE(f.messages.count(), 1);
    EXPECT_EQ(f.messages.last().text, reviewText(f.g, QStringLiteral("snuOverlap")));
    EXPECT_TRUE(child<QPushButton>("SBtn_snuDraw")->isEnabled());
}

TEST_F(SleepPageTest, DeletingTheLastFileLeavesACountOfZero)
{
    sv::addSleepRecording(db(), dataDir(), 1, 1, kNight, sv::snoreNight(60));
    open();
    selectAll();
    // Queued before the click, because the deletion asks and takes its answer from this queue.
    f.messages.answers.enqueue(platform::IMessages::Answer::Yes);
    child<QTableView>("DBGrid_snore")->selectRow(0);
    page->SBtn_SnoreDelClick();
    EXPECT_EQ(page->SleepFileCount(), 0);
    EXPECT_FALSE(child<QPushButton>("SBtn_SnoreDel")->isEnabled());
    EXPECT_FALSE(QFile::exists(dataDir() + QStringLiteral("/1/snu1.dat")));
    EXPECT_EQ(db().scalar(QStringLiteral("select SnoreList from InfoAll_Table where IndexNo=1")).toInt(), 0);
    // The file was also in the selection list, and deleting it has to take it out there too.
    EXPECT_EQ(page->selection().SleepSelCount, 0);
}

TEST_F(SleepPageTest, EveryRunEmptiesBothEventTablesAndAReportRunFillsTheReport)
{
    sv::addSleepRecording(db(), dataDir(), 1, 1, kNight, sv::snoreNight(3600));
    open();
    // Rows as an earlier run would leave them, so that an empty table afterwards can only come
    // from the run.
    auto fillTables = [&] {
        db().exec(QStringLiteral("insert into SnuEvent_Table(ItemNo,EType) values(1,'APN')"));
        db().exec(QStringLiteral("insert into SnoreEv_Table(EventNo) values(1)"));
    };
    auto rows = [&](const char *table) {
        return db().scalar(QStringLiteral("select count(*) from ") + QLatin1String(table)).toInt();
    };
    fillTables();
    // Even a run that has nothing to analyse has to clear the old events.
    page->RunSleepViewAnalysis(false); // no selection
    EXPECT_EQ(rows("SnuEvent_Table"), 0);
    EXPECT_EQ(rows("SnoreEv_Table"), 0);

    selectAll();
    draw();
    page->chartPanel().widthList()->setCurrentIndex(16);
    QImage picture;
    page->reportRequested = [&](const sleepview::SleepReportValues &, const QImage &p) { picture = p; };
    page->SBtn_snorePrtClick();
    EXPECT_TRUE(page->Spo2ReportReady());
    // The picture starts as a null image of size 0 by 0, so this also shows that the hook was
    // called.
    EXPECT_EQ(picture.size(), QSize(738, 610));
    EXPECT_EQ(child<QLabel>("lblSnuSeCnt")->text(), QString::number(page->lastRun().spo2.SeEventCount));
    // Without this, a label of 0 and a count of 0 would agree and prove nothing.
    EXPECT_GT(page->lastRun().spo2.SeEventCount, 0);
    EXPECT_TRUE(page->reportValues().Form_apnReport.value(QStringLiteral("lblAH")).startsWith(QStringLiteral("AH = ")));
    // A new window: the results belong to the old one.
    page->chartPanel().widthList()->setCurrentIndex(5);
    EXPECT_TRUE(child<QLabel>("lblSnuSeCnt")->text().isEmpty());
}

// The results across the top of the page keep their whole text, clear of
// each other and of the buttons, in a 1,280-pixel window in the languages
// with the longest words; the two grids show their whole titles.
TEST_F(SleepPageTest, ResultsFitAt1280PixelsInEnglishGermanFrenchAndPortuguese)
{
    // The real language files, since the test is about the length of the real words. Folder and
    // language have to be set before open() builds the window.
    f.g.paths.lanDir = tl::testing::shippedLanDir();
    for (int language : {2, 6, 7, 5}) {
        SCOPED_TRACE(language);
        f.g.LanguageIndex = language;
        open();
        w->resize(1280, 800);
        auto *panel = child<QWidget>("Panel_snuRes");
        // The widest values a night gives.
        const std::pair<const char *, const char *> values[] = {
            {"lblSnuSeCnt", "9999"}, {"lblSnuOdiVal", "999.9"}, {"lblSnuPeCnt", "9999"}, {"lblSnEvCnt", "99999"},
            {"lblSnoreIV", "999.9"}, {"lblHypEvCnt", "9999"},   {"lblHypIV", "999.9"},   {"lblApnEvCnt", "9999"},
            {"lblApnIV", "999.9"},   {"lblAHIv", "999.9"},      {"lblLrr", "99"},        {"lblHrr", "99"},
            {"lblMrr", "99"}};
        for (const auto &[name, text] : values)
            child<QLabel>(name)->setText(QLatin1String(text));
        // Layout changes travel as posted events and one can cause another, so a few rounds let
        // the sizes settle.
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        // A layout that needs more room makes the window wider than asked, and the checks below
        // would then pass at the wrong width.
        ASSERT_LE(w->width(), 1280);
        QList<QWidget *> shown;
        for (QWidget *c : panel->findChildren<QWidget *>())
            if (c->isVisibleTo(panel)
                && (qobject_cast<QPushButton *>(c) || !qobject_cast<QLabel *>(c)->text().isEmpty()))
                shown.append(c);
        // The thirteen values set above and at least four more captions or buttons; a smaller
        // number would mean that the checks below look at too little.
        ASSERT_GE(shown.size(), 13 + 4);
        // Each of the six value charts says what it shows.
        for (const char *chart :
             {"Chart_xyzA", "Chart_respA", "Chart_snoreA", "Chart_rrA", "Chart_snuSpo2A", "Chart_snuPrA"}) {
            const QString title = child<charts::ChartView>(chart)->chart().leftAxis().title();
            EXPECT_FALSE(title.isEmpty()) << chart;
            EXPECT_FALSE(title.endsWith(QLatin1Char(':'))) << chart;
        }
        for (const char *grid : {"DBGrid_snore", "DBGrid_snuSel"}) {
            QHeaderView *header = child<QTableView>(grid)->horizontalHeader();
            for (int i = 0; i < header->count(); ++i) {
                if (!header->isSectionHidden(i)) {
                    EXPECT_GE(header->sectionSize(i), header->sectionSizeHint(i)) << grid << ' ' << i;
                }
            }
        }
        for (QWidget *c : shown) {
            const QString name = c->objectName() + QLatin1Char(' ')
                                 + (qobject_cast<QLabel *>(c) ? qobject_cast<QLabel *>(c)->text() : QString());
            // A widget narrower than its size hint would cut its text.
            EXPECT_GE(c->width(), c->sizeHint().width()) << name.toStdString();
            // A geometry is in the coordinates of the parent, so comparing it with the panel's
            // rectangle holds for direct children of the panel.
            EXPECT_TRUE(panel->rect().contains(c->geometry())) << name.toStdString();
            for (QWidget *other : shown)
                if (other != c) {
                    EXPECT_FALSE(c->geometry().intersects(other->geometry()))
                        << name.toStdString() << " / " << other->objectName().toStdString();
                }
        }
        // Closes this language's window before the next is built; otherwise open() would create
        // the new one while the old one still lives on the same globals.
        w.reset();
    }
}

} // namespace
