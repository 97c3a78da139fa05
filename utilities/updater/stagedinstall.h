#pragma once

#include <QList>
#include <QString>

#include <functional>

namespace tl::updater {

// Installs files into the program folder so that it ends with all of them or
// none: every new file is first written beside its target as "<target>.new"
// (fsynced); then each original is moved into the backup folder and the new
// file renamed over its place. Any failure puts every original back, removes
// what was added (folders made included) and leaves the folder as it was.
struct InstallItem {
    QString source;         // an existing file (the extracted package)
    QString targetRelative; // below the program folder; checked again here
};

struct InstallResult {
    bool ok = false;
    QString failedPath; // the file the install stopped at
};

struct InstallOptions {
    // Test hook: asked before each swap with the item's index; false fails
    // the install there, as a failed rename would.
    std::function<bool(int)> beforeSwap;
};

InstallResult installStaged(const QString &appDir, const QList<InstallItem> &items, const QString &backupDir,
                            const InstallOptions &options = {});

} // namespace tl::updater
