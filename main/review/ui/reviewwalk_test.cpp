// A clinician's walk through the review window in one language, with the
// keyboard (Tab, Space, Enter, Esc, Ctrl+Tab) and a few mouse clicks: a
// patient, page 1, draw, zoom, the trend cursor, the record chart, the trend's
// report and its preview, the spot-check report, the sleep page. At every
// stop no caption, button or grid title is narrower than its text. With
// TL_SCREENSHOT_DIR set, a picture of each stop.
#include "core/database/testsupport.h"
#include "review/report/ui/previewwin.h"
#include "review/reviewwindow/reviewtestdata.h"
#include "review/sleepview/sleepfiles_test.h"
#include "review/ui/dotpage.h"
#include "review/ui/form_review.h"
#include "review/ui/sleeppage.h"
#include "screenpictures.h"
#include "windowchecks.h"
#include "tl/platform/fakedesktop.h"
#include "keyboardwalk.h"
#include "shippedlan.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

using namespace tl;
using namespace tl::review;
namespace td = tl::review::testdata;

using tl::testing::activate;
using tl::testing::focus;
using tl::testing::inModal;
using tl::testing::key;
using tl::testing::picture;
using tl::testing::tabTo;

namespace {

using tl::testing::cutTexts;

struct Language {
    int index;
    const char *name;
};

void PrintTo(const Language &l, std::ostream *os) { *os << l.name; }

class ReviewWalk : public ::testing::TestWithParam<Language>
{
protected:
    core::testing::DmFixture f{QSize(1280, 800)};
    platform::FakePrinters printers;
    platform::FakeFileDialogs files;
    std::unique_ptr<TForm_Review> w;

