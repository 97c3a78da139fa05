// The review window offscreen over a temporary program folder with a real
// database and generated record files.
#include "core/database/testsupport.h"
#include "review/report/ui/previewwin.h"
#include "review/reviewwindow/reviewtestdata.h"
#include "review/ui/form_review.h"
#include "review/ui/sleeppage.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include "wheel.h"

#include <array>

using namespace tl;
using namespace tl::review;
namespace td = tl::review::testdata;

namespace {

class ReviewWindow : public ::testing::Test
{
protected:
    core::testing::DmFixture f;
    std::unique_ptr<TForm_Review> w;
    db::Database &db() { return f.dm->absDB_main; }
    QString dataDir() const { return f.g.paths.dataDir; }
    void SetUp() override
    {
        ASSERT_EQ(f.dm->DataModuleCreate(), core::TDM::Result::Ready);
        // A settings file without event keys: the analyses run with the
        // shipped thresholds, as after the first start.
        QDir().mkpath(QFileInfo(f.g.paraIniPath()).absolutePath());
        QFile para(f.g.paraIniPath());
        ASSERT_TRUE(para.open(QIODevice::WriteOnly));
        para.write("[parameter]\r\n");
        para.close();
        f.g.texts.str_all = QStringLiteral("All");
        f.g.texts.str_min = QStringLiteral("min");
        f.g.texts.str_hour = QStringLiteral("h");
        td::addPatient(db(), 1, QStringLiteral("C-100"), QStringLiteral("O'Brien"));
        td::addPatient(db(), 2, QStringLiteral("C-200"), QStringLiteral("Miller"));
        // Three records from 22:00 to 06:00 for the first patient.
        td::addRecord(db(), dataDir(), 1, 1, td::makeRecord(td::at(2024, 3, 5, 22), 9600));
        td::addRecord(db(), dataDir(), 1, 2, td::makeRecord(td::at(2024, 3, 6, 0, 40, 8), 9600));
        td::addRecord(db(), dataDir(), 1, 3, td::makeRecord(td::at(2024, 3, 6, 3, 20, 15), 9586));
        td::addRecord(db(), dataDir(), 2, 1, td::makeRecord(td::at(2024, 3, 7, 22), 600));
        w = std::make_unique<TForm_Review>(f.g, *f.dm, f.messages);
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
    QString label(const char *name) { return child<QLabel>(name)->text(); }
    // Draw, then the whole trend ("All"): the read-outs SE, ODI and PE.
    std::array<QString, 3> drawAll()
    {
        child<QPushButton>("SBtn_Spo2ADraw")->click();
        auto *box = child<QComboBox>("Cbox_Time");
        const int all = box->findText(QStringLiteral("All"));
        box->setCurrentIndex(all);
        emit box->activated(all);
        return {label("lblSeCnt"), label("lblODIVal"), label("lblPeCnt")};
    }
    void selectPatient(int row) { child<QTableView>("DBGrid1")->selectRow(row); }
};

TEST_F(ReviewWindow, SearchAsYouTypeAndListAgain)
{
    EXPECT_EQ(w->patientCount(), 2);
    auto *edit = child<QLineEdit>("Edit_value");
    QTest::keyClicks(edit, QStringLiteral("o'b"));
    EXPECT_EQ(w->patientCount(), 1);
    child<QComboBox>("CBox_qry")->setCurrentIndex(1); // CaseID: the search runs again
    EXPECT_EQ(w->patientCount(), 0);
    edit->setText(QStringLiteral("c-2"));
    EXPECT_EQ(w->patientCount(), 1);
    w->SBtn_ListClick();
    EXPECT_EQ(w->patientCount(), 2);
    EXPECT_TRUE(edit->text().isEmpty());
    EXPECT_EQ(f.messages.count(), 0);
}

TEST_F(ReviewWindow, PageOneLoadsOncePerPatientAndAfterARecount)
{
    pages()->setCurrentIndex(1);
    EXPECT_EQ(w->recordListLoads(), 1);
    EXPECT_EQ(w->recordListCount(), 3);
    EXPECT_EQ(w->loadedCureNo(), 3); // the last record is shown
    pages()->setCurrentIndex(0);
    pages()->setCurrentIndex(1);
    EXPECT_EQ(w->recordListLoads(), 1);

    pages()->setCurrentIndex(0);
    f.messages.answers.enqueue(platform::IMessages::Answer::No); // recount this patient
    w->SBtn_refreshClick();
    pages()->setCurrentIndex(1);
    EXPECT_EQ(w->recordListLoads(), 2);

    selectPatient(1); // another patient: page 0 first
    EXPECT_EQ(pages()->currentIndex(), 0);
    pages()->setCurrentIndex(1);
    EXPECT_EQ(w->recordListLoads(), 3);
    EXPECT_EQ(w->recordListCount(), 1);
}

TEST_F(ReviewWindow, DrawShowsTwelveHoursWithTheCursorOnTheLastRecord)
{
    pages()->setCurrentIndex(1);
    child<QPushButton>("SBtn_Spo2ADraw")->click();
    EXPECT_EQ(w->trend().window().window, 12 * 3600'000LL);
    EXPECT_EQ(w->trend().cursorTime(), toMs(td::at(2024, 3, 6, 3, 20, 15)));
    EXPECT_EQ(w->loadedCureNo(), 3);
    EXPECT_EQ(w->series().ss_spo2.count(), 9600 + 9600 + 9586 + 1); // one break
    auto *box = child<QComboBox>("Cbox_Time");
    box->setCurrentIndex(4); // 1 h
    QTest::mouseClick(child<QPushButton>("BitBtn_prAZoomOut"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>("BitBtn_prAZoomIn"), Qt::LeftButton);
    EXPECT_EQ(w->trend().maximum(), 140);
    EXPECT_EQ(f.messages.count(), 0);

    // A drag from the first record into the second moves the grid row; the
    // release loads that record without moving the trend.
    auto *grid = child<QTableView>("DBGrid2");
    box->setCurrentIndex(15);                                                   // all
    QTest::mouseClick(child<QPushButton>("BitBtn_prAZoomOut"), Qt::LeftButton); // nothing beyond the last item
    QTest::mouseClick(child<QPushButton>("BitBtn_prAZoomIn"), Qt::LeftButton);  // 48 h
    auto *chart = w->trendGroup().charts().first();
    const int pos = w->trend().position();
    const int x1 = chart->columnOf(td::at(2024, 3, 5, 23));
    const int x2 = chart->columnOf(td::at(2024, 3, 6, 1));
    grid->clearFocus();
    emit chart->chartMousePressed(Qt::LeftButton, x1);
    EXPECT_EQ(grid->currentIndex().row(), 0);
    emit chart->chartMouseMoved(Qt::LeftButton, x2);
    EXPECT_EQ(grid->currentIndex().row(), 1);
    emit chart->chartMouseReleased(Qt::LeftButton, x2);
    EXPECT_EQ(w->loadedCureNo(), 2);
    EXPECT_EQ(w->trend().position(), pos);
    EXPECT_TRUE(w->split().downVisible); // a trend click gives the trend 0.6
}

// Each wheel notch over the record grid moves one record and loads it, from
// wherever the focus was; over the patient grid it moves one patient.
TEST_F(ReviewWindow, TheWheelMovesOneRecordAndLoadsIt)
{
    using tl::testing::WheelTurn;
    pages()->setCurrentIndex(1);
    ASSERT_EQ(w->loadedCureNo(), 3);
    auto *grid = child<QTableView>("DBGrid2");
    child<QPushButton>("SBtn_Spo2ADraw")->setFocus();
    tl::testing::turnWheel(grid->viewport(), WheelTurn::AwayFromUser);
    EXPECT_TRUE(grid->hasFocus());
    EXPECT_EQ(w->loadedCureNo(), 2);
    tl::testing::turnWheel(grid->viewport(), WheelTurn::AwayFromUser);
    tl::testing::turnWheel(grid->viewport(), WheelTurn::AwayFromUser); // already the first
    EXPECT_EQ(w->loadedCureNo(), 1);
    tl::testing::turnWheel(grid->viewport(), WheelTurn::TowardsUser);
    EXPECT_EQ(w->loadedCureNo(), 2);

    pages()->setCurrentIndex(0);
    auto *patients = child<QTableView>("DBGrid1");
    tl::testing::turnWheel(patients->viewport(), WheelTurn::TowardsUser);
    EXPECT_TRUE(child<QStatusBar>("StBar_info")->currentMessage().contains(QStringLiteral("C-200")));
    EXPECT_EQ(f.messages.count(), 0);
}

TEST_F(ReviewWindow, DeleteOneRecordWithItsFile)
{
    pages()->setCurrentIndex(1);
    const QString file = dataDir() + QStringLiteral("/1/R1_3.dat");
    ASSERT_TRUE(QFile::exists(file));
    f.messages.answers.enqueue(platform::IMessages::Answer::No);
    w->SBtn_delSpo2Click();
    EXPECT_TRUE(QFile::exists(file));
    w->SBtn_delSpo2Click(); // Yes
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(w->recordListCount(), 2);
    EXPECT_EQ(w->loadedCureNo(), 2); // the new last row
    EXPECT_EQ(db().scalar(QStringLiteral("select Spo2List from InfoAll_Table where IndexNo=1")).toInt(), 2);
}

TEST_F(ReviewWindow, KeyboardAlone)
{
    auto *edit = child<QLineEdit>("Edit_value");
    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral("mil"));
    EXPECT_EQ(w->patientCount(), 1) << edit->text().toStdString();
    QTest::keyClick(edit, Qt::Key_Tab); // on to the search button
    EXPECT_FALSE(edit->hasFocus());
    // Page 1 by keyboard, then the record grid with the arrow keys.
    edit->clear();
    QTest::keyClick(pages(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(pages()->currentIndex(), 1);
    auto *grid = child<QTableView>("DBGrid2");
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Up);
    EXPECT_EQ(w->loadedCureNo(), 2); // each row's record loads in turn
    QTest::keyClick(w.get(), Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(f.messages.count(), 0);
}

// Tab on page 1 goes as the page reads: the record list and its buttons,
// the record chart's bar and chart, the trend's bar with the split button
// and chart, then Draw and the report.
TEST_F(ReviewWindow, TabCrossesPageOneInReadingOrder)
{
    pages()->setCurrentIndex(1);
    child<QPushButton>("SBtn_Spo2ADraw")->click();
    child<QTableView>("DBGrid2")->setFocus();
    QStringList stops{w->focusWidget()->objectName()};
    for (int i = 0; i < 16; ++i) {
        QTest::keyClick(w->focusWidget(), Qt::Key_Tab);
        stops << w->focusWidget()->objectName();
    }
    EXPECT_EQ(stops.join(QLatin1Char(' ')).toStdString(),
              "DBGrid2 SBtn_delSpo2 SBtn_exportSpo2 SBtn_importSpo2 SBtn_Spo2DM SBtn_RestoreSpo2 Cbox_record "
              "BitBtn_PrRZoomIn BitBtn_PrRZoomOut Chart3 Cbox_Time BitBtn_prAZoomIn BitBtn_prAZoomOut SBtn_Down Chart1 "
              "SBtn_Spo2ADraw SBtn_Spo2APrt");
}

TEST_F(ReviewWindow, UpDownSplitShowsOneButton)
{
    pages()->setCurrentIndex(1);
    auto *up = child<QPushButton>("SBtn_Up");
    auto *down = child<QPushButton>("SBtn_Down");
    EXPECT_TRUE(down->isVisible() && !up->isVisible());
    down->click();
    EXPECT_TRUE(up->isVisible() && !down->isVisible());
    EXPECT_DOUBLE_EQ(w->split().ratio, 0.4);
    auto *trend = w->findChild<QWidget *>(QStringLiteral("Panel_trend"));
    const int page = w->findChild<QWidget *>(QStringLiteral("Tab_Spo2Rec"))->height();
    EXPECT_EQ(trend->height(), trendPanelHeight(page, 0.4));
}

TEST_F(ReviewWindow, PagesSwitchAndChartCursorsMoveByKeyboardFromAnyControl)
{
    auto *patients = child<QTableView>("DBGrid1");
    patients->setFocus();
    // The shown pages of this patient: 0, 1 and the sleep page.
    const int sleep = pages()->indexOf(w->sleepPage());
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int page;
    } steps[] = {
        {Qt::Key_Tab, Qt::ControlModifier, 1},
        {Qt::Key_PageDown, Qt::ControlModifier, sleep},
        {Qt::Key_PageDown, Qt::ControlModifier, 0}, // round the end
        {Qt::Key_PageUp, Qt::ControlModifier, sleep},
        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 1},
        {Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier, 0},
        {Qt::Key_Tab, Qt::ControlModifier, 1},
    };
    for (const Step &s : steps) {
        QWidget *focus = QApplication::focusWidget() ? QApplication::focusWidget() : w.get();
        QTest::keyClick(focus, s.key, s.modifiers);
        EXPECT_EQ(pages()->currentIndex(), s.page) << s.key << " from " << focus->objectName().toStdString();
    }

    // The trend: Draw, then the cursor by the arrow keys, Home/End, PgUp/PgDn.
    child<QPushButton>("SBtn_Spo2ADraw")->click();
    auto *trend = w->trendGroup().charts().first();
    auto *time = child<QLabel>("lblDateSpo2Val");
    trend->setFocus();
    ASSERT_TRUE(trend->hasFocus());
    QTest::keyClick(trend, Qt::Key_Home);
    EXPECT_EQ(w->trendGroup().cursorX(), trend->plotLeft());
    QTest::keyClick(trend, Qt::Key_End);
    EXPECT_EQ(w->trendGroup().cursorX(), trend->plotRight());
    // One column on and back inside the first night: the read-out follows.
    const int x = trend->columnOf(td::at(2024, 3, 6, 1));
    w->trendGroup().setCursorX(x);
    QTest::keyClick(trend, Qt::Key_Right);
    EXPECT_EQ(w->trendGroup().cursorX(), x + 1);
    const QString right = time->text();
    QTest::keyClick(trend, Qt::Key_Left);
    EXPECT_EQ(w->trendGroup().cursorX(), x);
    EXPECT_NE(time->text(), right);
    child<QComboBox>("Cbox_Time")->setCurrentIndex(4); // 1 h
    QTest::mouseClick(child<QPushButton>("BitBtn_prAZoomOut"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>("BitBtn_prAZoomIn"), Qt::LeftButton);
    trend->setFocus();
    const int at = w->trend().position();
    ASSERT_GT(at, 1);
    QTest::keyClick(trend, Qt::Key_PageUp);
    QTest::keyClick(trend, Qt::Key_PageUp);
    EXPECT_EQ(w->trend().position(), at - 2);
    QTest::keyClick(trend, Qt::Key_PageDown);
    EXPECT_EQ(w->trend().position(), at - 1);
    EXPECT_TRUE(trend->hasFocus()); // the keys leave the focus where it is

    // The one-record chart the same way.
    auto *record = w->recordGroup().charts().first();
    record->setFocus();
    QTest::keyClick(record, Qt::Key_Home);
    const QString start = child<QLabel>("lbl_trendTimeValue")->text();
    for (int i = 0; i < 10; ++i)
        QTest::keyClick(record, Qt::Key_Right);
    EXPECT_EQ(w->recordGroup().cursorX(), record->plotLeft() + 10);
    EXPECT_NE(child<QLabel>("lbl_trendTimeValue")->text(), start);
    EXPECT_EQ(f.messages.count(), 0);
}

TEST_F(ReviewWindow, PatientGridKeepsItsColumnOrderAndShowsTheSortArrow)
{
    auto *grid = child<QTableView>("DBGrid1");
    QHeaderView *header = grid->horizontalHeader();
    auto shown = [&] {
        QStringList fields;
        for (int v = 0; v < header->count(); ++v) {
            const int c = header->logicalIndex(v);
            if (!grid->isColumnHidden(c))
                fields << qobject_cast<QSqlQueryModel *>(grid->model())->record().fieldName(c);
        }
        return fields;
    };
    const QStringList listed = shown();
    EXPECT_EQ(listed,
              (QStringList{"CaseID", "Name", "SexName", "Birthday", "Height", "Weight", "Telephone", "Address"}));
    QTest::keyClicks(child<QLineEdit>("Edit_value"), QStringLiteral("m"));
    EXPECT_EQ(shown(), listed);
    EXPECT_FALSE(header->isSortIndicatorShown());
    emit header->sectionClicked(header->logicalIndex(1));
    EXPECT_TRUE(header->isSortIndicatorShown());
    EXPECT_EQ(header->sortIndicatorSection(), header->logicalIndex(1));
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    emit header->sectionClicked(header->logicalIndex(1));
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_EQ(shown(), listed);
}

// The trend is drawn in start order whatever the record grid shows: after
// two title clicks sort the grid by start, latest first, Draw reads the same
// points and the analysis of the whole night the same SE, ODI and PE, with
// the shipped thresholds (a dip of 10 points every 600 s: 48 in 8 h).
TEST_F(ReviewWindow, TrendKeepsStartOrderWhateverTheGridShows)
{
    pages()->setCurrentIndex(1);
    const std::array<QString, 3> inStartOrder = drawAll();
    EXPECT_EQ(inStartOrder, (std::array<QString, 3>{"48", "6.00", inStartOrder[2]}));
    std::vector<std::pair<MsTime, double>> points;
    const SampleSeries &spo2 = w->series().ss_spo2;
    for (int i = 0; i < spo2.count(); ++i)
        points.emplace_back(spo2.ms(i), spo2.isNull(i) ? -1 : spo2.y(i));

    auto *grid = child<QTableView>("DBGrid2");
    const int startColumn = 2;
    emit grid->horizontalHeader()->sectionClicked(startColumn);
    emit grid->horizontalHeader()->sectionClicked(startColumn);
    grid->selectRow(0);
    ASSERT_EQ(grid->model()->index(0, 1).data().toInt(), 3); // the latest record on top

    EXPECT_EQ(drawAll(), inStartOrder);
    ASSERT_EQ(spo2.count(), int(points.size()));
    for (int i = 0; i < spo2.count(); ++i)
        ASSERT_EQ(std::make_pair(spo2.ms(i), spo2.isNull(i) ? -1 : spo2.y(i)), points[size_t(i)]) << i;
    EXPECT_EQ(w->loadedCureNo(), 3); // the latest record, wherever its row is
    EXPECT_FALSE(child<QLabel>("lblOverlap")->isVisible());
    EXPECT_EQ(f.messages.count(), 0);
}

// A record that starts before the previous one ends (two devices on one
// night) is drawn from the previous one's end, so the trend's times never go
// back, and a line under the trend names both.
TEST_F(ReviewWindow, OverlappingRecordsAreNamedAndDrawnFromThePreviousEnd)
{
    td::addRecord(db(), dataDir(), 1, 4, td::makeRecord(td::at(2024, 3, 6, 5, 0, 0), 7200));
    pages()->setCurrentIndex(1);
    drawAll();
    const SampleSeries &spo2 = w->series().ss_spo2;
    for (int i = 1; i < spo2.count(); ++i)
        ASSERT_LT(spo2.ms(i - 1), spo2.ms(i)) << i;
    EXPECT_EQ(spo2.ms(spo2.count() - 1), toMs(td::at(2024, 3, 6, 7)) - 1000);
    auto *line = child<QLabel>("lblOverlap");
    EXPECT_TRUE(line->isVisible());
    EXPECT_TRUE(line->text().contains(QStringLiteral("03:20:15"))) << line->text().toStdString();
    EXPECT_TRUE(line->text().contains(QStringLiteral("05:00:00"))) << line->text().toStdString();
}

// A report preview belongs to its patient: choosing another patient or
// closing the review closes it, so nothing of the first stays printable.
TEST_F(ReviewWindow, PreviewClosesWithItsPatientAndWithTheWindow)
{
    const report::ReportPages pages{report::ReportPage{QSizeF(210, 297), {}}};
    w->showReport(pages);
    ASSERT_NE(w->preview(), nullptr);
    selectPatient(1);
    EXPECT_EQ(w->preview(), nullptr);
    w->showReport(pages);
    ASSERT_NE(w->preview(), nullptr);
    w->close();
    EXPECT_EQ(w->preview(), nullptr);
}

} // namespace
