#pragma once

#include "core/database/database.h"
#include "core/database/query.h"
#include "core/database/rows.h"

namespace tl::db {

// Patient_Table: numbering, the ID check and the register's search.
class PatientRepository
{
public:
    explicit PatientRepository(Database &db) : m_db(db) { }

    // Max(Indexno) + 1; 1 for an empty table.
    int nextIndexNo();
    // Inserts the patient with Indexno = Max + 1, computed and inserted in
    // one transaction, and returns that number. An Indexno in the values is
    // ignored.
    int addPatient(const RowValues &values);
    // Whether a patient has this CaseID, letter case ignored (idxMain).
    bool caseIdExists(const QString &caseId);

    // The register's search: the patients whose field contains the text
    // anywhere (letters A-Z without regard to case; "%" and "_" in the text
    // act as wildcards), ordered by Indexno. An empty text lists all. The
    // list's count is query.recordCount(): one pass over the table serves
    // both; countSearch is for a count alone.
    enum class SearchField { Name, CaseID };
    void openSearch(DbQuery &query, SearchField field, const QString &text);
    int countSearch(SearchField field, const QString &text);

private:
    QString searchWhere(SearchField field, const QString &text, Params &params) const;

    Database &m_db;
};

} // namespace tl::db
