/*
 * Carries the main program through the start up to its windows, and later through its shutdown.
 * runStartup goes from the lan folder to the language to the single-instance claim and stops at a
 * missing folder before the other two. Workers are asked to end in two ways, flag files first and
 * close requests by title after that; a shutdown closes the database before either.
 */
#include "core/settings/startup.h"

#include "core/settings/language.h"
#include "tl/inifile.h"
#include "tl/workerfiles.h"
#include "tl/platform/messages.h"
#include "tl/platform/peers.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace tl::core {

namespace {
const QString kWirelessTitle = QStringLiteral("Wireless Device");
constexpr int kBedCount = 7;

void closeTwice(platform::IPeers &peers, const QString &title)
{
    // Two requests, as a worker busy in a modal step may drop the first.
    if (peers.sendClose(title))
        peers.sendClose(title);
}
} // namespace

// mkdir makes one level only, so the program folder must exist. A plain file named lan fails both
// tests and gives the error text.
QString prepareLanFolder(const AppPaths &paths)
{
    const QString lan = paths.appDir + QStringLiteral("/lan");
    if (QFileInfo(lan).isDir() || QDir().mkdir(lan))
        return {};
    return QStringLiteral("create ") + lan + QStringLiteral(" fail !");
}

StartupOutcome runStartup(AppGlobals &g, const AppPaths &paths, StartupServices &services)
{
    StartupOutcome out;
    g.LanguageIndex = 2;
    g.paths = paths;

    // The folder comes before language and claim; a failure leaves here with exit code 1 and no
    // claim taken.
    out.error = prepareLanFolder(paths);
    if (!out.error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(out.error));
        services.messages.show(out.error, kProductTitle, platform::IMessages::Icon::Error);
        out.exitCode = 1;
        return out;
    }

    InitLanguage(g, services.systemLanguage);

    // Needs InitLanguage to have run, as the refusals show g.texts. On success the claim moves
    // into out.presence and the caller must keep it; a refusal leaves proceed false with exit code
    // 0.
    switch (services.peers.claim(kProductTitle, &out.presence)) {
    case platform::IPeers::Claim::Acquired:
        out.proceed = true;
        break;
    case platform::IPeers::Claim::AlreadyRunning:
        services.messages.show(g.texts.progRun, kProductTitle, platform::IMessages::Icon::Information);
        break;
    case platform::IPeers::Claim::Failed:
        services.messages.show(g.texts.mutexErr, kProductTitle, platform::IMessages::Icon::Information);
        break;
    }
    return out;
}

QStringList writeWorkerQuitFlags(const AppPaths &paths)
{
    QStringList targets{workerfiles::BtMessageFiles(paths.appDir).path(workerfiles::kBtdQuit)};
    // Bed 1's folder stands for all seven: with it there are 1 + 7 = 8 targets, without it just
    // the program folder's file.
    if (QFileInfo(paths.bedDir(1)).isDir()) {
        for (int n = 1; n <= kBedCount; ++n)
            targets << workerfiles::BtMessageFiles(paths.bedDir(n)).path(workerfiles::kBtdQuit);
    }
    QStringList written;
    for (const QString &file : targets) {
        if (!workerfiles::writeQuitFlag(file, true))
            break; // a failed write ends this step; the close requests still go out
        written << file;
    }
    return written;
}

QStringList writeWorkerQuitFlags(const AppPaths &paths, int bed)
{
    if (bed < 1 || bed > kBedCount)
        return {};
    const QString file = workerfiles::BtMessageFiles(paths.bedDir(bed)).path(workerfiles::kBtdQuit);
    return workerfiles::writeQuitFlag(file, true) ? QStringList{file} : QStringList();
}

QString bedWorkerTitle(int bed) { return kWirelessTitle + QLatin1Char('_') + QString::number(bed); }

void stopWorkers(const AppPaths &paths, platform::IPeers &peers, WorkerStopMoment moment)
{
    writeWorkerQuitFlags(paths);
    // Just one of the two tests around the loop holds, so the title without a number has its turn
    // once per call, before or after the beds.
    if (moment == WorkerStopMoment::AtShutdown)
        closeTwice(peers, kWirelessTitle);
    for (int n = 1; n <= kBedCount; ++n)
        closeTwice(peers, bedWorkerTitle(n));
    if (moment == WorkerStopMoment::AtShow)
        closeTwice(peers, kWirelessTitle);
}

bool confirmShutdown(const AppGlobals &g, platform::IMessages &messages)
{
    return messages.show(g.texts.exitWarn, g.texts.sysWarn, platform::IMessages::Icon::Question,
                         platform::IMessages::Buttons::YesNo)
           == platform::IMessages::Answer::Yes;
}

void runShutdown(const AppPaths &paths, platform::IPeers &peers, const std::function<void()> &closeDatabase)
{
    // An empty function is allowed and means there is nothing to close.
    if (closeDatabase)
        closeDatabase();
    stopWorkers(paths, peers, WorkerStopMoment::AtShutdown);
}

} // namespace tl::core
