#pragma once

#include "core/database/database.h"

namespace tl::db {

// InfoAll_Table: one row per patient with the number of rows in each record
// table, and the deletion of a patient with every row that names it.
class RecordCountRepository
{
public:
    explicit RecordCountRepository(Database &db) : m_db(db) { }

    // Rebuilds every row, one per patient row in the patient table's order.
    void rebuildAll();
    // Recounts one patient's row (created when missing).
    void refresh(int indexNo);
    // Recounts one column (Spo2List, Spo2Dot, TempDot or SnoreList, any
    // case) of the patient's row, creating the row when missing; another
    // name only creates the row.
    void updateColumn(int indexNo, const QString &column);
    // Adds `added` to one column of the patient's row after rows were
    // appended in the same transaction: constant time, where a recount
    // grows with the patient's rows (a live view storing a reading every
    // few seconds). A missing row is created and counted in full.
    void addToColumn(int indexNo, const QString &column, int added);
    // Deletes the patient's rows from the record tables, the count table and
    // the patient table, in one transaction.
    void deletePatient(int indexNo);
    // The patients whose count row holds a count unlike their rows (a
    // refresh that failed after its records were stored). A missing row or
    // an empty count is not stale: it is counted when first read.
    QList<int> patientsWithStaleCounts();
    // Whether Patient_Table or a record table still has a row of the patient.
    bool patientHasRows(int indexNo);

private:
    Database &m_db;
};

} // namespace tl::db
