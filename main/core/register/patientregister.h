#pragma once

#include "core/database/database.h"
#include "core/database/table.h"
#include "core/register/patiententry.h"

#include <QList>
#include <QVariantMap>

namespace tl::core {

class TDM;

// The register's work on the patient database: the list and its search,
// saves, deletions and the record counts of a patient.
class PatientRegister
{
public:
    explicit PatientRegister(TDM &dm) : m_dm(dm) {}

    enum class SearchField { Name, CaseID };
    // The list's statement and parameters: every patient, or those whose
    // upper-cased field contains the upper-cased text, by Indexno. The text
    // is bound, never part of the statement.
    static QString searchStatement(SearchField field, const QString &text, db::Params &params);
    QList<QVariantMap> rows(const QString &statement, const db::Params &params);
    int count(SearchField field, const QString &text);
    int nextIndexNo();

    enum class SaveResult { Saved, IdExists, Vanished };
    SaveResult saveExisting(int indexNo, const PatientRecord &record);
    // Inserts with the next free Indexno (returned in *indexNo) and creates
    // the patient's data folder; a folder that cannot be made throws after
    // the row is saved.
    SaveResult saveNew(const PatientRecord &record, int *indexNo);

    void deletePatient(int indexNo);
    // After the last patient went: every table emptied in one transaction and
    // the patient folders removed, on the open connection.
    void startAfresh();

    // The patient's count row of InfoAll_Table, rebuilt when it is missing.
    QVariantMap recordCounts(int indexNo);

private:
    void writeFields(db::DbTable &table, const PatientRecord &record);

    TDM &m_dm;
};

} // namespace tl::core
