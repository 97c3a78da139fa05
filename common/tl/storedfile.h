#pragma once

// The one way this program stores a file. Every stored file is written
// under a temporary name beside its final name, each write checked, then
// flushed and fsync'ed, renamed over the final name and the folder fsync'ed:
// a reader sees the old file or the whole new one, never a part, and a
// power loss after commit() keeps the new one.
//
// QSaveFile is not used: in Qt 6.4 its commit() can return true for an
// empty file when a small buffered write failed, and it ignores fsync
// errors. Here the device is unbuffered, a short or 0-byte write is a
// failure that sticks, and commit() compares the size on disk with the bytes
// written.

#include <QByteArray>
#include <QFileDevice>
#include <QIODevice>
#include <QString>

#include <functional>
#include <optional>

namespace tl {

// The steps of the write path (and of the database's COMMIT) where a test
// can make the call fail, as a full disk or an I/O error would, or end the
// process there.
enum class WriteStep {
    Create,      // the temporary file is created
    Write,       // one write of bytes
    Flush,       // the last bytes handed to the system
    Fsync,       // the file's fsync
    Rename,      // the rename over the final name (also folders set aside)
    FsyncFolder, // the folder's fsync after a rename
    Remove,      // a stored file or folder removed
    Commit,      // a database COMMIT, before it runs: failing it refuses the COMMIT
    Committed,   // after the COMMIT went through: failing it reports an error although the rows are stored
};

const char *writeStepName(WriteStep step);

// Returns true to make the step fail. Installed by tests and the crash-test
// child only; nullptr removes it. Not thread-safe: install before work starts.
using WriteFaultHook = std::function<bool(WriteStep step, const QString &path)>;
void setWriteFaultHook(WriteFaultHook hook);
// Asks the hook (false without one). The database layer calls it at COMMIT.
bool writeFaultInjected(WriteStep step, const QString &path);

// The ending of this layer's temporary names: "<final name>.tlw-<6 chars>".
// Anything with it is a leftover of a killed run once no write is running.
bool isStoredFileTemporary(const QString &fileName);
// Removes temporaries a killed run left beside finalPath (outside the
// program folder, where the start-up clean-up does not look). Call it only
// where no other write of that file can be running.
void removeStaleTemporaries(const QString &finalPath);

class StoredFile : public QIODevice
{
public:
    explicit StoredFile(const QString &finalPath, QObject *parent = nullptr);
    // Removes the temporary file unless committed.
    ~StoredFile() override;

    QString fileName() const { return m_finalPath; }
    QString temporaryName() const { return m_tempPath; }

    // WriteOnly only (Truncate and Unbuffered are implied). The folder must
    // exist; it is not created.
    bool open(OpenMode mode) override;
    // Flush, fsync, rename over the final name, fsync the folder. False, with
    // the final file untouched and the temporary removed, on any failure up
    // to the rename, including an earlier failed write.
    bool commit();
    // Drops what was written; the final file is untouched.
    void cancelWriting();

    bool isSequential() const override { return true; }
    void close() override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;

private:
    void fail(const QString &what, int err);
    void discard();

    QString m_finalPath;
    QString m_tempPath;
    int m_fd = -1;
    qint64 m_written = 0;
    bool m_failed = false;
    bool m_committed = false;
};

// Stores data under path. False and *error (file and cause, for the log and
// the details of a box) when anything fails; the old file is untouched then.
bool storeFile(const QString &path, const QByteArray &data, QString *error = nullptr);
// Copies source to target through the same path, in large blocks. The copy
// takes `permissions` when given (before it is renamed into place);
// otherwise an existing target keeps its own.
enum class CopyResult { Copied, SourceMissing, ReadFailed, WriteFailed };
CopyResult storeFileCopy(const QString &source, const QString &target, QString *error = nullptr,
                         std::optional<QFileDevice::Permissions> permissions = std::nullopt);

// rename(2) and the fsync of the target's folder (and of the source's when
// it differs). Refuses to replace an existing target when noReplace. False
// only when the rename did not happen; a folder that will not sync after it
// is logged (the rename cannot be taken back).
bool renameDurably(const QString &from, const QString &to, QString *error = nullptr, bool noReplace = false);
// fsync of a folder, so a rename or removal in it survives a power loss.
bool syncFolder(const QString &folder);
// Removes one file and syncs its folder; true when it is gone (or was never there).
bool removeStoredFile(const QString &path);

} // namespace tl
