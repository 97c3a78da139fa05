#pragma once

#include <QLoggingCategory>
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
// TempDot_Table, Snuffle_Table, InfoAll_Table and Patient_Table in one
// transaction, then the folder "<DataDir>/<IndexNo>". A marker
// "<DataDir>/.<IndexNo>.delete-pending" is stored before the rows go and
// removed with the folder, so a run killed in between is finished by
// CleanUpLeftovers. When the rows cannot be deleted, nothing is changed and
// db::DbError (or FolderTreeError when the marker cannot be stored) is
// thrown. A folder that cannot be removed once the rows are gone is logged
// and left to the next start. Event and working tables are not touched.
// Asks nothing: the caller confirms.
void DeletePatientAndRecords(TDM &dm, int indexNo);

// "<DataDir>/.<n>.delete-pending" and "<DataDir>/.<n>.deleting".
QString deletionMarkerPath(const QString &dataDir, int indexNo);
QString deletingFolderPath(const QString &dataDir, int indexNo);
// Removes the patient's folder (set aside first) and then its marker; false
// when something stays.
bool RemovePatientFolder(const QString &appDir, const QString &dataDir, int indexNo);

Q_DECLARE_LOGGING_CATEGORY(lcLeftovers)

} // namespace tl::core
