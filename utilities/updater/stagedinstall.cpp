#include "stagedinstall.h"

#include "durablefile.h"
#include "safepath.h"

#include "tl/storedfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <unistd.h>

#include <cerrno>

namespace tl::updater {

namespace {

struct Step {
    QString source;
    QString relative;
    QString target;
    QString fresh; // target + ".new"
    QString backup;
    qint64 size = 0;
    qint64 oldSize = -1;
    bool hadOriginal = false;
    bool moved = false; // fresh was renamed from source (and goes back on undo)
    bool staged = false;
    bool swapped = false;
};

// Moves source to target when both are on one file system, else nothing.
bool moveFile(const QString &source, const QString &target)
{
    return ::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) == 0;
}

// A second name for the original in the backup folder; a copy where links
// are not possible.
bool keepOriginal(const QString &target, const QString &backup)
{
    if (writeFaultInjected(WriteStep::Create, backup))
        return false;
    QFile::remove(backup);
    if (::link(QFile::encodeName(target).constData(), QFile::encodeName(backup).constData()) == 0)
        return true;
    return copyFileDurably(target, backup, QStringLiteral(".tmp"), true, true);
}

bool storeJournal(const InstallFolders &f, const InstallJournal &journal)
{
    return QDir().mkpath(QFileInfo(f.journal).path()) && storeFile(f.journal, journal.toBytes());
}

} // namespace

