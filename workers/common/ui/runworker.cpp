#include "runworker.h"

#include "tl/platform/localpeers.h"
#include "tl/platform/scheduler.h"
#include "tl/platform/sppbridge.h"
#include "tl/workers/workerlife.h"
#include "tl/workers/workerlinks.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QWidget>

namespace tl::workers {

int runWorker(int argc, char **argv, const WorkerProgram &program)
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(true);
    const QString folder = QCoreApplication::applicationDirPath();
    const QString appDir = program.programFolder ? program.programFolder(folder) : folder;

    // The title (and single start) from BTD.ini before anything is touched:
    // workers sharing a folder and its title run one at a time.
    const QString title = workerTitleIn(folder);
    const QString mutexError = program.readTexts(workerLanguageFile(appDir));
    platform::LocalPeers peers;
    std::unique_ptr<platform::IPresence> presence;
    switch (claimWorkerTitle(peers, title, &presence)) {
    case StartVerdict::EndSilently:
        return 0;
    case StartVerdict::MutexError:
        QMessageBox::information(nullptr, title, mutexError);
        return 0;
    case StartVerdict::Run:
        break;
    }
    QApplication::setApplicationName(title);

    platform::QtScheduler scheduler;
    std::unique_ptr<platform::IBluetooth> bluetooth = platform::createBluetooth(scheduler);
    if (program.makeTempFolder)
        QDir().mkpath(appDir + QStringLiteral("/temp"));
    // Serial links become ptys, published as ports numbered per address.
    PublishedLinks book(appDir);
    platform::PtyLinkPublisher links(book);
    links.setLinkEnded([&bluetooth](const QString &address) { bluetooth->linkEnded(address); });
    bluetooth->setLinkPublisher(&links);

    WorkerContext context{folder, appDir, title, scheduler, *bluetooth, book};
    const std::unique_ptr<WorkerRun> run = program.build(context);
    // The window's close runs the exit steps, and the program ends even if
    // some other window of ours is up.
    bool closeRequested = false;
    presence->setCloseHandler([&run, &closeRequested] {
        closeRequested = true;
        run->window().close();
        QCoreApplication::quit();
    });
    run->start();
    run->window().showMinimized();
    if (!closeRequested)
        app.exec();
    run->exit();
    bluetooth->setLinkPublisher(nullptr);
    return 0;
}

} // namespace tl::workers
