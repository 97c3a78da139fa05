#pragma once

// The SpO2 backup file: whole 81,976-byte records one after another, without
// header or trailer; record n (from 1) starts at (n - 1) x 81,976.

#include <tl/datetime.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace tl::review::backup {

// CaseID + "_" + first start + "to" + last start + "_" + count + "SpO2", the
// starts as "YYYYMMDD_hhmmss" (the save dialog adds ".dat").
QString spo2BackupDefaultName(const QString &caseId, TDateTime firstStart, TDateTime lastStart, int count);

// Writes the first record of every source file that holds one, in order,
// into `target` (temporary name, then rename). Sources that are missing or
// shorter than one record are passed over; `written` gets the number of
// records written. Reads and writes go in blocks of many records.
bool writeSpo2Backup(const QString &target, const QStringList &sourceFiles, int *written = nullptr,
                     QString *error = nullptr);

// One listed record of a backup: its position (from 1) and the fields the
// restore list shows.
struct Spo2BackupEntry {
    int number = 0;
    TDateTime start = 0;
    TDateTime finish = 0;
    int mode = 0;
    int speed = 0;
};

struct Spo2BackupList {
    std::vector<Spo2BackupEntry> entries;
    // Bytes after the last whole record (not read, reported).
    qint64 trailingBytes = 0;
};

// A record ends the list when its start year is before 1900, its start plus
// one second lies after its finish, its sample count lies outside 0..10,240
// or its interval is 0 (a chart loader could not show it).
bool isListableBackupRecord(const uint8_t *record);

// Lists the records of a backup from the first one until the end of the file
// or the first record that is not listable. Fails only when the file cannot
// be opened or read.
bool readSpo2BackupList(const QString &path, Spo2BackupList &list, QString *error = nullptr);
// The same over bytes in memory.
Spo2BackupList spo2BackupListFromBytes(const QByteArray &data);

// Reads record `number` (from 1) of a backup; fails when the file does not
// hold it whole.
bool readSpo2BackupRecord(const QString &path, int number, QByteArray &record, QString *error = nullptr);

} // namespace tl::review::backup
