/*
 * Reads and changes files of fixed-size records purely by offset arithmetic. Each function opens
 * the file itself and keeps nothing between calls, and recordCount is the common bound that
 * decides which records exist before a read or write. Failures pass through setError, which logs
 * them and fills the caller's text, and come back as false. The in-place writers stay within
 * existing records and so keep the file's length, while saveWholeFile leaves the replacement to
 * storeFile.
 */
#include "recordfile.h"

#include "importlog.h"

#include <tl/storedfile.h>

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace tl::records {

// The QtInfoMsg threshold is what keeps debug messages off until a logging rule enables them.
Q_LOGGING_CATEGORY(lcImport, "tessaloom.import", QtInfoMsg)

namespace {

// Records read and written back at a time by patchRecordBytes.
constexpr qint64 kPatchBlock = 64 * 1024;

// The text is logged even when the caller passes no error string.
void setError(QString *error, const QString &text)
{
    qCDebug(lcImport).noquote() << text;
    if (error)
        *error = text;
}

} // namespace

// The division drops a trailing part: 250 bytes in records of 100 give 2. A size of zero or less
// gives 0 instead of a division by zero, and callers then find no record at all.
qint64 recordCount(qint64 fileSize, int recordSize)
{
    if (recordSize <= 0 || fileSize <= 0)
        return 0;
    return fileSize / recordSize;
}

bool readWholeRecords(const QString &path, int recordSize, QByteArray &data, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, QStringLiteral("cannot open %1: %2").arg(path, file.errorString()));
        return false;
    }
    const qint64 count = recordCount(file.size(), recordSize);
    if (count == 0) {
        setError(error, QStringLiteral("%1 holds no whole record of %2 bytes").arg(path).arg(recordSize));
        return false;
    }
    // Asks for whole records only, so a trailing part is left unread; the size check below catches
    // a short read.
    data = file.read(count * recordSize);
    if (data.size() != count * recordSize) {
        setError(error, QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
        return false;
    }
    qCDebug(lcImport).noquote() << path << count << "records, head" << data.left(64).toHex(' ');
    return true;
}

bool readRecordAt(const QString &path, int recordSize, qint64 k, QByteArray &record, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, QStringLiteral("cannot open %1: %2").arg(path, file.errorString()));
        return false;
    }
    // Counts whole records, so in a 250-byte file with records of 100 bytes record 2 is refused
    // although its first 50 bytes exist.
    if (k < 0 || k >= recordCount(file.size(), recordSize)) {
        setError(error, QStringLiteral("%1 has no record %2").arg(path).arg(k));
        return false;
    }
    if (!file.seek(k * recordSize)) {
        setError(error, QStringLiteral("cannot seek in %1").arg(path));
        return false;
    }
    record = file.read(recordSize);
    if (record.size() != recordSize) {
        setError(error, QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
        return false;
    }
    return true;
}

bool writeRecordAt(const QString &path, int recordSize, qint64 k, const QByteArray &record, QString *error)
{
    // A shorter record would leave old bytes at its end, and a longer one would run into the next
    // record.
    if (record.size() != recordSize) {
        setError(error, QStringLiteral("a record of %1 bytes is %2 bytes long").arg(recordSize).arg(record.size()));
        return false;
    }
    QFile file(path);
    // ReadWrite keeps the existing content, whereas WriteOnly alone would truncate the file.
    if (!file.open(QIODevice::ReadWrite)) {
        setError(error, QStringLiteral("cannot open %1: %2").arg(path, file.errorString()));
        return false;
    }
    if (k < 0 || k >= recordCount(file.size(), recordSize)) {
        setError(error, QStringLiteral("%1 has no record %2").arg(path).arg(k));
        return false;
    }
    // QFile buffers writes, so flush() belongs to the test: without it a failed write could
    // surface only at closing, after success was returned.
    if (!file.seek(k * recordSize) || file.write(record) != recordSize || !file.flush()) {
        setError(error, QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
        return false;
    }
    return true;
}

bool patchRecordBytes(const QString &path, int recordSize, int offset, qint64 first, const QByteArray &values,
                      QString *error)
{
    // This also refuses a record size of zero or less, because no offset from 0 up is below it,
    // and so protects the division further down.
    if (offset < 0 || offset >= recordSize || first < 0) {
        setError(
            error,
            QStringLiteral("no byte %1 of record %2 in records of %3 bytes").arg(offset).arg(first).arg(recordSize));
        return false;
    }
    QFile file(path);
    // Unbuffered, because the blocks below go through the descriptor and bypass QFile's own
    // buffer.
    if (!file.open(QIODevice::ReadWrite | QIODevice::Unbuffered)) {
        setError(error, QStringLiteral("cannot open %1: %2").arg(path, file.errorString()));
        return false;
    }
    // Checks the whole run before the first write: first 5 with 3 values needs at least 8 records.
    if (first + values.size() > recordCount(file.size(), recordSize)) {
        setError(error,
                 QStringLiteral("%1 has no records %2 to %3").arg(path).arg(first).arg(first + values.size() - 1));
        return false;
    }
    // Whole runs of records are read, set and written back: a byte at a
    // time would be a system call per record.
    const int fd = file.handle();
    // Records of 100 bytes go 655 to a block. A record larger than the block size would give 0,
    // and the loop would never advance, hence the minimum of 1.
    const qint64 perBlock = std::max<qint64>(1, kPatchBlock / recordSize);
    QByteArray block;
    for (qint64 k = 0; k < values.size(); k += perBlock) {
        // The last block may be shorter: 1000 values at 655 to a block make one of 655 and one of
        // 345.
        const qint64 records = std::min<qint64>(perBlock, values.size() - k);
        const qint64 bytes = records * recordSize;
        const off_t at = off_t((first + k) * recordSize);
        block.resize(bytes);
        if (::pread(fd, block.data(), size_t(bytes), at) != bytes) {
            setError(error,
                     QStringLiteral("cannot read %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
            return false;
        }
        for (qint64 r = 0; r < records; ++r)
            block[r * recordSize + offset] = values[k + r];
        // Writes back to the offset it was read from. Blocks written before a failure stay
        // changed, so false from here can mean a partly patched file.
        if (::pwrite(fd, block.constData(), size_t(bytes), at) != bytes) {
            setError(error,
                     QStringLiteral("cannot write %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
            return false;
        }
    }
    return true;
}

bool saveWholeFile(const QString &path, const QByteArray &data, QString *error)
{
    // A local string, so the reason reaches the log even when error is null.
    QString why;
    if (!storeFile(path, data, &why)) {
        setError(error, why);
        return false;
    }
    return true;
}

} // namespace tl::records
