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

bool inUpdaterFolder(const QString &relative)
{
    const QString first = relative.section(QLatin1Char('/'), 0, 0);
    return first.compare(kDownloadFolderName, Qt::CaseInsensitive) == 0;
}

InstallFolders InstallFolders::of(const QString &appDir)
{
    const QString download = appDir + QLatin1Char('/') + kDownloadFolderName;
    return {appDir, download + QStringLiteral("/backup"), download + QStringLiteral("/install.journal"),
            download + QLatin1Char('/') + kPackageFileName, download + QStringLiteral("/tempdl2")};
}

QByteArray InstallJournal::toBytes() const
{
    QByteArray out = kMagic + '\n';
    out += state == State::Staging    ? "state staging\n"
           : state == State::Swapping ? "state swapping\n"
                                      : "state undoing\n";
    out += "version " + encode(version) + '\n';
    for (const QString &folder : madeFolders)
        out += "folder " + encode(folder) + '\n';
    for (const Item &item : items)
        out += "item " + QByteArray(item.hadOriginal ? "1 " : "0 ") + QByteArray::number(item.newSize) + ' '
               + QByteArray::number(item.hadOriginal ? item.oldSize : -1) + ' ' + encode(item.target) + '\n';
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
    else if (lines[1] == "state undoing")
        j.state = State::Undoing;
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
        // user owns, and a changed one must not reach outside the program,
        // nor into the updater's folder, where an undo could remove the
        // journal itself or the originals it still needs.
        const auto path = [](const QByteArray &text) -> std::optional<QString> {
            const std::optional<QString> p = checkedRelativePath(decode(text));
            return p && !inUpdaterFolder(*p) ? p : std::nullopt;
        };
        if (parts.size() == 2 && parts[0] == "folder") {
            const std::optional<QString> folder = path(parts[1]);
            if (!folder)
                return std::nullopt;
            j.madeFolders.append(*folder);
        } else if ((parts.size() == 4 || parts.size() == 5) && parts[0] == "item"
                   && (parts[1] == "0" || parts[1] == "1")) {
            bool ok = false, oldOk = true;
            Item item;
            item.hadOriginal = parts[1] == "1";
            item.newSize = parts[2].toLongLong(&ok);
            if (parts.size() == 5)
                item.oldSize = parts[3].toLongLong(&oldOk);
            const std::optional<QString> target = path(parts.constLast());
            if (!ok || !oldOk || item.newSize < 0 || item.oldSize < -1 || (!item.hadOriginal && item.oldSize != -1)
                || !target)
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

// Removes a file, a link or a folder with what it holds (a link is removed,
// never followed).
bool removeTree(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return true;
    if (writeFaultInjected(WriteStep::Remove, path))
        return false;
    if (info.isDir() && !info.isSymLink())
        return QDir(path).removeRecursively();
    return QFile::remove(path);
}

// A path below the program folder for a journal's relative name, nothing
// when a link on the way would lead out.
std::optional<QString> below(const QString &root, const QString &relative) { return pathBelow(root, relative); }

bool isRegularFile(const QFileInfo &info) { return info.isFile() && !info.isSymLink(); }

struct Place {
    QString target, fresh, backup;
    bool hadOriginal;
    qint64 newSize, oldSize;

    bool isWholeNew() const
    {
        const QFileInfo t(target);
        return isRegularFile(t) && t.size() == newSize;
    }
    // The original, or nothing where there was none. Its size is all a
    // start has to tell it by once the undo has used its set-aside copy.
    bool isOriginal() const
    {
        const QFileInfo t(target);
        if (!hadOriginal)
            return !t.exists() && !t.isSymLink();
        return isRegularFile(t) && (oldSize < 0 || t.size() == oldSize);
    }
};

RecoveryResult failed(RecoveryResult r, const QString &detail)
{
    r.outcome = Recovery::Failed;
    r.detail = detail;
    return r;
}

} // namespace

RecoveryResult finishInterruptedInstall(const InstallFolders &f)
{
    // Nothing below needs them, whatever the journal says: the new files
    // wait beside their targets, the originals in the backup folder.
    if (!f.package.isEmpty()) {
        removeTree(f.package);
        removeTree(f.package + QStringLiteral(".part"));
    }
    if (!f.unpacked.isEmpty())
        removeTree(f.unpacked);

    RecoveryResult r;
    if (!QFileInfo::exists(f.journal)) {
        // A run that ended after its journal but before its clean-up.
        removeTree(f.backup);
        return r;
    }
    QFile file(f.journal);
    std::optional<InstallJournal> journal;
    if (file.open(QIODevice::ReadOnly) && file.size() <= kJournalMax)
        journal = InstallJournal::fromBytes(file.readAll());
    file.close();
    if (!journal)
        return failed(r, QStringLiteral("the install journal cannot be read: ") + f.journal);
    r.version = journal->version;

    QList<Place> places;
    for (const InstallJournal::Item &item : journal->items) {
        const std::optional<QString> target = below(f.app, item.target);
        const std::optional<QString> backup = below(f.backup, item.target);
        if (!target || !backup)
            return failed(r, QStringLiteral("the install journal names a path that leads out: ") + item.target);
        places.append({*target, *target + QStringLiteral(".new"), *backup, item.hadOriginal, item.newSize,
                       item.hadOriginal ? item.oldSize : -1});
    }

    // Finish when every file is new or has its whole new copy beside it.
    // While the journal exists a file put in place still has its original
    // set aside: one whose original is gone was put back by an undo.
    bool finish = journal->state == InstallJournal::State::Swapping;
    for (const Place &p : places) {
        const QFileInfo fresh(p.fresh);
        if (fresh.exists() ? fresh.size() != p.newSize
                           : !(p.isWholeNew() && (!p.hadOriginal || QFileInfo::exists(p.backup))))
            finish = false;
    }
    if (!finish && journal->state == InstallJournal::State::Swapping) {
        // Before the first original goes back: a start after a kill in the
        // middle of this undo must not take a file put back for a new one.
        InstallJournal undoing = *journal;
        undoing.state = InstallJournal::State::Undoing;
        if (!storeFile(f.journal, undoing.toBytes()))
            return failed(r, QStringLiteral("the install journal cannot be stored"));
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
            } else if (journal->state != InstallJournal::State::Staging) {
                // In place, or already put back: an original still set aside
                // comes back; one that is not was used by the undo before.
                if (p.hadOriginal) {
                    if (QFileInfo::exists(p.backup)
                        && (writeFaultInjected(WriteStep::Rename, p.target) || !replaceFile(p.backup, p.target)))
                        ok = false;
                } else if (QFileInfo(p.target).exists()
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
    const QString verb = finish ? QStringLiteral("finished") : QStringLiteral("undone");
    if (!ok)
        return failed(r, QStringLiteral("the interrupted install could not be ") + verb);
    // The journal goes only once every target is what the start says it is.
    for (const Place &p : places) {
        if (finish ? !p.isWholeNew() : !p.isOriginal())
            return failed(r, QStringLiteral("the interrupted install could not be %1: %2 is neither its original "
                                            "nor its whole new file")
                                 .arg(verb, p.target));
    }
    // The journal goes first; the originals only once nothing needs them.
    if (!removeStoredFile(f.journal))
        return failed(r, QStringLiteral("the install journal cannot be removed"));
    removeTree(f.backup);
    r.detail = QStringLiteral("interrupted install ") + verb;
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
