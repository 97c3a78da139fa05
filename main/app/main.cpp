// The main program: takes its folder, loads settings and texts, makes sure it
// runs once, creates its windows and runs the message loop.
#include "endafterpaint.h"
#include "programwindows.h"

#include "core/settings/qttranslations.h"
#include "core/settings/startup.h"
#include "tl/platform/desktopservices.h"
#include "tl/platform/localpeers.h"
#include "tl/platform/processes.h"
#include "tl/platform/volumes.h"
#include "tl/platform/systemlanguage.h"
#include "installjournal.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <exception>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    tl::core::AppGlobals &g = tl::core::globals();

    tl::platform::LocalPeers peers;
    tl::platform::MessageBoxes messages;
    tl::platform::SystemLanguage systemLanguage;
    tl::core::StartupServices services{peers, messages, systemLanguage};

    tl::core::StartupOutcome start = tl::core::runStartup(g, tl::AppPaths::forExecutable(), services);
    if (!start.proceed)
        return start.exitCode;

    // An update a crash cut short is finished or undone before anything
    // reads the folder, unless the updater is still at work on it.
    if (!peers.isRunning(tl::updater::kUpdaterTitle)) {
        const tl::updater::RecoveryResult r =
            tl::updater::finishInterruptedInstall(tl::updater::InstallFolders::of(g.paths.appDir));
        if (r.outcome == tl::updater::Recovery::Failed)
            std::fprintf(stderr, "Tessaloom: %s\n", qPrintable(r.detail));
        const QString told = tl::updater::recoveryMessage(r, g.languageFilePath());
        if (!told.isEmpty())
            messages.show(told, tl::core::kProductTitle, tl::platform::IMessages::Icon::Information);
    }

    QApplication::setApplicationName(tl::core::kProductTitle);
    tl::core::installQtTranslations(g.LanguageIndex);

    tl::platform::PrimaryScreen screen;
    tl::platform::DesktopDocumentOpener documents;
    tl::platform::SystemProcesses processes;
    tl::platform::SystemVolumes volumes;
    tl::platform::FileDialogs fileDialogs;
    tl::app::ProgramWindows windows(
        {g, peers, messages, screen, systemLanguage, documents, processes, volumes, fileDialogs});
    try {
        windows.create();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "Tessaloom: the program's windows could not be created: %s\n", e.what());
        return 2;
    } catch (...) {
        std::fprintf(stderr, "Tessaloom: the program's windows could not be created.\n");
        return 2;
    }

    // Without its database the program ends once the box that said so is
    // closed: the main window is never shown, so no exit question runs.
    if (!windows.databaseReady())
        return 1;
    QWidget *mainWindow = windows.mainWindow();
    mainWindow->showMaximized();
    // For the start-up benchmark: the process ends on the message loop's
    // first turn after the main window has painted itself (what the user
    // waits for), without tearing down.
    if (qEnvironmentVariableIsSet("TESSALOOM_EXIT_WHEN_SHOWN"))
        new tl::app::EndAfterFirstPaint(mainWindow);
    return app.exec();
}
