// Pictures of the review window's patient page and record page with a
// generated month of nights: review_screens <language 1..7> <output folder>.
// Run under Xvfb to look at the window in each language.
#include "core/database/tdm.h"
#include "screenpictures.h"
#include "review/reviewwindow/reviewtestdata.h"
#include "review/ui/dotpage.h"
#include "review/ui/form_review.h"
#include "tl/platform/fakedesktop.h"
#include "tl/platform/fakemessages.h"
#include "shippedlan.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>

#include <iostream>

using namespace tl;
namespace td = tl::review::testdata;

// Renders the review window to picture files in one language by filling a database with generated
// data, opening the window on fake desktop services and operating its controls from code. The
// patient page comes first, then the record page with two time windows, then the spot-check and
// temperature pages with their report previews. The order counts, because a picture shows the
// state that the earlier steps left behind. The exit status is 2 for missing arguments and 1 when
// the database does not become ready; message boxes shown on the way are printed but do not change
// it.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 3) {
        std::cerr << "usage: review_screens <language 1..7> <output folder>\n";
        return 2;
    }
    // Text that is not a number gives 0 here, which lies outside the range in the usage line.
    const int language = QString::fromLocal8Bit(argv[1]).toInt();
    const QString out = QString::fromLocal8Bit(argv[2]);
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
    td::addMonthOfNights(db, g.paths.dataDir);
    // Spot checks and temperatures of the same month.
    for (int i = 0; i < 200; ++i)
        td::addSpot(db, 1, i + 1, td::at(2024, 3, 1, 8) + i * 0.15, 88 + (i * 7) % 12, 58 + (i * 13) % 40, 1 + i % 3);
    // The readings are 0.37 day apart, about 8 h 53 min, so 80 of them span some 29 days. Values
    // run from 36.1 to 37.9; for i = 4, 20 % 19 is 1, giving 36.2.
    for (int i = 0; i < 80; ++i)
        td::addTemp(db, 1, i + 1, td::at(2024, 3, 1, 7) + i * 0.37, 36.1 + ((i * 5) % 19) / 10.0);
    // The fakes are declared before the window and so outlive it, which keeps the pointers given
    // to setDesktop valid.
    platform::FakePrinters printers;
    printers.printers = {QStringLiteral("Office")};
    printers.defaultPrinter = QStringLiteral("Office");
    platform::FakeFileDialogs files;
    review::TForm_Review w(g, dm, messages);
    w.setDesktop(&files, &printers);
    w.resize(1272, 701);
    w.show();
    const QString tag = out + QLatin1Char('/') + QString::number(language) + QLatin1Char('_');
    tl::testing::savePicture(&w, tag + QStringLiteral("review_page0.png"));
    auto *pages = w.findChild<QTabWidget *>(QStringLiteral("Page_record"));
    pages->setCurrentIndex(1);
    w.findChild<QPushButton *>(QStringLiteral("SBtn_Spo2ADraw"))->click();
    tl::testing::savePicture(&w, tag + QStringLiteral("review_page1.png"));
    auto *box = w.findChild<QComboBox *>(QStringLiteral("Cbox_Time"));
    // Setting the index in code does not emit activated, which Qt keeps for a user's choice, so
    // the signal is emitted by hand.
    box->setCurrentIndex(box->count() - 1);
    emit box->activated(box->currentIndex());
    tl::testing::savePicture(&w, tag + QStringLiteral("review_page1_all.png"));
    for (review::DotPage *page : {w.spotPage(), w.tempPage()}) {
        const QString name = page == w.spotPage() ? QStringLiteral("spot") : QStringLiteral("temp");
        pages->setCurrentWidget(page);
        // The arg call binds to the literal before the tag is joined on, so a percent sign in the
        // output folder's name is left alone.
        tl::testing::savePicture(&w, tag + QStringLiteral("review_%1.png").arg(name));
        auto *choice = page->findChild<QComboBox *>(page == w.spotPage() ? QStringLiteral("CBox_Spo2Dot")
                                                                         : QStringLiteral("CBox_temp"));
        choice->setCurrentIndex(0);
        emit choice->activated(0);
        tl::testing::savePicture(&w, tag + QStringLiteral("review_%1_50.png").arg(name));
        page->PrintClick();
        // The preview is a window of its own, so it is looked for among the application's
        // top-level widgets. Closing it keeps the second pass from picturing the first page's
        // report again.
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->objectName() == QLatin1String("PreviewWin") && top->isVisible()) {
                top->resize(1200, 860);
                tl::testing::savePicture(top, tag + QStringLiteral("review_%1_report.png").arg(name));
                top->close();
            }
    }
    if (messages.count() > 0)
        std::cerr << "boxes shown: " << messages.last().text.toStdString() << "\n";
    // TL_SCREENS_STAY: the window stays open on the spot-check page, to be
    // driven by the keyboard (xdotool) and photographed.
    if (qEnvironmentVariableIsSet("TL_SCREENS_STAY")) {
        pages->setCurrentWidget(w.spotPage());
        w.activateWindow();
        return app.exec();
    }
    return 0;
}
