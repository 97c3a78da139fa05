#pragma once

#include <QString>

namespace tl::core {

class TDM;

// The per-patient record counts of InfoAll_Table (Spo2List, Spo2Dot,
// TempDot, SnoreList; FlowList is never written) and the deletion of a
// patient. Each runs in one transaction and leaves the table objects it
// concerns closed; a database failure throws db::DbError with nothing
// changed. The caller shows the hourglass cursor around them.

// Empties InfoAll_Table and writes one row per row of Patient_Table.
void RebuildRecordCounts(TDM &dm);
// Replaces the patient's row by one with all four counts taken fresh.
void RefreshPatientRecordCounts(TDM &dm, int indexNo);
// Recounts one column (Spo2List, Spo2Dot, TempDot or SnoreList, any case)
// of the patient's row, creating the row (IndexNo only) when it is missing;
// any other name changes no count.
void UpdatePatientRecordCount(TDM &dm, int indexNo, const QString &column);

// Deletes the patient's rows in CureInfo_Table, Spo2Dot_Table,
// TempDot_Table, Snuffle_Table, InfoAll_Table and Patient_Table and the
// folder "<DataDir>/<IndexNo>". The folder is moved aside first and removed
// only after the rows are gone; when a delete fails, the rows stay and the
// folder comes back (db::DbError or FolderTreeError is thrown). Event and
// working tables are not touched. Asks nothing: the caller confirms.
void DeletePatientAndRecords(TDM &dm, int indexNo);

} // namespace tl::core
