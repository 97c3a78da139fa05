#include "installjournal.h"

#include "durablefile.h"
#include "safepath.h"

#include "tl/inifile.h"
#include "tl/storedfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QUrl>

namespace tl::updater {

namespace {

const QByteArray kMagic = "tessaloom-install 1";
constexpr qint64 kJournalMax = 4 * 1024 * 1024;

QByteArray encode(const QString &text) { return QUrl::toPercentEncoding(text, "/"); }
QString decode(const QByteArray &text) { return QUrl::fromPercentEncoding(text); }

} // namespace

InstallFolders InstallFolders::of(const QString &appDir)
{
    const QString download = appDir + QStringLiteral("/download_files");
    return {appDir, download + QStringLiteral("/backup"), download + QStringLiteral("/install.journal")};
}

QByteArray InstallJournal::toBytes() const
{
    QByteArray out = kMagic + '\n';
    out += state == State::Staging ? "state staging\n" : "state swapping\n";
    out += "version " + encode(version) + '\n';
    for (const QString &folder : madeFolders)
        out += "folder " + encode(folder) + '\n';
    for (const Item &item : items)
        out += "item " + QByteArray(item.hadOriginal ? "1 " : "0 ") + QByteArray::number(item.newSize) + ' '
               + encode(item.target) + '\n';
    return out;
}

std::optional<InstallJournal> InstallJournal::fromBytes(const QByteArray &bytes)
{
    const QList<QByteArray> lines = bytes.split('\n');
    if (lines.size() < 3 || lines[0] != kMagic)
        return std::nullopt;
    InstallJournal j;
    if (lines[1] == "state staging")
        j.state = State::Staging;
    else if (lines[1] == "state swapping")
        j.state = State::Swapping;
    else
        return std::nullopt;
    if (!lines[2].startsWith("version "))
        return std::nullopt;
    j.version = decode(lines[2].mid(8));
    for (qsizetype i = 3; i < lines.size(); ++i) {
        const QList<QByteArray> parts = lines[i].split(' ');
        if (parts.size() == 1 && parts[0].isEmpty())
            continue;
        // Every path is checked again: the journal lies in a folder the
        // user owns, and a changed one must not reach outside the program.
        if (parts.size() == 2 && parts[0] == "folder") {
            const std::optional<QString> folder = checkedRelativePath(decode(parts[1]));
            if (!folder)
                return std::nullopt;
            j.madeFolders.append(*folder);
        } else if (parts.size() == 4 && parts[0] == "item" && (parts[1] == "0" || parts[1] == "1")) {
            bool ok = false;
            Item item;
            item.hadOriginal = parts[1] == "1";
            item.newSize = parts[2].toLongLong(&ok);
            const std::optional<QString> target = checkedRelativePath(decode(parts[3]));
            if (!ok || item.newSize < 0 || !target)
                return std::nullopt;
            item.target = *target;
            j.items.append(item);
        } else {
            return std::nullopt;
        }
    }
    return j;
}

namespace {

bool removeBackup(const QString &backup)
{
    if (!QFileInfo::exists(backup))
        return true;
    if (writeFaultInjected(WriteStep::Remove, backup))
        return false;
    return QDir(backup).removeRecursively();
}

// A path below the program folder for a journal's relative name, nothing
// when a link on the way would lead out.
std::optional<QString> below(const QString &root, const QString &relative) { return pathBelow(root, relative); }

} // namespace

RecoveryResult finishInterruptedInstall(const InstallFolders &f)
{
    RecoveryResult r;
    if (!QFileInfo::exists(f.journal)) {
        // A run that ended after its journal but before its clean-up.
        if (QFileInfo::exists(f.backup))
            removeBackup(f.backup);
        return r;
    }
    QFile file(f.journal);
    std::optional<InstallJournal> journal;
    if (file.open(QIODevice::ReadOnly) && file.size() <= kJournalMax)
        journal = InstallJournal::fromBytes(file.readAll());
    file.close();
    if (!journal) {
        r.outcome = Recovery::Failed;
        r.detail = QStringLiteral("the install journal cannot be read: ") + f.journal;
        return r;
    }
    r.version = journal->version;

    struct Place {
        QString target, fresh, backup;
        bool hadOriginal;
        qint64 newSize;
    };
    QList<Place> places;
    for (const InstallJournal::Item &item : journal->items) {
        const std::optional<QString> target = below(f.app, item.target);
        const std::optional<QString> backup = below(f.backup, item.target);
        if (!target || !backup) {
            r.outcome = Recovery::Failed;
            r.detail = QStringLiteral("the install journal names a path that leads out: ") + item.target;
            return r;
        }
        places.append({*target, *target + QStringLiteral(".new"), *backup, item.hadOriginal, item.newSize});
    }

    // Finish when every file is new or has its whole new copy beside it.
    bool finish = journal->state == InstallJournal::State::Swapping;
    for (const Place &p : places) {
        const QFileInfo fresh(p.fresh);
        const QFileInfo target(p.target);
        if (fresh.exists() ? fresh.size() != p.newSize : !(target.isFile() && target.size() == p.newSize))
            finish = false;
    }
    QSet<QString> folders;
    bool ok = true;
    if (finish) {
        for (const Place &p : places) {
            if (!QFileInfo::exists(p.fresh))
                continue;
            folders.insert(QFileInfo(p.target).path());
            if (writeFaultInjected(WriteStep::Rename, p.target) || !replaceFile(p.fresh, p.target))
                ok = false;
        }
        r.outcome = Recovery::Finished;
    } else {
        for (auto it = places.crbegin(); it != places.crend(); ++it) {
            const Place &p = *it;
            folders.insert(QFileInfo(p.target).path());
            if (QFileInfo::exists(p.fresh)) {
                // Not yet in place: the target is still the original (or absent).
                if (writeFaultInjected(WriteStep::Remove, p.fresh) || !QFile::remove(p.fresh))
                    ok = false;
            } else if (journal->state == InstallJournal::State::Swapping) {
                // In place: the original comes back from the backup.
                if (p.hadOriginal) {
                    if (!QFileInfo::exists(p.backup) || writeFaultInjected(WriteStep::Rename, p.target)
                        || !replaceFile(p.backup, p.target))
                        ok = false;
                } else if (QFileInfo::exists(p.target)
                           && (writeFaultInjected(WriteStep::Remove, p.target) || !QFile::remove(p.target))) {
                    ok = false;
                }
            }
        }
        for (auto it = journal->madeFolders.crbegin(); it != journal->madeFolders.crend(); ++it) {
            if (const std::optional<QString> folder = below(f.app, *it)) {
                QDir().rmdir(*folder); // only when empty
                folders.insert(QFileInfo(*folder).path());
            }
        }
        r.outcome = Recovery::RolledBack;
    }
    for (const QString &folder : folders) {
        if (QFileInfo(folder).isDir() && !syncFolder(folder)) // (a folder made by the install may be gone)
            ok = false;
    }
    if (!ok) {
        r.outcome = Recovery::Failed;
        r.detail = QStringLiteral("the interrupted install could not be ") + (finish ? "finished" : "undone");
        return r;
    }
    // The journal goes first; the originals only once nothing needs them.
    if (!removeStoredFile(f.journal)) {
        r.outcome = Recovery::Failed;
        r.detail = QStringLiteral("the install journal cannot be removed");
        return r;
    }
    removeBackup(f.backup);
    r.detail = finish ? QStringLiteral("interrupted install finished") : QStringLiteral("interrupted install undone");
    return r;
}

QString recoveryMessage(const RecoveryResult &result, const QString &languageFile)
{
    if (result.outcome != Recovery::Finished && result.outcome != Recovery::RolledBack)
        return {};
    const bool finished = result.outcome == Recovery::Finished;
    const QString fallback =
        finished ? QStringLiteral("An update that was cut short has been completed: the new version is installed.")
                 : QStringLiteral("An update that was cut short has been undone: the previous version is installed.");
    if (!QFileInfo(languageFile).isFile())
        return fallback;
    return IniFile(languageFile)
        .readString(QStringLiteral("Var_def"), finished ? QStringLiteral("updFinished") : QStringLiteral("updUndone"),
                    fallback);
}

} // namespace tl::updater
