#pragma once

#include "core/settings/globals.h"

#include <QString>

#include <functional>
#include <memory>

namespace tl::platform {
class IMessages;
class IPeers;
class IPresence;
class ISystemLanguage;
} // namespace tl::platform

namespace tl::core {

// Creates "<AppDir>/lan" when it is missing. Returns an empty text on
// success, else the error text "create <path> fail !".
QString prepareLanFolder(const AppPaths &paths);

struct StartupServices {
    platform::IPeers &peers;
    platform::IMessages &messages;
    const platform::ISystemLanguage &systemLanguage;
};

struct StartupOutcome {
    bool proceed = false; // false: end the program without creating a window
    int exitCode = 0;
    QString error;                                 // the error that ended the start, when there was one
    std::unique_ptr<platform::IPresence> presence; // holds the single-instance claim
};

// The start of the main program up to the creation of its windows: folders,
// language and start-up settings, the single-instance claim. Message boxes
// go through services.messages; an uncreatable lan folder is reported there
// and on standard error.
StartupOutcome runStartup(AppGlobals &g, const AppPaths &paths, StartupServices &services);

// Asking the Bluetooth worker programs to end: quit flags in their INI files,
// then two close requests to each worker found. At the main window's show the
// bed workers are asked first; at shutdown the "Wireless Device" worker is.
enum class WorkerStopMoment { AtShow, AtShutdown };
void stopWorkers(const AppPaths &paths, platform::IPeers &peers, WorkerStopMoment moment);
// The quit flags alone; returns the files written.
QStringList writeWorkerQuitFlags(const AppPaths &paths);
// The quit flag of one bed's worker (bed 1..7) alone; returns the file
// written (none when the write failed or the bed is out of range).
QStringList writeWorkerQuitFlags(const AppPaths &paths, int bed);
// The title a bed's worker runs under: "Wireless Device_<bed>".
QString bedWorkerTitle(int bed);

// The shutdown question: true when the user answered Yes.
bool confirmShutdown(const AppGlobals &g, platform::IMessages &messages);
// The rest of the shutdown after a Yes: close the database, stop the workers.
void runShutdown(const AppPaths &paths, platform::IPeers &peers, const std::function<void()> &closeDatabase);

} // namespace tl::core
