// The updater, run as the main program's working copy: one copy at a time,
// found by its title; the engine does the work, the window shows it.
#include "form_dl.h"

#include "tl/apppaths.h"
#include "tl/inifile.h"
#include "tl/platform/desktopservices.h"
#include "tl/platform/localpeers.h"
#include "tl/platform/processes.h"
#include "tl/platform/scheduler.h"
#include "tl/platform/systemlanguage.h"
#include "tl/platform/volumes.h"

#include <QApplication>
#include <QScreen>
#include <QSslCertificate>
#include <QThread>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    using namespace tl;
    platform::LocalPeers peers;
    platform::MessageBoxes messages;
    std::unique_ptr<platform::IPresence> presence;
    switch (peers.claim(updater::kUpdaterTitle, &presence)) {
    case platform::IPeers::Claim::AlreadyRunning:
        return 0;
    case platform::IPeers::Claim::Failed:
        messages.information(QStringLiteral("Mutex error!"), updater::kUpdaterTitle);
        return 1;
    case platform::IPeers::Claim::Acquired:
        break;
    }
    QApplication::setApplicationName(updater::kUpdaterTitle);

    const AppPaths paths = AppPaths::forExecutable();
    platform::QtScheduler scheduler;
    platform::SystemProcesses processes;
    platform::SystemLanguage language;
    platform::SystemVolumes volumes;
    updater::NetworkTransfers transfers;
    // A private update server's certificate authority (urlDl.ini caFile).
    const QString caFile = IniFile(paths.app(QStringLiteral("/urlDl.ini")))
                               .readString(QStringLiteral("parameter"), QStringLiteral("caFile"));
    if (!caFile.isEmpty())
        transfers.setExtraCaCertificates(QSslCertificate::fromPath(caFile));

    updater::TForm_dl window(messages);
    auto runOffThread = [&window](std::function<void()> work, std::function<void()> then) {
        QThread *thread = QThread::create(std::move(work));
        QObject::connect(thread, &QThread::finished, &window, [thread, then = std::move(then)] {
            thread->deleteLater();
            then();
        });
        thread->start();
    };
    updater::UpdaterEngine engine(paths.appDir,
                                  {scheduler, peers, processes, language, volumes, transfers, runOffThread}, window);
    // While files are being put in place nothing ends the program: the
    // install finishes and reports first.
    const auto installing = [&engine] { return engine.phase() == updater::UpdaterEngine::Phase::Installing; };
    window.mayClose = [installing] { return !installing(); };
    presence->setCloseHandler([&window, installing] {
        if (!installing())
            window.finish();
    });
    window.show();
    if (QScreen *screen = window.screen())
        window.move(screen->availableGeometry().center() - window.rect().center());
    engine.start();
    return app.exec();
}
