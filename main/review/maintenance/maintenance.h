#pragma once

// The record work of the maintenance windows without a window: deleting
// records with their files and the count update, the charted marks of sleep
// recordings, the backups of checked records, and the list CSV export.

#include "core/database/database.h"
#include "review/backup/snorebackup.h"

#include <tl/datetime.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

namespace tl::review::maintenance {

// The record lists of a patient, each with its kept table, its working
// table (the list the review shows) and its count column.
enum class RecordKind { Spo2, SpotCheck, Temperature, Sleep };

struct DeleteOutcome {
    int deleted = 0;             // entries that had at least one row
    int skipped = 0;             // entries without a row
    bool chartedDeleted = false; // a charted sleep recording went
    int count = 0;               // the patient's new count of the kind
};

// Deletes every row with the key (indexNo, CureNo) of each entry from the
// kept and the working table (all in one transaction), updates the count
// column of InfoAll_Table, then removes the record files of the deleted
// rows (SpO2 and sleep records; a name that is no plain file name deletes
// no file). Whether a sleep recording was charted is read from
// Snuffle_tmp. Throws db::DbError with nothing changed.
DeleteOutcome deleteRecords(db::Database &db, const QString &dataDir, RecordKind kind, int indexNo,
                            const QList<int> &cureNos);

// Marks the recordings charted or not in Snuffle_tmp (SelectSnu and
// SelectDesc = stYes or empty). True when a stored mark changed, so the
// review must reload its sleep selection.
bool setSnoreCharted(db::Database &db, int indexNo, const QList<int> &cureNos, bool charted, const QString &stYes);

// The checked entries of a backup, looked up in the kept table.
struct BackupPlan {
    QString defaultName;
    int checked = 0;
    int skipped = 0; // entries without a row or a file
};

struct Spo2BackupPlan : BackupPlan {
    QStringList sources; // record files, in list order
};
Spo2BackupPlan planSpo2Backup(db::Database &db, const QString &dataDir, int indexNo, const QString &caseId,
                              const QList<int> &cureNos);

struct SnoreBackupPlan : BackupPlan {
    std::vector<backup::SnoreBackupSource> sources;
};
SnoreBackupPlan planSnoreBackup(db::Database &db, const QString &dataDir, int indexNo, const QString &caseId,
                                const QList<int> &cureNos);

// The patient line and column titles of the list CSV file.
struct ListCsvHeader {
    QString caseIdTitle; // title of the patient grid's CaseID column
    QString caseId;
    QString nameTitle; // title of its Name column
    QString name;
};

// The list CSV: the patient line, the captions line, then one line per row;
// every line after the first ends with a comma; lines end with CR LF.
QByteArray listCsv(const ListCsvHeader &header, const QStringList &captions, const std::vector<QStringList> &rows);

} // namespace tl::review::maintenance
