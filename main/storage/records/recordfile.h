#pragma once

// Fixed-size record files: record k starts at byte k x record size; the
// number of records is the file size divided by the record size (a trailing
// part is not a record); no other framing exists.

#include <QByteArray>
#include <QString>

namespace tl::records {

qint64 recordCount(qint64 fileSize, int recordSize);

// Reads every whole record of a file into `data` (record count x size
// bytes). Fails when the file cannot be read or holds no whole record.
bool readWholeRecords(const QString &path, int recordSize, QByteArray &data, QString *error = nullptr);

// Reads record k; fails when the file does not hold it whole.
bool readRecordAt(const QString &path, int recordSize, qint64 k, QByteArray &record, QString *error = nullptr);

// Overwrites record k of an existing file in place (the respiration pass and
// the sleep staging patch single seconds). Fails when record k does not exist
// or `record` is not one record long.
bool writeRecordAt(const QString &path, int recordSize, qint64 k, const QByteArray &record, QString *error = nullptr);

// Sets byte `offset` of records first, first + 1, ... to values[0],
// values[1], ... in place; the other bytes stay as they are: the respiration
// pass sets one rate a second of a sleep file in the import's working
// folder. Fails before writing when the file does not hold those records
// whole. Not synced to disk: the save copies the file through the
// stored-file path.
bool patchRecordBytes(const QString &path, int recordSize, int offset, qint64 first, const QByteArray &values,
                      QString *error = nullptr);

// Writes a whole file under a temporary name in its folder, then renames it.
bool saveWholeFile(const QString &path, const QByteArray &data, QString *error = nullptr);

} // namespace tl::records
