#pragma once

#include "core/database/database.h"
#include "core/database/rows.h"

namespace tl::db {

// The four tables that list a patient's records, each numbering the rows of
// one patient by CureNo.
enum class RecordTable { CureInfo, Spo2Dot, TempDot, Snuffle };

QString recordTableName(RecordTable table);

class RecordRepository
{
public:
    explicit RecordRepository(Database &db) : m_db(db) {}

    // The patient's largest CureNo in the table; 0 when there is none.
    int maxCureNo(RecordTable table, int indexNo);
    // Inserts the rows for the patient in one transaction, numbering them
    // Max(CureNo) + 1, + 2, ... (IndexNo and CureNo of the values are
    // replaced); returns the numbers given.
    QList<int> appendRecords(RecordTable table, int indexNo, const QList<RowValues> &rows);

private:
    Database &m_db;
};

} // namespace tl::db
