#pragma once

// Restoring records into a patient: the records of an SpO2 backup file, or
// the recordings split out of a sleep backup. Each restored record gets the
// patient's next CureNo; its file is written first (temporary name, then
// rename) and its row is inserted after it in a transaction, so a failure
// never leaves a row without its file or a file without its row.

#include "core/database/database.h"
#include "review/backup/snorebackup.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace tl::review::maintenance {

struct RestorePatient {
    int indexNo = 0;
    QString name; // goes into the Name column of restored SpO2 rows
};

struct RestoreOutcome {
    int restored = 0;
    int duplicates = 0;    // same patient and start already stored
    int skipped = 0;       // checked entries whose record or file was missing
    int lastCureNo = 0;    // of the last record restored
    bool fileErr = false;  // a read, write or store failure ended the run
    bool writeErr = false; // of those, a file or row that could not be stored
};

// Restores the records at the list numbers (from 1, the record's position
// in the backup). A backup that has vanished restores nothing and reports
// nothing. A record that cannot be read whole, or no longer passes the
// list's rule, ends the run with fileErr; the records restored before it
// stay.
RestoreOutcome RestoreSpo2Records(db::Database &db, const QString &dataDir, const RestorePatient &patient,
                                  const QString &backupPath, const std::vector<int> &listNumbers);

// The kind of a split recording by its file name's prefix: "snu" a
// recording with the snore channel, "ppg" one without; nothing else is a
// split file of ours.
enum class SplitKind { Snore, Ppg, Unknown };
SplitKind splitKindOf(const QString &splitName);

// Restores split recordings (names as in Restore_tmp, e.g. "snu1", "ppg3")
// from `splitFolder` into the patient. A missing split file is skipped and
// counted; an unreadable one or a failed copy or insert ends the run with
// fileErr.
RestoreOutcome RestoreSnoreRecords(db::Database &db, const QString &dataDir, int indexNo, const QString &splitFolder,
                                   const QStringList &splitNames);

struct ResultTexts {
    QString dataExist0;
    QString dataAdded;
    QString recSkipped;
};
// The result box: the duplicates line, the skipped line and the added line,
// each only when its count is above 0.
QString restoreResultText(const RestoreOutcome &outcome, const ResultTexts &texts);

// <appDir>/temp/snu: where a sleep backup is split for the restore.
QString splitFolder(const QString &appDir);

struct SnoreReadResult {
    enum class Status { Listed, BadName, CreateFail, FileErr };
    Status status = Status::Listed;
    QString failedPath; // the folder that could not be created
    std::vector<backup::SplitRecording> recordings;
};

// Reads the chosen sleep backup (.snu or .ppg; its companion is found by
// name) for the restore: the old split folder goes (through the guarded
// folder removal), Restore_tmp is emptied, the recordings are split into a
// new split folder and listed in Restore_tmp. On a file error nothing is
// listed and no split file is left.
SnoreReadResult readSnoreBackup(db::Database &db, const QString &appDir, const QString &chosen,
                                const QString &snoreCaption);

} // namespace tl::review::maintenance
