// Pictures of the records page's report button at work with a generated
// month of nights: the report chooser and the preview of each of its four
// SpO2 forms. report_screens <language 1..7> <output folder>; run under Xvfb.
#include "core/database/tdm.h"
#include "core/settings/globals.h"
#include "core/settings/language.h"
#include "review/reviewwindow/reviewtestdata.h"
#include "review/report/ui/form_print.h"
#include "review/ui/form_review.h"
#include "review/ui/trendreportrun.h"
#include "tl/inifile.h"
#include "tl/platform/fakedesktop.h"
#include "tl/platform/fakemessages.h"
#include "tl/platform/fakesystemlanguage.h"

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

void save(QWidget *w, const QString &file)
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    if (!w->grab().save(file))
        std::cerr << "cannot save " << file.toStdString() << "\n";
}

// The print set-up of the composite preview: not used here.
class NoPrintDialog final : public report::IPrintDialog
{
public:
    bool ask(QPrinter &, int, report::PrintChoice &) override { return false; }
};

} // namespace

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
    review::TForm_Review w(g, dm, messages);
    platform::FakePrinters printers;
    printers.printers = {QStringLiteral("Office")};
    printers.defaultPrinter = QStringLiteral("Office");
    platform::FakeFileDialogs files;
    NoPrintDialog printDialog;
    w.trendReport().setServices(printers, files, printDialog);
    w.resize(1272, 701);
    w.show();
    const QString tag = out + QLatin1Char('/') + QString::number(language) + QLatin1Char('_');
    w.findChild<QTabWidget *>(QStringLiteral("Page_record"))->setCurrentIndex(1);
    w.findChild<QPushButton *>(QStringLiteral("SBtn_Spo2ADraw"))->click();
    auto *box = w.findChild<QComboBox *>(QStringLiteral("Cbox_Time"));
    box->setCurrentIndex(std::max(0, box->findText(QStringLiteral("8 ") + g.texts.str_hour)));
    emit box->activated(box->currentIndex());
    save(&w, tag + QStringLiteral("report_button.png"));

    w.trendReport().chooserOpening = [&](report::TForm_Print &chooser) {
        QTimer::singleShot(0, &chooser, [&] {
            save(&chooser, tag + QStringLiteral("report_chooser.png"));
            for (const char *radio : {"comreport", "chartlist", "timelist", "DesReport"}) {
                auto *r = chooser.findChild<QRadioButton *>(QLatin1String(radio));
                if (!r || !r->isEnabled())
                    continue;
                r->click();
                QTimer::singleShot(1500, [&chooser, &tag, radio] {
                    if (auto *preview = chooser.previewWindow()) {
                        preview->resize(1100, 900);
                        preview->TBtn_ZoomToWidthClick();
                        save(preview, tag + QStringLiteral("preview_") + QLatin1String(radio) + QStringLiteral(".png"));
                        preview->close();
                    }
                });
                chooser.Button1Click();
            }
            chooser.reject();
        });
    };
    w.SBtn_Spo2APrtClick();
    if (messages.count() > 0)
        std::cerr << "boxes shown: " << messages.last().text.toStdString() << "\n";
    return 0;
}
