// Sivrelle: the multi-device Bluetooth worker. The connection window runs
// it as Sivrelle_tmp in the program folder; everything it exchanges with the
// main program lies in that folder. A close request ends it (it reads no
// quit file).
#include "frmbt_n.h"

#include "tl/platform/localpeers.h"
#include "tl/platform/scheduler.h"
#include "tl/platform/sppbridge.h"
#include "tl/workerfiles.h"
#include "tl/workers/multiworkercore.h"
#include "tl/workers/workerconfig.h"
#include "tl/workers/workerlife.h"
#include "tl/workers/workerlinks.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QSerialPort>

using namespace tl;
using namespace tl::workers;

namespace {

// A port another program holds open is there, so it counts as usable.
bool testOpen(const QString &path)
{
    if (path.isEmpty())
        return false;
    QSerialPort port(path);
    port.setBaudRate(115200);
    if (port.open(QIODevice::ReadWrite)) {
        port.close();
        return true;
    }
    return port.error() == QSerialPort::PermissionError;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(true);
    const QString folder = QCoreApplication::applicationDirPath();

    // The title (and single start) from BTD.ini before anything is touched:
    // beside the per-device server in the same folder only one of the two runs.
    const QString title = workerTitleIn(folder);
    const SivrelleTexts texts = loadSivrelleTexts(workerLanguageFile(folder));
    platform::LocalPeers peers;
    std::unique_ptr<platform::IPresence> presence;
    switch (claimWorkerTitle(peers, title, &presence)) {
    case StartVerdict::EndSilently:
        return 0;
    case StartVerdict::MutexError:
        QMessageBox::information(nullptr, title, texts.mutexError);
        return 0;
    case StartVerdict::Run:
        break;
    }
    QApplication::setApplicationName(title);

    platform::QtScheduler scheduler;
    std::unique_ptr<platform::IBluetooth> bluetooth = platform::createBluetooth(scheduler);
    // The shared port list lives in <program folder>/temp.
    QDir().mkpath(folder + QStringLiteral("/temp"));
    PublishedLinks book(folder);
    platform::PtyLinkPublisher links(book);
    links.setLinkEnded([&bluetooth](const QString &address) { bluetooth->linkEnded(address); });
    bluetooth->setLinkPublisher(&links);

    MultiWorkerEnvironment env{scheduler, *bluetooth, [&book](int com) { return testOpen(book.pathOf(com)); }};
    MultiWorkerCore core(folder, env, texts);
    TfrmBT_n window(core, texts, title);
    // A close request ends the program in any state: the window's close runs
    // the exit steps, and the program ends even if some other window of ours
    // is up; one handled before the event loop runs means it never starts.
    bool closeRequested = false;
    presence->setCloseHandler([&window, &closeRequested] {
        closeRequested = true;
        window.close();
        QCoreApplication::quit();
    });
    core.start();
    window.showMinimized();
    if (!closeRequested)
        app.exec();
    core.exit();
    bluetooth->setLinkPublisher(nullptr);
    return 0;
}
