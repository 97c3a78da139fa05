// Pictures of the review window's sleep page with a generated night:
// sleep_screens <language 1..7> <output folder> [--interactive]. Run under
// Xvfb; with --interactive the window stays open for keyboard driving.
#include "core/database/tdm.h"
#include "screenpictures.h"
#include "review/reviewwindow/reviewtestdata.h"
#include "review/sleepview/sleepfiles_test.h"
#include "review/ui/form_review.h"
#include "review/ui/sleepchartpanel.h"
#include "review/ui/sleeppage.h"
#include "tl/platform/fakedesktop.h"
#include "tl/platform/fakemessages.h"
#include "shippedlan.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>

#include <iostream>

using namespace tl;
namespace td = tl::review::testdata;
namespace sv = tl::sleepview::testing;

// Renders the review window's sleep page to picture files in one language, using one patient with
// three generated recordings in a database set up for the run. It pictures the list, then selects
// and loads recordings and pictures the charts at two window widths, and last saves the report's
// own picture. With the interactive switch it takes no pictures and runs the event loop until the
// window is closed. The recordings must be in the database before the window is built and the page
// is used.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 3) {
        std::cerr << "usage: sleep_screens <language 1..7> <output folder> [--interactive]\n";
        return 2;
    }
    const int language = QString::fromLocal8Bit(argv[1]).toInt();
    const QString out = QString::fromLocal8Bit(argv[2]);
    // The switch counts only as the third argument; in another place it is taken for the language
    // or the folder.
    const bool interactive = argc > 3 && QByteArray(argv[3]) == "--interactive";
    QDir().mkpath(out);
    QTemporaryDir dir;
    core::AppGlobals g;
    tl::testing::setUpLanguage(g, dir.path(), tl::testing::shippedLanDir(), language);
    platform::FakeMessages messages;
    platform::FakeScreen screen(QSize(1600, 900));
    core::TDM dm(g, messages, screen);
    if (dm.DataModuleCreate() != core::TDM::Result::Ready)
        return 1;
    db::Database &db = dm.absDB_main;
    // The name mixes umlauts and Chinese characters, so the pictures also show how the fonts cope
    // with both in one text.
    td::addPatient(db, 1, QStringLiteral("A1"), QString::fromUtf8("Müller-Lüdenscheidt 张伟"));
    db.exec(QStringLiteral("insert into InfoAll_Table(IndexNo,SnoreList) values(1,3)"));
    // A night: four hours with the snore channel from 22:00, two with the
    // pulse wave after a short break, and an older recording.
    const TDateTime night = td::at(2017, 1, 1, 22);
    // Dates count in days, so this recording starts two days before the main night. Its 1800
    // seconds are half an hour.
    sv::addSleepRecording(db, g.paths.dataDir, 1, 1, night - 2.0, sv::pulseNight(1800));
    sv::addSleepRecording(db, g.paths.dataDir, 1, 2, night, sv::snoreNight(4 * 3600));
    // The start is 4 h plus 300 s after 22:00, or 14700 / 86400 of a day, which is 02:05 the next
    // morning. That leaves a gap of five minutes after the recording before it.
    sv::addSleepRecording(db, g.paths.dataDir, 1, 3, night + (4 * 3600 + 300) / 86400.0, sv::pulseNight(2 * 3600));
    review::TForm_Review w(g, dm, messages);
    w.resize(1272, 701);
    w.show();
    auto *pages = w.findChild<QTabWidget *>(QStringLiteral("Page_record"));
    review::SleepPage *page = w.sleepPage();
    if (interactive) {
        // Where the keyboard focus goes, for driving the window by keys.
        tl::testing::traceFocus(app, std::cerr, "focus: ");
        return app.exec();
    }
    const QString tag = out + QLatin1Char('/') + QString::number(language) + QLatin1Char('_');
    pages->setCurrentWidget(page);
    tl::testing::savePicture(&w, tag + QStringLiteral("sleep_list.png"));
    auto *grid = w.findChild<QTableView *>(QStringLiteral("DBGrid_snore"));
    grid->selectRow(1);
    page->SBtn_snuSelectClick();
    page->SBtn_snuSelectClick();
    // The loading and the timer's handler are called directly, since this path never enters the
    // application's event loop.
    page->LoadSleepCharts();
    page->Timer_snuChtTimer();
    tl::testing::savePicture(&w, tag + QStringLiteral("sleep_1h.png"));
    // The index counts from 0, so this is the seventeenth entry of the width list. The change of
    // index makes the panel lay out its charts anew.
    page->chartPanel().widthList()->setCurrentIndex(16);
    page->Sbtn_snuRefreshClick();
    tl::testing::savePicture(&w, tag + QStringLiteral("sleep_all.png"));
    page->reportPicture().save(tag + QStringLiteral("sleep_report_picture.png"));
    if (messages.count() > 0)
        std::cerr << "boxes shown: " << messages.last().text.toStdString() << "\n";
    return 0;
}
