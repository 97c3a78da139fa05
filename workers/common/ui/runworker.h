#pragma once

#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace tl::platform {
class IBluetooth;
class IScheduler;
} // namespace tl::platform

namespace tl::workers {

class PublishedLinks;

// What a worker program is built on once its title is its own.
struct WorkerContext {
    QString folder; // the worker folder (where the executable runs)
    QString appDir; // the program folder
    QString title;
    platform::IScheduler &scheduler;
    platform::IBluetooth &bluetooth;
    // Every serial link is published here; pathOf(com) gives its port.
    PublishedLinks &links;
};

// A running worker: its window and its start and exit steps.
class WorkerRun
{
public:
    virtual ~WorkerRun() = default;
    virtual QWidget &window() = 0;
    virtual void start() = 0;
    virtual void exit() = 0;
};

// How the two worker programs differ at start.
struct WorkerProgram {
    // The program folder of a worker folder; empty: the same folder.
    std::function<QString(const QString &workerFolder)> programFolder;
    // The program's texts from the language file, read before anything is
    // touched; gives the "Mutex error!" text.
    std::function<QString(const QString &languageFile)> readTexts;
    // Makes <program folder>/temp (where the port list lives) first.
    bool makeTempFolder = false;
    std::function<std::unique_ptr<WorkerRun>(WorkerContext &context)> build;
};

// The start every worker shares: the title from BTD.ini and the single
// start before anything is touched, the Bluetooth service with its links
// published as ports, the window minimised, and the exit steps after the
// event loop. A close request ends the program in any state; one that
// comes before the event loop runs (in a box of a failed start) means it
// never starts. Always returns 0.
int runWorker(int argc, char **argv, const WorkerProgram &program);

} // namespace tl::workers
