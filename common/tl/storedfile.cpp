/*
 * Replaces files so that a reader finds either the old content or the complete new one. StoredFile
 * is a write-only QIODevice: open creates a temporary beside the target, write fills it, and
 * commit checks and syncs it and renames it over the target. Until that rename the target is
 * untouched, and an error in commit, close or destruction removes the temporary. storeFile and
 * storeFileCopy wrap this sequence. A process-wide hook can make single steps fail, to exercise
 * the error paths.
 */
#include "tl/storedfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tl {

namespace {

WriteFaultHook &faultHook()
{
    static WriteFaultHook hook;
    return hook;
}

const QLatin1String kTempMark(".tlw-");
constexpr qint64 kCopyBlock = 4 * 1024 * 1024;

QString describe(const QString &what, const QString &path, int err)
{
    return QStringLiteral("%1 %2: %3").arg(what, QDir::toNativeSeparators(path), QString::fromLocal8Bit(strerror(err)));
}

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

QByteArray nativePath(const QString &path) { return QFile::encodeName(path); }

} // namespace

const char *writeStepName(WriteStep step)
{
    switch (step) {
    case WriteStep::Create:
        return "create";
    case WriteStep::Write:
        return "write";
    case WriteStep::Flush:
        return "flush";
    case WriteStep::Fsync:
        return "fsync";
    case WriteStep::Rename:
        return "rename";
    case WriteStep::FsyncFolder:
        return "fsync-folder";
    case WriteStep::Remove:
        return "remove";
    case WriteStep::Commit:
        return "commit";
    case WriteStep::Committed:
        return "committed";
    }
    return "?";
}

void setWriteFaultHook(WriteFaultHook hook) { faultHook() = std::move(hook); }

bool writeFaultInjected(WriteStep step, const QString &path)
{
    const WriteFaultHook &hook = faultHook();
    return hook && hook(step, path);
}

// A temporary is named by the final name, the mark and six characters: a.ini.tlw-abc123 has the
// mark at 5 and 5 + 5 + 6 = 16 characters. A mark at 0 is refused, as no final name stands before
// it.
bool isStoredFileTemporary(const QString &fileName)
{
    const qsizetype at = fileName.lastIndexOf(kTempMark);
    return at > 0 && fileName.size() == at + kTempMark.size() + 6;
}

void removeStaleTemporaries(const QString &finalPath)
{
    const QFileInfo info(finalPath);
    const QDir folder = info.absoluteDir();
    const QString prefix = info.fileName() + kTempMark;
    for (const QString &name :
         folder.entryList({prefix + QStringLiteral("*")}, QDir::Files | QDir::Hidden | QDir::System)) {
        // The length check keeps to temporaries of this very file, as the pattern also matches
        // longer names. A temporary still being written looks like a leftover, so no write of this
        // file may be under way.
        if (isStoredFileTemporary(name) && name.size() == prefix.size() + 6)
            ::unlink(nativePath(folder.filePath(name)).constData());
    }
}

