/*
 * Packs SpO2 recordings into one backup file and reads such a file back. A backup is a plain run
 * of fixed-size records with no header or index, so a record's position is its only address.
 * Writing takes one record from each source and gathers them in blocks before committing the
 * target. Both ways of listing go through the same record check and stop at the first record that
 * fails it, and the numbers they hand out are the ones readSpo2BackupRecord accepts.
 */
#include "review/backup/spo2backup.h"

#include "review/backup/backupname.h"
#include "review/backup/snorebackup.h"
#include "spo2record.h"

#include <tl/byteorder.h>
#include <tl/dateformat.h>
#include "recordfile.h"

#include <QFile>
#include <QFileInfo>
#include <tl/storedfile.h>

#include <cmath>

namespace tl::review::backup {

using records::TSpO2RecordFile;

namespace {

constexpr int kRecordSize = TSpO2RecordFile::kSize;
// Records per read or write call (about 5 MB).
constexpr int kBlockRecords = 64;

// Byte offsets within a record: start and finish are 8-byte doubles, the sample count is a 32-bit
// integer, and speed and mode are single bytes right after it.
constexpr int kOffStart = 8;
constexpr int kOffFinish = 16;
constexpr int kOffDatacnt = 81'964;
constexpr int kOffSpeed = 81'968;
constexpr int kOffMode = 81'969;

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

} // namespace

// With case C1 and a count of 3, the result looks like C1_20210315_220512to20210316_010203_3SpO2.
QString spo2BackupDefaultName(const QString &caseId, TDateTime firstStart, TDateTime lastStart, int count)
{
    const QString pattern = QStringLiteral("yyyymmdd_hhnnss");
    return fileNamePart(caseId) + QLatin1Char('_') + formatDateTime(pattern, firstStart) + QStringLiteral("to")
           + formatDateTime(pattern, lastStart) + QLatin1Char('_') + QString::number(count) + QStringLiteral("SpO2");
}

// A source that cannot be opened or is shorter than one record is passed over and not counted;
// bytes after its first record are not read. `written` stays 0 unless the commit succeeds.
bool writeSpo2Backup(const QString &target, const QStringList &sourceFiles, int *written, QString *error)
{
    if (written)
        *written = 0;
    // Both clean-ups come before the target is opened, so they cannot meet this write's own
    // temporary. The second also settles sleep backup pairs in the same folder.
    removeStaleTemporaries(target);
    tidyBackupFolder(QFileInfo(target).absolutePath());
    tl::StoredFile out(target);
    if (!out.open(QIODevice::WriteOnly)) {
        setError(error, QStringLiteral("cannot create %1: %2").arg(target, out.errorString()));
        return false;
    }
    QByteArray block;
    block.reserve(qsizetype(kBlockRecords) * kRecordSize);
    int count = 0;
    auto flush = [&]() {
        if (block.isEmpty())
            return true;
        // The sizes must be compared before the block is cleared, as clearing sets its size to 0.
        const bool ok = out.write(block) == block.size();
        block.clear();
        return ok;
    };
    for (const QString &source : sourceFiles) {
        QFile in(source);
        if (!in.open(QIODevice::ReadOnly))
            continue;
        const QByteArray record = in.read(kRecordSize);
        if (record.size() != kRecordSize)
            continue;
        block.append(record);
        ++count;
        if (block.size() >= qsizetype(kBlockRecords) * kRecordSize && !flush()) {
            setError(error, QStringLiteral("cannot write %1: %2").arg(target, out.errorString()));
            return false;
        }
    }
    // Writes the last, partly filled block: 130 records go out as 64, 64 and 2. A failed flush
    // skips the commit.
    if (!flush() || !out.commit()) {
        setError(error, QStringLiteral("cannot write %1: %2").arg(target, out.errorString()));
        return false;
    }
    if (written)
        *written = count;
    return true;
}

bool isListableBackupRecord(const uint8_t *record)
{
    const double start = le::getDouble(record + kOffStart);
    const double finish = le::getDouble(record + kOffFinish);
    // Must come first: comparisons with NaN are false, so a NaN would pass the range tests below.
    if (!std::isfinite(start) || !std::isfinite(finish))
        return false;
    // Year before 1900: the first day of 1900 is day 2 of the date numbering.
    if (start < 2.0)
        return false;
    // Times count in days, so 1/86,400 is one second, the shortest recording accepted.
    if (start + 1.0 / 86'400.0 > finish)
        return false;
    // Zero samples and exactly kMaxSamples are both accepted.
    const int32_t count = le::getI32(record + kOffDatacnt);
    if (count < 0 || count > TSpO2RecordFile::kMaxSamples)
        return false;
    return record[kOffSpeed] != 0;
}

namespace {

// Adds the records of `data` to the list; false once a record ends it.
bool listRecords(const QByteArray &data, Spo2BackupList &list)
{
    const auto *bytes = reinterpret_cast<const uint8_t *>(data.constData());
    const qsizetype whole = data.size() / kRecordSize;
    for (qsizetype i = 0; i < whole; ++i) {
        const uint8_t *r = bytes + i * kRecordSize;
        if (!isListableBackupRecord(r))
            return false;
        Spo2BackupEntry e;
        // The list is carried from block to block, so numbering goes on: after a full first block
        // of 64, the next entry is 65. As listing stops at the first bad record, a number is also
        // the record's position in the file.
        e.number = int(list.entries.size()) + 1;
        e.start = le::getDouble(r + kOffStart);
        e.finish = le::getDouble(r + kOffFinish);
        e.mode = r[kOffMode];
        e.speed = r[kOffSpeed];
        list.entries.push_back(e);
    }
    return true;
}

} // namespace

Spo2BackupList spo2BackupListFromBytes(const QByteArray &data)
{
    Spo2BackupList list;
    // Taken from the whole input, even when the list ends early.
    list.trailingBytes = data.size() % kRecordSize;
    listRecords(data, list);
    return list;
}

bool readSpo2BackupList(const QString &path, Spo2BackupList &list, QString *error)
{
    list = {};
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) {
        setError(error, QStringLiteral("cannot open %1: %2").arg(path, in.errorString()));
        return false;
    }
    const qint64 size = in.size();
    list.trailingBytes = size % kRecordSize;
    const qint64 wholeBytes = size - list.trailingBytes;
    qint64 done = 0;
    while (done < wholeBytes) {
        // Each request is a whole number of records, so no record is split between two blocks.
        const qint64 want = std::min<qint64>(qint64(kBlockRecords) * kRecordSize, wholeBytes - done);
        const QByteArray block = in.read(want);
        if (block.size() != want) {
            setError(error, QStringLiteral("cannot read %1: %2").arg(path, in.errorString()));
            return false;
        }
        done += want;
        // A record that ends the list is no error: the entries before it stand and the call
        // succeeds.
        if (!listRecords(block, list))
            break;
    }
    return true;
}

bool readSpo2BackupRecord(const QString &path, int number, QByteArray &record, QString *error)
{
    if (number < 1) {
        setError(error, QStringLiteral("no record %1 in %2").arg(number).arg(path));
        return false;
    }
    // Listed numbers start at 1 and record indexes at 0, so number 1 reads the start of the file.
    return records::readRecordAt(path, kRecordSize, number - 1, record, error);
}

} // namespace tl::review::backup
