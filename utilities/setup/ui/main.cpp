// The install launcher on the medium: started by hand; it runs the
// installers of its own folder, whatever the current folder; several copies
// may run.
#include "form_main.h"

#include "tl/platform/desktopservices.h"
#include "tl/platform/deviceaccess.h"
#include "tl/platform/processes.h"
#include "tl/platform/scheduler.h"
#include "tl/platform/systemlanguage.h"

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QThread>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    using namespace tl;
    QApplication::setApplicationName(setup::kSetupTitle);
    platform::SystemProcesses processes;
    platform::QtScheduler scheduler;
    platform::SystemLanguage language;
    platform::MessageBoxes messages;
    // The runner is needed to build the window, yet wants the window as its context. It therefore
    // holds this pointer by reference and reads it when called, which is after it is set below.
    QWidget *context = nullptr;
    auto runOffThread = [&context](std::function<void()> work, std::function<void()> then) {
        QThread *thread = QThread::create(std::move(work));
        // The signal comes from the worker thread. With the window as context the handler is
        // queued to the window's thread, so then() may touch widgets, and it is not called once
        // the window is gone.
        QObject::connect(thread, &QThread::finished, context, [thread, then = std::move(then)] {
            thread->deleteLater();
            then();
        });
        thread->start();
    };
    setup::TForm_Main window(processes, scheduler, language, messages, runOffThread,
                             {setup::mediumFolderOf(QCoreApplication::applicationFilePath()),
                              setup::userApplicationsFolder(), platform::kDeviceAccessRulesFile});
    context = &window;
    window.show();
    // rect() starts at the window's own origin, so subtracting its centre puts the two centres
    // together.
    if (QScreen *screen = window.screen())
        window.move(screen->availableGeometry().center() - window.rect().center());
    return app.exec();
}
