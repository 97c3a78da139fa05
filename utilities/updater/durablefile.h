#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace tl::updater {

// The updater's file writes: a temporary name beside the target, every write
// checked, flush and fsync, rename over the target, fsync of the folder. A
// reader (or a crash) sees the old file or the whole new one.

bool syncFolder(const QString &folder);
// fsync of an open file descriptor's data.
bool syncDescriptor(int fd);
bool writeFileDurably(const QString &path, const QByteArray &bytes);
// Copies source to target (replacing it) the same way; tmpSuffix names the
// temporary file (target + tmpSuffix), which stays on success only when
// rename is false (the caller renames it and syncs the folder itself; with
// sync false also the file, through syncFiles).
// Every block written is handed to onBytes. The write path's fault hook
// is asked before the file is made and before each block.
bool copyFileDurably(const QString &source, const QString &target, const QString &tmpSuffix = QStringLiteral(".new"),
                     bool rename = true, bool sync = true, const std::function<void(qint64)> &onBytes = {});
// fsync of many files at once (the fault hook asked once, as Fsync).
bool syncFiles(const QStringList &paths);
// rename(2): replaces an existing target in one step (QFile::rename does not).
bool replaceFile(const QString &from, const QString &to);

} // namespace tl::updater
