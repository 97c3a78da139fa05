#pragma once

#include "core/database/database.h"
#include "core/database/rows.h"

#include <QSet>

namespace tl::db {

// The four tables that list a patient's records, each numbering the rows of
// one patient by CureNo.
enum class RecordTable { CureInfo, Spo2Dot, TempDot, Snuffle };

QString recordTableName(RecordTable table);

class RecordRepository
{
public:
    explicit RecordRepository(Database &db) : m_db(db) { }

    // The patient's largest CureNo in the table; 0 when there is none.
    int maxCureNo(RecordTable table, int indexNo);
    // Inserts the rows for the patient in one transaction, numbering them
    // Max(CureNo) + 1, + 2, ... (IndexNo and CureNo of the values are
    // replaced); returns the numbers given.
    QList<int> appendRecords(RecordTable table, int indexNo, const QList<RowValues> &rows);

    // Whether a row of the patient is already stored at that time (within
    // half a millisecond): a continuous record by its Start, a sleep record
    // by its StartTi and kind, a spot check or temperature by its EndTi.
    bool hasContinuousRecordAt(int indexNo, double start);
    bool hasSleepRecordAt(int indexNo, double start, bool snore);
    bool hasReadingAt(RecordTable table, int indexNo, double end);

    // Of the file names given, those a row of the patient in the table
    // names (TFileName, compared as stored). Asked after a COMMIT that
    // failed, before any file of the work is removed. Throws DbError.
    QSet<QString> namedFiles(RecordTable table, int indexNo, const QStringList &fileNames);

private:
    Database &m_db;
};

// The download list (Download_tmp).
class DownloadListRepository
{
public:
    explicit DownloadListRepository(Database &db) : m_db(db) { }

    // The identifiers of the devices ticked for saving, upper case.
    QSet<QString> selectedDeviceIds();
    // Each listed device's tick for saving (sel_flag), by identifier, in one
    // transaction.
    void setSelected(const QStringList &ids, const QList<bool> &selected);
    // Every row gone, before another file's devices are listed.
    void clear();

private:
    Database &m_db;
};

} // namespace tl::db