InstallResult installStaged(const InstallFolders &f, const QList<InstallItem> &items, const InstallOptions &options)
{
    InstallResult result;
    QList<Step> steps;
    QHash<QString, int> byTarget; // a later item for the same target wins
    QHash<QString, int> sourceUses;
    for (const InstallItem &item : items) {
        const std::optional<QString> relative = checkedRelativePath(item.targetRelative);
        const std::optional<QString> target = pathBelow(f.app, item.targetRelative);
        const std::optional<QString> backup = pathBelow(f.backup, item.targetRelative);
        // The updater's own folder holds the journal and the originals an
        // undo needs: no install writes there.
        if (!relative || !target || !backup || inUpdaterFolder(*relative)) {
            result.failedPath = item.targetRelative;
            return result;
        }
        Step step{item.source, *relative, *target, *target + QStringLiteral(".new"), *backup};
        if (byTarget.contains(*target)) {
            steps[byTarget.value(*target)] = step;
        } else {
            byTarget.insert(*target, int(steps.size()));
            steps.append(step);
        }
    }
    for (const Step &step : steps)
        ++sourceUses[step.source];

    // The plan: what exists, what is new, which folders are missing.
    InstallJournal journal;
    journal.version = options.version;
    qint64 total = 0;
    for (Step &step : steps) {
        const QFileInfo existing(step.target);
        const QFileInfo source(step.source);
        step.hadOriginal = existing.exists() || existing.isSymLink();
        step.oldSize = step.hadOriginal ? existing.size() : -1;
        step.size = source.size();
        if ((step.hadOriginal && (!existing.isFile() || existing.isSymLink())) || !source.isFile()) {
            result.failedPath = step.target;
            return result;
        }
        total += step.size;
        QStringList missing;
        for (QString p = QFileInfo(step.target).path(); p.size() > f.app.size() && !QFileInfo::exists(p);
             p = QFileInfo(p).path())
            missing.prepend(p.mid(f.app.size() + 1));
        for (const QString &m : missing) {
            if (!journal.madeFolders.contains(m))
                journal.madeFolders.append(m);
        }
        journal.items.append({step.relative, step.hadOriginal, step.size, step.oldSize});
    }

    // 1. The journal names everything before anything is written.
    if (QFileInfo::exists(f.backup)
        && (writeFaultInjected(WriteStep::Remove, f.backup) || !QDir(f.backup).removeRecursively())) {
        result.failedPath = f.backup;
        return result;
    }
    if (!storeJournal(f, journal)) {
        result.failedPath = f.journal;
        return result;
    }

    QStringList made;
    bool swapping = false; // the journal says so: the next start may finish
    // Every step of the undo asks the fault hook first, as the install's do.
    auto hooked = [](WriteStep kind, const QString &path, auto &&act) {
        return !writeFaultInjected(kind, path) && act();
    };
    auto undo = [&](const QString &at) {
        bool clean = true;
        if (swapping) {
            // Before the first original goes back: a start after a kill in
            // the middle of the undo must not take a file put back for a new
            // one. Should the journal not store, the undo goes on: once all
            // is back, what the journal says no longer matters.
            journal.state = InstallJournal::State::Undoing;
            storeJournal(f, journal);
        }
        QSet<QString> touched;
        for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
            if (it->swapped) {
                touched.insert(QFileInfo(it->target).path());
                if (it->hadOriginal)
                    clean = hooked(WriteStep::Rename, it->target, [&] { return replaceFile(it->backup, it->target); })
                            && clean;
                else
                    clean = hooked(WriteStep::Remove, it->target, [&] { return QFile::remove(it->target); }) && clean;
            } else if (it->staged) {
                touched.insert(QFileInfo(it->fresh).path());
                if (it->moved) {
                    touched.insert(QFileInfo(it->source).path());
                    clean =
                        hooked(WriteStep::Rename, it->source, [&] { return moveFile(it->fresh, it->source); }) && clean;
                } else {
                    clean = hooked(WriteStep::Remove, it->fresh, [&] { return QFile::remove(it->fresh); }) && clean;
                }
            }
        }
        for (auto it = made.crbegin(); it != made.crend(); ++it) {
            QDir().rmdir(*it); // only when empty
            touched.insert(QFileInfo(*it).path());
        }
        for (const QString &folder : touched) {
            if (QFileInfo(folder).isDir())
                clean = syncFolder(folder) && clean;
        }
        // With everything back the journal goes; otherwise the next start
        // finishes the undo from it.
        if (clean && removeStoredFile(f.journal))
            hooked(WriteStep::Remove, f.backup, [&] { return QDir(f.backup).removeRecursively(); });
        result.ok = false;
        result.failedPath = at;
        return result;
    };

    // 2. Every new file beside its target, durable.
    for (const QString &m : journal.madeFolders) {
        const QString folder = f.app + QLatin1Char('/') + m;
        if (writeFaultInjected(WriteStep::Create, folder) || !QDir().mkdir(folder))
            return undo(folder);
        made.append(folder);
    }
    qint64 done = 0;
    QSet<QString> folders;
    for (Step &step : steps) {
        folders.insert(QFileInfo(step.target).path());
        if (sourceUses.value(step.source) == 1 && !writeFaultInjected(WriteStep::Rename, step.fresh)
            && moveFile(step.source, step.fresh)) {
            step.moved = step.staged = true;
            done += step.size;
        } else {
            step.staged =
                copyFileDurably(step.source, step.target, QStringLiteral(".new"), false, false, [&](qint64 n) {
                    done += n;
                    if (options.progress)
                        options.progress(done, total);
                });
            if (!step.staged)
                return undo(step.target);
        }
        if (options.progress)
            options.progress(done, total);
    }
    QStringList fresh;
    for (const Step &step : steps)
        fresh.append(step.fresh);
    if (!syncFiles(fresh))
        return undo(steps.isEmpty() ? f.app : steps.constFirst().target);
    for (const QString &folder : folders) {
        if (!syncFolder(folder))
            return undo(folder);
    }

    // 3. From here on the next start can finish the install.
    journal.state = InstallJournal::State::Swapping;
    swapping = true; // (also when the store fails after its rename)
    if (!storeJournal(f, journal))
        return undo(f.journal);

    // 4. The originals kept aside (a second name, no copy of the bytes).
    QSet<QString> backupFolders;
    for (const Step &step : steps) {
        if (!step.hadOriginal)
            continue;
        const QString folder = QFileInfo(step.backup).path();
        if (!QDir().mkpath(folder) || !keepOriginal(step.target, step.backup))
            return undo(step.target);
        backupFolders.insert(folder);
    }
    for (const QString &folder : backupFolders) {
        if (!syncFolder(folder))
            return undo(folder);
    }

    // 5. New files in place, each in one rename.
    for (int i = 0; i < steps.size(); ++i) {
        Step &step = steps[i];
        if (options.beforeSwap && !options.beforeSwap(i))
            return undo(step.target);
        if (writeFaultInjected(WriteStep::Rename, step.target) || !replaceFile(step.fresh, step.target))
            return undo(step.target);
        step.swapped = true;
    }
    for (const Step &step : steps) {
        if (QFileInfo(step.target).size() != step.size)
            return undo(step.target);
    }
    for (const QString &folder : folders) {
        if (!syncFolder(folder))
            return undo(folder);
    }

    // 6. Done: the journal, then what it needed.
    result.ok = true;
    if (!removeStoredFile(f.journal))
        return result; // installed; the next start sees every file new and finishes

    if (!writeFaultInjected(WriteStep::Remove, f.backup))
        QDir(f.backup).removeRecursively();
    return result;
}

} // namespace tl::updater
