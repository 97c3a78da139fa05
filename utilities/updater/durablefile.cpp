/*
 * Copies files so that a crash leaves either the old or the complete new target, and forces data
 * to disk. A copy goes block by block into a temporary file, then through a shared last stage that
 * flushes, syncs, renames and syncs the folder. A caller with many files can skip the sync and
 * rename for each one, sync them together, and rename afterwards.
 */
#include "durablefile.h"

#include "tl/storedfile.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace tl::updater {

bool syncDescriptor(int fd) { return fd >= 0 && ::fsync(fd) == 0; }

bool syncFolder(const QString &folder) { return tl::syncFolder(folder); }

bool replaceFile(const QString &from, const QString &to)
{
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

namespace {

// A false result does not prove the old target is still there: if only the folder sync fails, the
// rename has already happened.
bool finish(QFile &file, const QString &tmp, const QString &target, bool rename, bool sync = true)
{
    // The flush must come first, because fsync covers only what has left QFile's own buffer.
    const bool ok = file.flush() && (!sync || syncDescriptor(file.handle())) && file.error() == QFileDevice::NoError;
    file.close();
    if (!ok || (rename && !replaceFile(tmp, target))) {
        QFile::remove(tmp);
        return false;
    }
    // Without the rename the caller renames and syncs the folder itself.
    return !rename || syncFolder(QFileInfo(target).absolutePath());
}

} // namespace

bool writeFileDurably(const QString &path, const QByteArray &bytes) { return tl::storeFile(path, bytes); }

bool copyFileDurably(const QString &source, const QString &target, const QString &tmpSuffix, bool rename, bool sync,
                     const std::function<void(qint64)> &onBytes)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QString tmp = target + tmpSuffix;
    if (tl::writeFaultInjected(tl::WriteStep::Create, tmp))
        return false;
    QFile out(tmp);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray buffer(256 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(buffer.data(), buffer.size());
        // A 600 KiB file typically passes as blocks of 256, 256 and 88 KiB, then a read of 0 ends
        // the loop.
        if (n < 0
            || (n > 0
                && (tl::writeFaultInjected(tl::WriteStep::Write, tmp) || out.write(buffer.constData(), n) != n))) {
            out.close();
            QFile::remove(tmp);
            return false;
        }
        if (n == 0)
            break;
        if (onBytes)
            onBytes(n);
    }
    // Set before the sync and rename, so the target never appears under its final name without the
    // source's permissions.
    out.setPermissions(in.permissions());
    return finish(out, tmp, target, rename, sync);
}

bool syncFiles(const QStringList &paths)
{
    if (!paths.isEmpty() && tl::writeFaultInjected(tl::WriteStep::Fsync, paths.constFirst()))
        return false;
    // fsyncs in parallel let the file system commit them together.
    std::atomic<qsizetype> next{0};
    std::atomic<bool> ok{true};
    // 40 paths get 16 threads, 3 get 3; an empty list gets one that finds no work, and the result
    // is true.
    const int workers = int(std::clamp<qsizetype>(paths.size(), 1, 16));
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w) {
        threads.emplace_back([&] {
            // The atomic counter gives each index to exactly one thread.
            for (qsizetype i = next++; i < paths.size(); i = next++) {
                const int fd = ::open(QFile::encodeName(paths.at(i)).constData(), O_RDONLY | O_CLOEXEC);
                if (fd < 0 || ::fsync(fd) != 0)
                    ok = false;
                if (fd >= 0)
                    ::close(fd);
            }
        });
    }
    for (std::thread &t : threads)
        t.join();
    return ok;
}

} // namespace tl::updater
