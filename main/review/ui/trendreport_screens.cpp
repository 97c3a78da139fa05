// The trend's report from the records page, for a keyboard run under Xvfb:
// trendreport_screens <language 1..7>. One night for one patient is drawn and
// the report button has the focus; the program ends with the window.
#include "core/database/tdm.h"
#include "screenpictures.h"
#include "review/reviewwindow/reviewtestdata.h"
#include "review/ui/form_review.h"
#include "tl/platform/desktopservices.h"
#include "tl/platform/fakedesktop.h"
#include "shippedlan.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>

#include <iostream>

using namespace tl;
namespace td = tl::review::testdata;

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::cerr << "usage: trendreport_screens <language 1..7>\n";
        return 2;
    }
    QTemporaryDir dir;
    core::AppGlobals g;
    tl::testing::setUpLanguage(g, dir.path(), tl::testing::shippedLanDir(), QString::fromLocal8Bit(argv[1]).toInt());
    platform::MessageBoxes messages;
    platform::FakeScreen screen(QSize(1600, 900));
    core::TDM dm(g, messages, screen);
    if (dm.DataModuleCreate() != core::TDM::Result::Ready)
        return 1;
    g.para.hospitalName = QStringLiteral("Hôpital Saint-Éloi");
    td::addPatient(dm.absDB_main, 1, QStringLiteral("C-1000"), QStringLiteral("张伟 Müller-Lüdenscheidt"));
    td::addRecord(dm.absDB_main, g.paths.dataDir, 1, 1, td::makeRecord(td::at(2024, 3, 1, 22), 9600, 1, 700));
    review::TForm_Review w(g, dm, messages);
    w.resize(1272, 701);
    w.show();
    w.findChild<QTabWidget *>(QStringLiteral("Page_record"))->setCurrentIndex(1);
    w.findChild<QPushButton *>(QStringLiteral("SBtn_Spo2ADraw"))->click();
    w.findChild<QPushButton *>(QStringLiteral("SBtn_Spo2APrt"))->setFocus();
    tl::testing::traceFocus(app, std::cerr, "focus: ");
    return w.exec() >= 0 ? 0 : 1;
}
