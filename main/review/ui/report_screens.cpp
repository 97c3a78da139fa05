// Pictures of the records page's report button at work with a generated
// month of nights: the report chooser and the preview of each of its four
// SpO2 forms. report_screens <language 1..7> <output folder>; run under Xvfb.
#include "core/database/tdm.h"
#include "screenpictures.h"
#include "review/reviewwindow/reviewtestdata.h"
#include "review/report/ui/form_print.h"
#include "review/ui/form_review.h"
#include "review/ui/trendreportrun.h"
#include "tl/platform/fakedesktop.h"
#include "tl/platform/fakemessages.h"
#include "shippedlan.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>

#include <iostream>

using namespace tl;
namespace td = tl::review::testdata;

namespace {

// The print set-up of the composite preview: not used here.
class NoPrintDialog final : public report::IPrintDialog
{
public:
    // False declines the set-up, so nothing waits for an answer. The object exists because
    // setServices() takes a dialog by reference.
    bool ask(QPrinter &, int, report::PrintChoice &) override { return false; }
};

} // namespace

// Exits with 2 when arguments are missing, 1 when the data module does not become ready, and
// otherwise 0, even if message boxes came up, as those are only written to stderr.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 3) {
        std::cerr << "usage: report_screens <language 1..7> <output folder>\n";
        return 2;
    }
    const int language = QString::fromLocal8Bit(argv[1]).toInt();
    const QString out = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(out);
    // Declared ahead of the data module and the window, so the folder is removed after both are
    // destroyed.
    QTemporaryDir dir;
    core::AppGlobals g;
    tl::testing::setUpLanguage(g, dir.path(), tl::testing::shippedLanDir(), language);
    platform::FakeMessages messages;
    platform::FakeScreen screen(QSize(1600, 900));
    core::TDM dm(g, messages, screen);
    if (dm.DataModuleCreate() != core::TDM::Result::Ready)
        return 1;
    db::Database &db = dm.absDB_main;
    // Stored before the window is built, so that it finds the records when it opens.
    td::addMonthOfNights(db, g.paths.dataDir);
    review::TForm_Review w(g, dm, messages);
    platform::FakePrinters printers;
    printers.printers = {QStringLiteral("Office")};
    printers.defaultPrinter = QStringLiteral("Office");
    platform::FakeFileDialogs files;
    NoPrintDialog printDialog;
    w.trendReport().setServices(printers, files, printDialog);
    w.resize(1272, 701);
    w.show();
    // Start of each picture's path: language 2 and folder `pics` give `pics/2_report_button.png`.
    const QString tag = out + QLatin1Char('/') + QString::number(language) + QLatin1Char('_');
    w.findChild<QTabWidget *>(QStringLiteral("Page_record"))->setCurrentIndex(1);
    w.findChild<QPushButton *>(QStringLiteral("SBtn_Spo2ADraw"))->click();
    auto *box = w.findChild<QComboBox *>(QStringLiteral("Cbox_Time"));
    // findText() returns -1 for a missing entry, and max() turns that into the first one.
    box->setCurrentIndex(std::max(0, box->findText(QStringLiteral("8 ") + g.texts.str_hour)));
    // setCurrentIndex() does not emit activated(), which Qt keeps for a user's choice, so it is
    // sent by hand.
    emit box->activated(box->currentIndex());
    tl::testing::savePicture(&w, tag + QStringLiteral("report_button.png"));

    // Set before the report button is clicked below. The zero timer puts the work off until the
    // event loop runs again, and is dropped if the chooser is destroyed first.
    w.trendReport().chooserOpening = [&](report::TForm_Print &chooser) {
        QTimer::singleShot(0, &chooser, [&] {
            tl::testing::savePicture(&chooser, tag + QStringLiteral("report_chooser.png"));
            for (const char *radio : {"comreport", "chartlist", "timelist", "DesReport"}) {
                auto *r = chooser.findChild<QRadioButton *>(QLatin1String(radio));
                if (!r || !r->isEnabled())
                    continue;
                r->click();
                // Queued before Button1Click(), so that it can fire while the preview is open,
                // with 1500 ms for the pages to appear. `radio` is captured by value because the
                // loop moves on to the next name.
                QTimer::singleShot(1500, [&chooser, &tag, radio] {
                    if (auto *preview = chooser.previewWindow()) {
                        preview->resize(1100, 900);
                        preview->TBtn_ZoomToWidthClick();
                        tl::testing::savePicture(preview, tag + QStringLiteral("preview_") + QLatin1String(radio)
                                                              + QStringLiteral(".png"));
                        preview->close();
                    }
                });
                chooser.Button1Click();
            }
            // Closes the chooser after the last form, so the run ends without a user.
            chooser.reject();
        });
    };
    w.SBtn_Spo2APrtClick();
    if (messages.count() > 0)
        std::cerr << "boxes shown: " << messages.last().text.toStdString() << "\n";
    return 0;
}
