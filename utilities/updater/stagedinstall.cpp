#include "stagedinstall.h"

#include "durablefile.h"
#include "safepath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

namespace tl::updater {

namespace {

struct Step {
    QString source;
    QString target;
    QString backup;
    bool hadOriginal = false;
    bool swapped = false;
    bool backedUp = false;
};

// Makes the parent folders of path that are missing, remembering them
// (deepest last) so a failed install can remove them again.
bool makeParents(const QString &root, const QString &path, QStringList *made)
{
    const QString parent = QFileInfo(path).path();
    QStringList missing;
    for (QString p = parent; p.size() > root.size() && !QFileInfo::exists(p); p = QFileInfo(p).path())
        missing.prepend(p);
    for (const QString &p : missing) {
        if (!QDir().mkdir(p))
            return false;
        made->append(p);
    }
    return true;
}

void removeMade(const QStringList &made)
{
    for (auto it = made.crbegin(); it != made.crend(); ++it)
        QDir().rmdir(*it);
}

} // namespace

InstallResult installStaged(const QString &appDir, const QList<InstallItem> &items, const QString &backupDir,
                            const InstallOptions &options)
{
    InstallResult result;
    QList<Step> steps;
    QHash<QString, int> byTarget; // a later item for the same target wins
    for (const InstallItem &item : items) {
        const std::optional<QString> target = pathBelow(appDir, item.targetRelative);
        const std::optional<QString> backup = pathBelow(backupDir, item.targetRelative);
        if (!target || !backup) {
            result.failedPath = item.targetRelative;
            return result;
        }
        Step step{item.source, *target, *backup};
        if (byTarget.contains(*target))
            steps[byTarget.value(*target)] = step;
        else {
            byTarget.insert(*target, int(steps.size()));
            steps.append(step);
        }
    }

    QStringList made;
    auto undo = [&](const QString &at) {
        for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
            QFile::remove(it->target + QStringLiteral(".new"));
            if (it->swapped)
                QFile::remove(it->target);
            if (it->backedUp)
                replaceFile(it->backup, it->target);
        }
        removeMade(made);
        result.ok = false;
        result.failedPath = at;
        return result;
    };

    // 1. Every new file beside its target.
    for (Step &step : steps) {
        const QFileInfo existing(step.target);
        step.hadOriginal = existing.exists();
        if ((step.hadOriginal && !existing.isFile()) || !makeParents(appDir, step.target, &made)
            || !copyFileDurably(step.source, step.target, QStringLiteral(".new"), false, false))
            return undo(step.target);
    }
    QStringList written;
    for (const Step &step : steps)
        written.append(step.target + QStringLiteral(".new"));
    if (!syncFiles(written))
        return undo(steps.constFirst().target);
    // 2. Originals aside, new files in place.
    for (int i = 0; i < steps.size(); ++i) {
        Step &step = steps[i];
        if (options.beforeSwap && !options.beforeSwap(i))
            return undo(step.target);
        if (step.hadOriginal) {
            QFile::remove(step.backup);
            if (!QDir().mkpath(QFileInfo(step.backup).path()) || !replaceFile(step.target, step.backup))
                return undo(step.target);
            step.backedUp = true;
        }
        if (!replaceFile(step.target + QStringLiteral(".new"), step.target))
            return undo(step.target);
        step.swapped = true;
    }
    // 3. Durable, and every file where it belongs.
    QSet<QString> folders;
    for (const Step &step : steps) {
        if (QFileInfo(step.target).size() != QFileInfo(step.source).size())
            return undo(step.target);
        folders.insert(QFileInfo(step.target).path());
    }
    for (const QString &folder : folders)
        syncFolder(folder);
    result.ok = true;
    return result;
}

} // namespace tl::updater
