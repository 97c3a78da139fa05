// Pictures of the review window's patient page and record page with a
// generated month of nights: review_screens <language 1..7> <output folder>.
// Run under Xvfb to look at the window in each language.
#include "core/database/tdm.h"
#include "core/settings/globals.h"
#include "core/settings/language.h"
#include "review/reviewwindow/reviewtestdata.h"
#include "review/ui/dotpage.h"
#include "review/ui/form_review.h"
#include "tl/inifile.h"
#include "tl/platform/fakedesktop.h"
#include "tl/platform/fakemessages.h"
#include "tl/platform/fakesystemlanguage.h"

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

namespace {

void save(QWidget *w, const QString &file)
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    if (!w->grab().save(file))
        std::cerr << "cannot save " << file.toStdString() << "\n";
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 3) {
        std::cerr << "usage: review_screens <language 1..7> <output folder>\n";
        return 2;
    }
    const int language = QString::fromLocal8Bit(argv[1]).toInt();
    const QString out = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(out);
    QTemporaryDir dir;
    core::AppGlobals g;
    g.paths = AppPaths::forAppDir(dir.path());
    QDir().mkpath(g.paths.lanDir);
    for (const QString &f : core::LanguageFiles)
        if (!f.isEmpty())
            QFile::copy(QStringLiteral(TL_SHIPPED_LAN_DIR "/") + f, g.paths.lan(QLatin1Char('/') + f));
    IniFile(g.paraIniPath()).writeInteger(QStringLiteral("parameter"), QStringLiteral("lan"), language);
    platform::FakeSystemLanguage systemLanguage;
    core::InitLanguage(g, systemLanguage);
    platform::FakeMessages messages;
    platform::FakeScreen screen(QSize(1600, 900));
    core::TDM dm(g, messages, screen);
    if (dm.DataModuleCreate() != core::TDM::Result::Ready)
        return 1;
    db::Database &db = dm.absDB_main;
    const char *names[] = {"O'Brien", "Müller-Lüdenscheidt", "张伟", "Lefebvre", "Rossi", "Silva", "Nakamura"};
    for (int p = 0; p < 7; ++p)
        td::addPatient(db, p + 1, QStringLiteral("C-%1").arg(1000 + p), QString::fromUtf8(names[p]));
    // A month of nights for the first patient: three records a night from
    // 22:00 (about 2.7 h each, 1 s apart), a missed night on day 12.
    int cure = 0;
    for (int day = 0; day < 30; ++day) {
        if (day == 12)
            continue;
        const TDateTime night = td::at(2024, 3, 1, 22) + day;
        for (int k = 0; k < 3; ++k)
            td::addRecord(db, g.paths.dataDir, 1, ++cure,
                          td::makeRecord(night + k * (9700.0 / 86400), 9600, 1, 700 + 37 * day));
    }
    // Spot checks and temperatures of the same month.
    for (int i = 0; i < 200; ++i)
        td::addSpot(db, 1, i + 1, td::at(2024, 3, 1, 8) + i * 0.15, 88 + (i * 7) % 12, 58 + (i * 13) % 40, 1 + i % 3);
    for (int i = 0; i < 80; ++i)
        td::addTemp(db, 1, i + 1, td::at(2024, 3, 1, 7) + i * 0.37, 36.1 + ((i * 5) % 19) / 10.0);
    platform::FakePrinters printers;
    printers.printers = {QStringLiteral("Office")};
    printers.defaultPrinter = QStringLiteral("Office");
    platform::FakeFileDialogs files;
    review::TForm_Review w(g, dm, messages);
    w.setDesktop(&files, &printers);
    w.resize(1272, 701);
    w.show();
    const QString tag = out + QLatin1Char('/') + QString::number(language) + QLatin1Char('_');
    save(&w, tag + QStringLiteral("review_page0.png"));
    auto *pages = w.findChild<QTabWidget *>(QStringLiteral("Page_record"));
    pages->setCurrentIndex(1);
    w.findChild<QPushButton *>(QStringLiteral("SBtn_Spo2ADraw"))->click();
    save(&w, tag + QStringLiteral("review_page1.png"));
    auto *box = w.findChild<QComboBox *>(QStringLiteral("Cbox_Time"));
    box->setCurrentIndex(box->count() - 1);
    emit box->activated(box->currentIndex());
    save(&w, tag + QStringLiteral("review_page1_all.png"));
    for (review::DotPage *page : {w.spotPage(), w.tempPage()}) {
        const QString name = page == w.spotPage() ? QStringLiteral("spot") : QStringLiteral("temp");
        pages->setCurrentWidget(page);
        save(&w, tag + QStringLiteral("review_%1.png").arg(name));
        auto *choice = page->findChild<QComboBox *>(page == w.spotPage() ? QStringLiteral("CBox_Spo2Dot")
                                                                         : QStringLiteral("CBox_temp"));
        choice->setCurrentIndex(0);
        emit choice->activated(0);
        save(&w, tag + QStringLiteral("review_%1_50.png").arg(name));
        page->PrintClick();
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->objectName() == QLatin1String("PreviewWin") && top->isVisible()) {
                top->resize(1200, 860);
                save(top, tag + QStringLiteral("review_%1_report.png").arg(name));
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