    void SetUp() override
    {
        tl::testing::setUpLanguage(f.g, f.dir.path(), tl::testing::shippedLanDir(), GetParam().index);
        ASSERT_EQ(f.dm->DataModuleCreate(), core::TDM::Result::Ready);
        db::Database &db = f.dm->absDB_main;
        td::addMonthOfNights(db, f.g.paths.dataDir);
        // Two nights of the sleep screener for the sleep page's list.
        const TDateTime night = td::at(2024, 3, 2, 22);
        sleepview::testing::addSleepRecording(db, f.g.paths.dataDir, 1, 1, night, sleepview::testing::snoreNight(60));
        sleepview::testing::addSleepRecording(db, f.g.paths.dataDir, 1, 2, night + 1.0,
                                              sleepview::testing::pulseNight(60));
        for (int i = 0; i < 60; ++i)
            td::addSpot(db, 1, i + 1, td::at(2024, 3, 1, 8) + i * 0.15, 88 + (i * 7) % 12, 58 + (i * 13) % 40);
        printers.printers = {QStringLiteral("Ward")};
        printers.defaultPrinter = QStringLiteral("Ward");
        w = std::make_unique<TForm_Review>(f.g, *f.dm, f.messages);
        w->setDesktop(&files, &printers);
        w->resize(1272, 701);
        w->show();
        ASSERT_TRUE(activate(w.get()));
    }
    template <typename T> T *child(const char *name) const
    {
        T *c = w->findChild<T *>(QLatin1String(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    QString text(const char *label) const { return child<QLabel>(label)->text(); }
    // One stop of the walk: nothing cut, and a picture when asked for.
    void stop(QWidget *window, const char *name)
    {
        EXPECT_EQ(cutTexts(window).join(QStringLiteral(" | ")).toStdString(), "") << name;
        picture(window, QStringLiteral("walk_%1_%2").arg(QLatin1String(GetParam().name), QLatin1String(name)));
    }
};

} // namespace

TEST_P(ReviewWalk, PatientTrendReportSpotAndSleepByKeysAndMouse)
{
    auto *pages = child<QTabWidget>("Page_record");
    stop(w.get(), "patients");

    // The first patient, then page 1 and the trend drawn by keys.
    ASSERT_TRUE(tabTo("DBGrid1"));
    key(Qt::Key_Home);
    key(Qt::Key_Tab, Qt::ControlModifier);
    ASSERT_EQ(pages->currentIndex(), 1);
    ASSERT_TRUE(tabTo("SBtn_Spo2ADraw"));
    key(Qt::Key_Space);
    EXPECT_FALSE(text("lblSeCnt").isEmpty());
    EXPECT_FALSE(text("lblODIVal").isEmpty());
    stop(w.get(), "records");

    // Zoom in by its button, then the cursor by the arrow keys.
    auto *window = child<QComboBox>("Cbox_Time");
    const int before = window->currentIndex();
    ASSERT_TRUE(tabTo("BitBtn_prAZoomIn"));
    key(Qt::Key_Space);
    EXPECT_EQ(window->currentIndex(), before - 1);
    ASSERT_TRUE(tabTo("Chart1"));
    key(Qt::Key_Home);
    const QString first = text("lblDateSpo2Val");
    for (int i = 0; i < 15; ++i)
        key(Qt::Key_Right);
    EXPECT_NE(text("lblDateSpo2Val"), first);

    // The mouse: a record chosen in the grid, a click on its chart.
    auto *records = child<QTableView>("DBGrid2");
    const QModelIndex row = records->model()->index(2, RecordListModel::ColCureNo);
    records->scrollTo(row);
    QTest::mouseClick(records->viewport(), Qt::LeftButton, {}, records->visualRect(row).center());
    EXPECT_EQ(w->loadedCureNo(), row.data().toInt());
    auto *chart = child<QWidget>("Chart3");
    const QString readBefore = text("lbl_trendTimeValue");
    QTest::mouseClick(chart, Qt::LeftButton, {}, QPoint(chart->width() / 2, chart->height() / 2));
    EXPECT_NE(text("lbl_trendTimeValue"), readBefore);
    stop(w.get(), "record_chart");

    // The trend's report: the chooser, Enter for the preview, Esc twice.
    ASSERT_TRUE(tabTo("SBtn_Spo2APrt"));
    inModal(Qt::Key_Space, [&](QDialog &chooser) {
        stop(&chooser, "chooser");
        inModal(Qt::Key_Return, [&](QDialog &preview) {
            auto *win = qobject_cast<report::PreviewWin *>(&preview);
            ASSERT_NE(win, nullptr);
            EXPECT_FALSE(win->pages().isEmpty());
            EXPECT_FALSE(win->fileName().isEmpty());
            preview.resize(1200, 860);
            stop(&preview, "report_preview");
            key(Qt::Key_Escape);
        });
        key(Qt::Key_Escape);
    });

    // The spot checks: page 2 by Ctrl+Tab, its report in the preview.
    key(Qt::Key_Tab, Qt::ControlModifier);
    ASSERT_EQ(pages->currentWidget(), w->spotPage());
    stop(w.get(), "spot");
    ASSERT_TRUE(tabTo("sbtn_prtSpo2Dot"));
    key(Qt::Key_Space);
    ASSERT_NE(w->preview(), nullptr);
    EXPECT_TRUE(w->preview()->fileName().startsWith(QLatin1String("C-1000_")))
        << w->preview()->fileName().toStdString();
    stop(w->preview(), "spot_preview");
    w->preview()->close();
    ASSERT_TRUE(activate(w.get()));

    // The sleep page, then Esc closes the window.
    pages->setCurrentWidget(w->sleepPage());
    stop(w.get(), "sleep");
    EXPECT_EQ(child<QTableView>("DBGrid_snore")->model()->rowCount(), 2);
    EXPECT_EQ(tl::testing::cutCells(w->sleepPage()).join(QStringLiteral(" | ")).toStdString(), "");
    pages->setCurrentIndex(0);
    ASSERT_TRUE(tabTo("DBGrid1"));
    key(Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible());
    for (const auto &box : f.messages.shown)
        ADD_FAILURE() << "a box was shown: " << box.text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Languages, ReviewWalk,
                         ::testing::Values(Language{2, "English"}, Language{6, "German"}, Language{7, "French"},
                                           Language{4, "Italian"}, Language{5, "Portuguese"}, Language{1, "Chinese"},
                                           Language{3, "ChineseTraditional"}),
                         [](const auto &p) { return std::string(p.param.name); });
