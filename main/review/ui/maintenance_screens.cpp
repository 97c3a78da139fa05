// The record maintenance windows over generated records, for looking at
// them and driving them by keyboard under Xvfb:
//   maintenance_screens <language 1..7> backup|batall
// Message boxes are the real ones; the file dialogs answer with files in a
// temporary folder (the backup is written there and read back).
#include "core/database/tdm.h"
#include "screenpictures.h"
#include "core/texts/coreloaders.h"
#include "review/maintenance/maintenancetestdata.h"
#include "review/reviewwindow/reviewtestdata.h"
#include "review/ui/form_batall.h"
#include "review/ui/form_review.h"
#include "review/ui/review_maintenance.h"
#include "tl/platform/desktopservices.h"
#include "tl/platform/fakedesktop.h"
#include "shippedlan.h"

#include <QApplication>
#include <QDir>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <iostream>

using namespace tl;
namespace td = tl::review::testdata;
namespace md = tl::review::maintenance::testdata;

// Sets up the language, the data module and the generated records first, then shows the review
// window and lets a timer open the requested maintenance window once the event loop runs. Returns
// 2 when an argument is absent, 1 when the data module is not ready, and otherwise the result of
// the event loop.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 3) {
        std::cerr << "usage: maintenance_screens <language 1..7> backup|batall\n";
        return 2;
    }
    const int language = QString::fromLocal8Bit(argv[1]).toInt();
    // Any word other than backup takes the batch branch, both for the dialog answers and for the
    // window that opens.
    const QString which = QString::fromLocal8Bit(argv[2]);
    // Declared before the data module, so the folder outlives the database that works in it.
    QTemporaryDir dir;
    core::AppGlobals g;
    tl::testing::setUpLanguage(g, dir.path(), tl::testing::shippedLanDir(), language);
    platform::MessageBoxes messages;
    platform::FakeScreen screen(QSize(1600, 900));
    platform::FakeFileDialogs dialogs;
    core::TDM dm(g, messages, screen);
    if (dm.DataModuleCreate() != core::TDM::Result::Ready)
        return 1;
    db::Database &db = dm.absDB_main;
    td::addPatient(db, 1, QStringLiteral("C-1000"), QString::fromUtf8("Müller-Lüdenscheidt 张伟"));
    for (int k = 1; k <= 6; ++k)
        td::addRecord(db, g.paths.dataDir, 1, k, td::makeRecord(td::at(2024, 3, k, 22), 600 + k, 1 + k % 3));
    QFile::remove(g.paths.dataDir + QStringLiteral("/1/R1_4.dat")); // listed with empty fields
    for (int k = 1; k <= 4; ++k)
        md::addSleepRecording(db, g.paths.dataDir, 1, k, k != 3, 10 + k, 600);
    // The batch page below reads its rows from Snuffle_tmp, so the recordings are copied there
    // first; without this its list would be empty.
    db.exec(QStringLiteral("insert into Snuffle_tmp(CureNo,IndexNo,StartTi,EndTi,TFileName,Snuffle,sNum) "
                           "select CureNo,IndexNo,StartTi,EndTi,TFileName,Snuffle,sNum from Snuffle_Table"));
    // Every dialog answers with the same base name in the temporary folder.
    for (int i = 0; i < 20; ++i)
        dialogs.answers.enqueue(
            dir.path()
            + (which == QLatin1String("backup") ? QStringLiteral("/Sicherung.dat") : QStringLiteral("/Nächte.snu")));

    review::TForm_Review w(g, dm, messages);
    w.setDesktop(&dialogs, nullptr);
    w.resize(1272, 701);
    w.show();
    auto *pages = w.findChild<QTabWidget *>(QStringLiteral("Page_record"));
    pages->setCurrentIndex(1);
    // The delay lets the review window appear before a modal window covers it. The captured locals
    // stay valid because exec() returns before main leaves their scope.
    QTimer::singleShot(300, &w, [&] {
        if (which == QLatin1String("backup")) {
            w.SBtn_Spo2DMClick();
        } else {
            const auto file = core::openLanguageFile(g);
            review::BatchPage page;
            page.page = review::maintenance::ReviewPage::Sleep;
            page.caption = QLatin1Char(' ') + file->text("Form_Review", "Tab_Snore", "Sleep") + QLatin1Char(' ');
            // Each width gets 20 pixels on top when the column is added, so the first column
            // becomes 58 wide.
            const int widths[] = {38, 114, 114, 40, 60, 60, 70};
            for (int i = 0; i < 7; ++i)
                page.columns.push_back(
                    {file->text("Form_Review", QStringLiteral("DBGrid_snore%1").arg(i)), widths[i] + 20});
            QSqlQuery q =
                db.run(QStringLiteral("select CureNo, StartTi, EndTi, sNum from Snuffle_tmp order by CureNo"));
            // Each row must supply seven cells to match the seven columns. The two empty strings
            // keep sNum in the sixth cell and ID-7 in the last one.
            review::backup::ListTexts lt;
            while (q.next())
                page.rows.push_back({q.value(0).toString(), review::backup::listDateTime(lt, q.value(1).toDouble()),
                                     review::backup::listDateTime(lt, q.value(2).toDouble()), QString(), QString(),
                                     q.value(3).toString(), QStringLiteral("ID-7")});
            // The total is taken from the rows just collected, so the four recordings give a count
            // of 4.
            page.countText = review::backup::snoreCountText(g.texts.lblTotal, QString::number(page.rows.size()));
            w.openBatAll(page);
        }
        // Reached only after the maintenance window has been closed, so closing that window also
        // closes the review window and lets the event loop end.
        w.close();
    });
    return app.exec();
}
