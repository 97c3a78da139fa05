#pragma once

#include "installjournal.h"

#include <QList>
#include <QString>

#include <functional>

namespace tl::updater {

// Installs files into the program folder so that it ends with all of them or
// none, even when the process is killed or the power fails on the way:
//   1. the journal (state staging) names every target and every folder the
//      install will make;
//   2. every new file is put beside its target as "<target>.new" (moved
//      from the staging folder when it is on the same file system and used
//      once, else copied) and made durable;
//   3. the journal, now in state swapping;
//   4. every original is linked (or copied) into the backup folder;
//   5. each "<target>.new" is renamed over its target: a target is always
//      either its original or its new file, never missing;
//   6. the journal is removed, then the backup.
// A failure on the way puts every original back and removes what was added
// (folders made included). A kill is finished or undone by the next start
// (finishInterruptedInstall).
struct InstallItem {
    QString source;         // an existing file (the extracted package)
    QString targetRelative; // below the program folder; checked again here
};

struct InstallResult {
    bool ok = false;
    QString failedPath; // the file the install stopped at
};

struct InstallOptions {
    // The version being installed, kept in the journal for the next start.
    QString version;
    // Bytes of new files staged so far out of the total; called from the
    // thread the install runs on.
    std::function<void(qint64 done, qint64 total)> progress;
    // Test hook: asked before each swap with the item's index; false fails
    // the install there, as a failed rename would.
    std::function<bool(int)> beforeSwap;
};

// Every step that changes the disk first asks the write path's fault hook
// (tl::writeFaultInjected), so the crash tests can kill or fail it there.
InstallResult installStaged(const InstallFolders &folders, const QList<InstallItem> &items,
                            const InstallOptions &options = {});

} // namespace tl::updater
