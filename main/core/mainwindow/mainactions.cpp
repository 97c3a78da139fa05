/*
 * Does the file and process work behind the main window, apart from its widgets. At creation and
 * show it clears what earlier runs left and copies the updater and the Bluetooth server; the menu
 * actions check their own files when they are called. mainFormShow hands its error back in the
 * outcome, while the menu actions speak through IMessages. aboutSpace stands alone and only
 * computes.
 */
#include "tl/apppaths.h"
#include "core/mainwindow/mainactions.h"

#include "core/routines/files.h"
#include "core/settings/globals.h"
#include "core/settings/startup.h"
#include "tl/fileops.h"
#include "tl/numbers.h"
#include "tl/workerfiles.h"
#include "tl/platform/desktop.h"
#include "tl/platform/deviceaccess.h"
#include "tl/platform/messages.h"
#include "tl/platform/peers.h"
#include "tl/platform/processes.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>

namespace tl::core {
namespace {

// Removes a work folder, when there is one, with everything below it.
// Symbolic links are removed as links; their targets are never entered.
bool removeWorkFolder(const QString &appDir, const QString &path)
{
    const QFileInfo info(path);
    // exists() follows a link, so a link to a missing target needs the second test. A path that is
    // not there counts as removed.
    if (!info.exists() && !info.isSymLink())
        return true;
    try {
        DeleteFolderTree(appDir, path);
    } catch (const FolderTreeError &) {
        return false;
    }
    return true;
}

} // namespace

void mainFormCreateFiles(const AppPaths &paths)
{
    const workerfiles::BtMessageFiles files(paths.appDir);
    for (const QLatin1StringView name : {workerfiles::kAddrErr, workerfiles::kScanDev, workerfiles::kBdeDev})
        files.remove(name);
    copyOver(files.path(workerfiles::kBtdOxi), files.path(workerfiles::kBtd));
}

QString dataFileFilter()
{
    QString filter;
    for (const QString &name : DataFileNames)
        filter += name + QLatin1Char(';');
    return filter;
}

MainShowOutcome mainFormShow(AppGlobals &g, platform::IPeers &peers, const QString &versionLabelCaption)
{
    MainShowOutcome out;
    // Workers are told to stop before the work folders are deleted and the server copy is
    // overwritten below.
    stopWorkers(g.paths, peers, WorkerStopMoment::AtShow);
    g.SelPatientIndexNo = 0;
    out.texts = LoadMainFormTexts(g, versionLabelCaption);
    g.DataFileFilter = dataFileFilter();

    // On a medium that cannot be written the start has said so in its one
    // box; the work folders are made and emptied at a start that can.
    if (!ensureTempFolder(g.paths, g.texts.tempCreateFail, &out.error)) {
        if (g.readOnlyStartSaid)
            out.error.clear();
        // Returning here leaves updateEnabled unset, so the menu item keeps its state even when
        // the error text was cleared.
        return out;
    }
    for (const char *sub : {"/temp/KV-71", "/temp/snu"}) {
        const QString folder = g.paths.app(QLatin1String(sub));
        // The first folder that cannot be removed ends the show steps: the next one is not tried
        // and no copies are made.
        if (!removeWorkFolder(g.paths.appDir, folder)) {
            if (!g.readOnlyStartSaid)
                out.error = QString(g.texts.tempDeleteFail).replace(QLatin1String("%1"), folder);
            return out;
        }
    }

    const QString updater = g.paths.app(QLatin1Char('/') + programFileName(mainfiles::kUpdater));
    const bool haveUpdater = QFileInfo(updater).isFile();
    out.updateEnabled = haveUpdater;
    if (haveUpdater)
        copyOver(updater, g.paths.app(QLatin1Char('/') + programFileName(mainfiles::kUpdaterCopy)));
    const QString server = g.paths.app(QLatin1Char('/') + programFileName(mainfiles::kBtServer));
    if (QFileInfo(server).isFile())
        copyOver(server, g.paths.app(QLatin1Char('/') + programFileName(mainfiles::kBtServerCopy)));
    return out;
}

void prepareWirelessWindow(const AppPaths &paths, platform::IPeers &peers)
{
    const QString title(workerfiles::kWorkerTitle);
    if (peers.isRunning(title))
        peers.sendClose(title);
    const workerfiles::BtMessageFiles files(paths.appDir);
    for (const QLatin1StringView name : {workerfiles::kDev, workerfiles::kOpenDev, workerfiles::kScanDev})
        files.remove(name);
}

QString manualFileFor(const AppPaths &paths, int languageIndex)
{
    const QString english = paths.lan(QStringLiteral("/Qorv_Manual_EN.pdf"));
    QString chosen = english;
    if (languageIndex == 1)
        chosen = paths.lan(QStringLiteral("/Qorv_Manual_CN.pdf"));
    else if (languageIndex == 3)
        chosen = paths.lan(QStringLiteral("/Qorv_Manual_TW.pdf"));
    // Language 3 without its own file falls back to the English one; if that is missing too, the
    // last check gives an empty string. Language 2 starts with English.
    if (!QFileInfo(chosen).isFile())
        chosen = english;
    return QFileInfo(chosen).isFile() ? chosen : QString();
}

void openUserManual(const AppGlobals &g, platform::IMessages &messages, platform::IDocumentOpener &opener)
{
    const QString manual = manualFileFor(g.paths, g.LanguageIndex);
    if (manual.isEmpty()) {
        messages.information(g.texts.fileNotFound, g.MainTitle);
        return;
    }
    // One name serves all languages, so a manual opened after a language change replaces the
    // earlier copy.
    const QString copy = g.paths.lan(QStringLiteral("/Qorv_Manual_all.pdf"));
    copyOver(manual, copy);
    if (!QFileInfo(copy).isFile())
        return;
    if (!opener.open(copy))
        messages.information(g.texts.cantOpen + QStringLiteral(" (.pdf) : ") + copy, g.MainTitle);
}

void runUsbDriverInstaller(const AppGlobals &g, platform::IMessages &messages, platform::IProcesses &processes,
                           bool driverInstalled)
{
    const QString installer = g.paths.lan(mainfiles::kDriverInstaller);
    // A No ends the step before the installer is looked for.
    if (!messages.askYesNo(g.texts.usbRemove, mainfiles::kDriverCaption) || !QFileInfo(installer).isFile())
        return;
    // lan/ belongs to the user: rules another program put there are refused
    // here, before the administrator is asked (the step refuses them too).
    if (!platform::isShippedDeviceAccessRules(g.paths.lan(QLatin1Char('/') + platform::kDeviceAccessRulesName))) {
        messages.information(g.texts.usbRulesRefused, mainfiles::kDriverCaption);
        return;
    }
    const QString copy = g.paths.lan(mainfiles::kDriverInstallerCopy);
    copyOver(installer, copy);
    // Asked after the copy is made: a No here leaves the copy in the lan folder and starts
    // nothing.
    if (driverInstalled && !messages.askYesNo(g.texts.usbReinstall, mainfiles::kDriverCaption))
        return;
    if (QFileInfo(copy).isFile())
        processes.startDetached(copy, {}, g.paths.lanDir);
}

AboutSpace aboutSpace(const platform::IVolumes::Space &space)
{
    AboutSpace out;
    // The 100 MB reserve can make this negative: 40 MB free gives -60, which the last test turns
    // into an empty gauge. With 1124 MB free of 2048, 1024 remain and the gauge is 50.
    const double freeMb = double(space.freeBytes) / 1024.0 / 1024.0 - 100.0;
    const double totalMb = double(space.totalBytes) / 1024.0 / 1024.0;
    if (space.known && totalMb > 0.0) {
        out.gauge = int(roundHalfEven(freeMb / totalMb * 100.0));
        const double tenths = double(roundHalfEven(freeMb * 10.0)) / 10.0;
        // Fifteen significant digits in g format print no trailing zeros: 1024.0 becomes 1024M,
        // 51100.5 keeps its tenth.
        out.label = QString::number(tenths, 'g', 15) + QLatin1Char('M');
    }
    // Also reached by an unknown volume, whose gauge is still 0, and by a share that rounds to 0;
    // the label is then replaced as well.
    if (out.gauge <= 0) {
        out.gauge = 0;
        out.label = QStringLiteral("0M");
        out.warning = true;
    }
    return out;
}

} // namespace tl::core