// Makes a new, renamed or removed name in the folder last through a power cut, which syncing the
// file alone does not promise.
bool syncFolder(const QString &folder)
{
    if (writeFaultInjected(WriteStep::FsyncFolder, folder))
        return false;
    const int fd = ::open(nativePath(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL; // some file systems cannot sync a folder
    ::close(fd);
    return ok;
}

bool renameDurably(const QString &from, const QString &to, QString *error, bool noReplace)
{
    if (writeFaultInjected(WriteStep::Rename, to)) {
        setError(error, describe(QStringLiteral("cannot rename to"), to, EIO));
        return false;
    }
    // exists follows links and says no for a link whose target is missing, so links are asked for
    // separately.
    if (noReplace && (QFileInfo::exists(to) || QFileInfo(to).isSymLink())) {
        setError(error, describe(QStringLiteral("cannot rename to"), to, EEXIST));
        return false;
    }
    if (::rename(nativePath(from).constData(), nativePath(to).constData()) != 0) {
        setError(error, describe(QStringLiteral("cannot rename to"), to, errno));
        return false;
    }
    // The rename is done and cannot be taken back (the old file is gone), so
    // a folder that will not sync is logged, not reported as a failed write:
    // the file's bytes are synced already, and telling the user "not stored"
    // about a file that is in place would be the worse lie.
    const QString toFolder = QFileInfo(to).absolutePath();
    const QString fromFolder = QFileInfo(from).absolutePath();
    if (!syncFolder(toFolder) || (fromFolder != toFolder && !syncFolder(fromFolder)))
        qWarning("cannot sync the folder of %s", qPrintable(QDir::toNativeSeparators(to)));
    return true;
}

bool removeStoredFile(const QString &path)
{
    if (writeFaultInjected(WriteStep::Remove, path))
        return false;
    // A file that is already gone counts as removed.
    if (::unlink(nativePath(path).constData()) != 0 && errno != ENOENT)
        return false;
    syncFolder(QFileInfo(path).absolutePath());
    return true;
}

// ---------------------------------------------------------------------------

StoredFile::StoredFile(const QString &finalPath, QObject *parent) : QIODevice(parent), m_finalPath(finalPath) { }

StoredFile::~StoredFile() { discard(); }

bool StoredFile::open(OpenMode mode)
{
    // ReadWrite contains the ReadOnly bit, so it is refused too. A committed object cannot be
    // opened again, but one whose open failed may retry.
    if (isOpen() || m_committed || (mode & ReadOnly) || !(mode & WriteOnly) || (mode & Append)) {
        setErrorString(QStringLiteral("a stored file opens once, for writing only"));
        return false;
    }
    m_failed = false;
    m_written = 0;
    if (writeFaultInjected(WriteStep::Create, m_finalPath)) {
        fail(QStringLiteral("cannot create"), ENOSPC);
        return false;
    }
    const QString base = QFileInfo(m_finalPath).absoluteFilePath();
    for (int attempt = 0; attempt < 16 && m_fd < 0; ++attempt) {
        static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
        QString tail;
        for (int i = 0; i < 6; ++i)
            tail += QLatin1Char(kChars[QRandomGenerator::global()->bounded(36)]);
        m_tempPath = base + kTempMark + tail;
        // O_EXCL refuses a name that exists, so another writer's temporary is never opened; only
        // that case draws a new name, up to 16 times.
        m_fd = ::open(nativePath(m_tempPath).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd < 0 && errno != EEXIST)
            break;
    }
    if (m_fd < 0) {
        // errno is kept before other calls can change it. The path is cleared because a file found
        // there belongs to someone else, and discard would unlink it.
        const int err = errno;
        m_tempPath.clear();
        fail(QStringLiteral("cannot create"), err);
        return false;
    }
    // An existing file keeps its permissions, as a rewrite in place would.
    struct stat st {
    };
    if (::stat(nativePath(m_finalPath).constData(), &st) == 0 && S_ISREG(st.st_mode))
        ::fchmod(m_fd, st.st_mode & 07777);
    return QIODevice::open(WriteOnly | Unbuffered);
}

qint64 StoredFile::readData(char *, qint64) { return -1; }

qint64 StoredFile::writeData(const char *data, qint64 size)
{
    if (m_failed || m_fd < 0)
        return -1;
    if (writeFaultInjected(WriteStep::Write, m_finalPath)) {
        fail(QStringLiteral("cannot write"), ENOSPC);
        return -1;
    }
    qint64 done = 0;
    // One write call may take only part of the data, so the rest is offered again; a call
    // interrupted by a signal is simply repeated.
    while (done < size) {
        const ssize_t n = ::write(m_fd, data + done, size_t(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that takes nothing is a failure too: it is how a full
            // disk shows on some file systems.
            fail(QStringLiteral("cannot write"), n < 0 ? errno : ENOSPC);
            return -1;
        }
        done += n;
    }
    m_written += done;
    return done;
}

void StoredFile::fail(const QString &what, int err)
{
    if (!m_failed)
        setErrorString(describe(what, m_finalPath, err));
    m_failed = true;
}

// Each step runs only while nothing has failed, and the order matters: the data has to be on disk
// before the rename, or a power cut could leave the final name with incomplete content. On failure
// the temporary is removed and the old file stays.
bool StoredFile::commit()
{
    if (m_committed)
        return true;
    if (m_fd < 0 || !isOpen()) {
        if (!m_failed)
            setErrorString(QStringLiteral("the file was not opened"));
        discard();
        return false;
    }
    if (!m_failed && writeFaultInjected(WriteStep::Flush, m_finalPath))
        fail(QStringLiteral("cannot write"), ENOSPC);
    struct stat st {
    };
    // The size on disk must equal the bytes writeData counted, so a short file never replaces a
    // good one.
    if (!m_failed && (::fstat(m_fd, &st) != 0 || st.st_size != m_written))
        fail(QStringLiteral("short file"), EIO);
    if (!m_failed && writeFaultInjected(WriteStep::Fsync, m_finalPath))
        fail(QStringLiteral("cannot sync"), EIO);
    if (!m_failed && ::fsync(m_fd) != 0)
        fail(QStringLiteral("cannot sync"), errno);
    if (!m_failed) {
        const int fd = m_fd;
        // Cleared before the close, so that discard cannot close the same descriptor twice when
        // close reports an error.
        m_fd = -1;
        if (::close(fd) != 0)
            fail(QStringLiteral("cannot close"), errno);
    }
    QString error;
    if (!m_failed && !renameDurably(m_tempPath, m_finalPath, &error)) {
        setErrorString(error);
        m_failed = true;
    }
    if (m_failed) {
        discard();
        return false;
    }
    m_tempPath.clear();
    m_committed = true;
    QIODevice::close();
    return true;
}

void StoredFile::cancelWriting()
{
    // Only marks the write as failed: later writes return -1, and commit or close removes the
    // temporary.
    m_failed = true;
    // QIODevice answers "Unknown error" while no text is set, so an earlier, real message is kept.
    if (errorString().isEmpty() || errorString() == QLatin1String("Unknown error"))
        setErrorString(QStringLiteral("writing was cancelled"));
}

void StoredFile::close()
{
    // Closing without commit drops the file, as for QSaveFile.
    discard();
}

// Each part is reset once released, so this may run again, as it does from the destructor after a
// close.
void StoredFile::discard()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_tempPath.isEmpty()) {
        ::unlink(nativePath(m_tempPath).constData());
        m_tempPath.clear();
    }
    // The override would call discard again while the device is still open, and so recurse without
    // end.
    if (isOpen())
        QIODevice::close();
}

// ---------------------------------------------------------------------------

bool storeFile(const QString &path, const QByteArray &data, QString *error)
{
    StoredFile file(path);
    // Empty data skips the write but still commits, which leaves an empty file. Whichever step
    // fails, the file at path stays as it was.
    if (!file.open(QIODevice::WriteOnly) || (!data.isEmpty() && file.write(data) != data.size()) || !file.commit()) {
        setError(error, file.errorString());
        return false;
    }
    return true;
}

CopyResult storeFileCopy(const QString &source, const QString &target, QString *error,
                         std::optional<QFileDevice::Permissions> permissions)
{
    QFile in(source);
    if (!in.exists()) {
        setError(error, describe(QStringLiteral("cannot find"), source, ENOENT));
        return CopyResult::SourceMissing;
    }
    if (!in.open(QIODevice::ReadOnly)) {
        setError(error, QStringLiteral("cannot open %1: %2").arg(source, in.errorString()));
        return CopyResult::ReadFailed;
    }
    StoredFile out(target);
    if (!out.open(QIODevice::WriteOnly)) {
        setError(error, out.errorString());
        return CopyResult::WriteFailed;
    }
    // Set on the temporary before the rename, so the target never appears with other permissions;
    // they override those open copied from an existing target.
    if (permissions && !QFile::setPermissions(out.temporaryName(), *permissions)) {
        setError(error, describe(QStringLiteral("cannot set the permissions of"), target, EPERM));
        return CopyResult::WriteFailed;
    }
    // The size is taken once: bytes added to the source meanwhile are not copied, and a source
    // that shrinks gives an empty block and ends as ReadFailed.
    qint64 left = in.size();
    while (left > 0) {
        const QByteArray block = in.read(std::min(left, kCopyBlock));
        if (block.isEmpty()) {
            setError(error, QStringLiteral("cannot read %1: %2").arg(source, in.errorString()));
            return CopyResult::ReadFailed;
        }
        if (out.write(block) != block.size()) {
            setError(error, out.errorString());
            return CopyResult::WriteFailed;
        }
        left -= block.size();
    }
    if (!out.commit()) {
        setError(error, out.errorString());
        return CopyResult::WriteFailed;
    }
    return CopyResult::Copied;
}

} // namespace tl
