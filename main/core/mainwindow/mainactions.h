#pragma once

#include "core/settings/language.h"
#include "tl/apppaths.h"
#include "tl/platform/volumes.h"

#include <QString>

#include <optional>

namespace tl::platform {
class IDocumentOpener;
class IMessages;
class IPeers;
class IProcesses;
} // namespace tl::platform

namespace tl::core {

struct AppGlobals;

// The files the main window looks after, below the program folder.
namespace mainfiles {
inline const QString kUpdater = QStringLiteral("Caddovar");
inline const QString kUpdaterCopy = QStringLiteral("Caddovel");
inline const QString kBtServer = QStringLiteral("Tavrosk");
inline const QString kBtServerCopy = QStringLiteral("Tavrosk_tmp");
// The device-access step in the lan folder: it installs udev rules for the
// USB-serial cable and the HID bridge chips through pkexec (the kernel has
// the drivers). "Installed" means its rules file exists.
inline const QString kDriverInstaller = QStringLiteral("/Fenwerry");
inline const QString kDriverInstallerCopy = QStringLiteral("/FenwerryA");
inline const QString kDriverCaption = QStringLiteral("PL-2303 USB-to-Serial Driver");
} // namespace mainfiles

// FormCreate: results of an earlier run's Bluetooth workers are deleted and
// the shipped list of accepted wireless device names is put in place.
void mainFormCreateFiles(const AppPaths &paths);

// The data-file names each followed by ";".
QString dataFileFilter();

struct MainShowOutcome {
    MainFormTexts texts;
    // Set when "temp" or one of its work folders could not be prepared: the
    // error is shown and the remaining steps were skipped.
    QString error;
    // Whether the update menu item is enabled; nothing when the step did not
    // run (the item keeps its state).
    std::optional<bool> updateEnabled;
};

// FormShow in its order: the worker stop, the selected patient cleared, the
// main window's texts, the data-file filter, the work folders and the
// working copies of the updater and the Bluetooth server.
MainShowOutcome mainFormShow(AppGlobals &g, platform::IPeers &peers, const QString &versionLabelCaption);

// Before the Bluetooth connection window opens: one close request to the
// "Wireless Device" worker and the files of its last scan removed.
void prepareWirelessWindow(const AppPaths &paths, platform::IPeers &peers);

// The user manual of a language (simplified and traditional Chinese have
// their own, every other language the English one); the English manual when
// the language's own is missing; empty when there is none.
QString manualFileFor(const AppPaths &paths, int languageIndex);

// mnu_manual: opens a working copy of the manual with the desktop's viewer.
// The process's current folder is never changed.
void openUserManual(const AppGlobals &g, platform::IMessages &messages, platform::IDocumentOpener &opener);

// mnu_USBdrv: asks, then starts a working copy of the driver installer in
// the lan folder without waiting. driverInstalled asks a second question.
void runUsbDriverInstaller(const AppGlobals &g, platform::IMessages &messages, platform::IProcesses &processes,
                           bool driverInstalled);

// The about box's disk gauge: free megabytes above a 100 MB reserve as a
// share of the volume. A volume of unknown or zero size shows an empty gauge.
struct AboutSpace {
    int gauge = 0; // per cent
    QString label; // free megabytes, e.g. "51100.5M"
    bool warning = false;
};
AboutSpace aboutSpace(const platform::IVolumes::Space &space);

} // namespace tl::core
