// The sleep event list over a generated night of events:
// snuevent_screens <language 1..7> [<output file>]. With an output file the
// window is photographed after two seconds; without one it stays open to be
// driven by the keyboard (Xvfb and xdotool). The export writes to
// <temporary folder>/events.csv and prints the path.
#include "core/database/tdm.h"
#include "core/settings/globals.h"
#include "review/snuevent/snueventtestdata.h"
#include "review/snuevent/ui/form_snuevent.h"
#include "tl/platform/fakedesktop.h"
#include "tl/platform/fakemessages.h"
#include "screenpictures.h"
#include "shippedlan.h"

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include <iostream>

using namespace tl;
using namespace tl::snuevent;

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::cerr << "usage: snuevent_screens <language 1..7> [<output file>]\n";
        return 2;
    }
    // Declared before the database and the form, so it is destroyed after them: the folder with
    // the database files and events.csv is removed only once both have been closed.
    QTemporaryDir dir;
    core::AppGlobals g;
    g.paths = AppPaths::forAppDir(dir.path());
    // forAppDir sets the whole set of paths, so the language folder has to be replaced after it.
    // The new temporary folder holds no language files of its own.
    g.paths.lanDir = tl::testing::shippedLanDir();
    g.LanguageIndex = QString::fromLocal8Bit(argv[1]).toInt();
    g.texts.sysInfo = QStringLiteral("Information");
    platform::FakeMessages messages;
    platform::FakeScreen screen;
    core::TDM dm(g, messages, screen);
    if (dm.DataModuleCreate() != core::TDM::Result::Ready) {
        std::cerr << "no database: " << dm.lastError().toStdString() << "\n";
        return 1;
    }
    QString error;
    // The events are in the table before the form is built on the same database.
    analysis::DmEventTables(dm.absDB_main).replaceSnuEvents(testdata::nightRows(60), &error);

    platform::FakeFileDialogs files;
    const QString exported = QDir(dir.path()).filePath(QStringLiteral("events.csv"));
    // The same path is queued ten times as an answer for the fake file dialogs, so an export can
    // be repeated in one session without a real dialog to drive.
    for (int i = 0; i < 10; ++i)
        files.answers.enqueue(exported);
    TForm_snuEvent w(g, dm.absDB_main, TForm_snuEvent::Services{messages, files});
    // Prints the time the form asks to show. std::endl flushes, so a script reading the output
    // through a pipe sees the line at once.
    w.ShowSleepAt = [](TDateTime t) {
        std::cout << "ShowSleepAt " << QDateTime(toQDateTime(t)).toString(Qt::ISODate).toStdString() << std::endl;
    };
    // Fixed texts by label name, not computed from the rows above. They agree with each other: 40
    // and 20 events in 07:41:12 (7.69 hours) give 5.2 and 2.6 per hour, together 7.8.
    w.setResults({
        {"lblStartV", "2017/01/01 22:00:00"},
        {"lblEndV", "2017/01/02 06:00:00"},
        {"lblDurationV", "08:00:00"},
        {"lblAnalyzedV", "07:41:12"},
        {"lblHYPcntV", "40"},
        {"lblHYPiV", "5.2"},
        {"lblAPNcntV", "20"},
        {"lblAPNiV", "2.6"},
        {"lblAHIv", "7.8"},
        {"lblStartV2", "2017/01/01 22:00:00"},
        {"lblEndV2", "2017/01/02 06:00:00"},
        {"lblDurationV2", "08:00:00"},
        {"lblAnalyzedV2", "07:41:12"},
        {"lblSnoreCntV", "112"},
        {"lblSnoreIV", "14.6"},
        {"lblStartV3", "2017/01/01 22:00:00"},
        {"lblEndV3", "2017/01/02 06:00:00"},
        {"lblDurationV3", "08:00:00"},
        {"lblAnalyzedV3", "07:55:01"},
        {"lblSEcntV", "12"},
        {"lblPEcntV", "4"},
        {"lblODIv", "1.51"},
        {"lblStartV4", "2017/01/01 22:00:00"},
        {"lblEndV4", "2017/01/02 06:00:00"},
        {"lblDurationV4", "08:00:00"},
        {"lblAnalyzedV4", "07:58:40"},
        {"lblRrMinV", "9"},
        {"lblRrMaxV", "24"},
        {"lblRrAveV", "15"},
        {"lblBodyStEnd", "2017/01/01 22:00:00 - 2017/01/02 06:00:00"},
        {"lblDurationV0", "08:00:00"},
        {"lblAnalyzedV0", "07:59:59"},
        {"lblAwake", "Awake  8.25%"},
        {"lblRestless", "Restless 21.50%"},
        {"lblRestful", "Restful 70.25%"},
    });
    tl::testing::traceFocus(app, std::cout, "focus ");
    w.show();
    if (argc >= 3) {
        const QString out = QString::fromLocal8Bit(argv[2]);
        // The output path is captured by value because it goes out of scope before the timer
        // fires. The form and the application live until exec returns, so references do.
        // grabWindow(0) takes the whole screen, not just the form.
        QTimer::singleShot(2000, [&w, &app, out] {
            if (!w.screen()->grabWindow(0).save(out))
                std::cerr << "cannot save " << out.toStdString() << "\n";
            app.quit();
        });
    }
    // Without an export the file does not exist, the open fails and nothing is printed. Of a long
    // export only the first 400 bytes are shown.
    QObject::connect(&app, &QApplication::lastWindowClosed, [&] {
        QFile f(exported);
        if (f.open(QIODevice::ReadOnly))
            std::cout << "exported:\n" << f.readAll().left(400).toStdString() << std::endl;
    });
    return app.exec();
}
