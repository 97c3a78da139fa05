#pragma once

#include "core/database/database.h"
#include "core/database/query.h"
#include "core/database/rows.h"

#include <functional>

namespace tl::db {

// Patient_Table: numbering, the ID check and the register's search.
class PatientRepository
{
public:
    explicit PatientRepository(Database &db) : m_db(db) { }

    // Whether a number is taken outside the table (its patient folder is
    // there): such a number is passed over.
    using NumberTaken = std::function<bool(int indexNo)>;
    // One more than the highest number ever given (kept in PatientNo_Table,
    // so a deleted patient's number is never given again; Max(Indexno) when
    // that is higher), or the first number above it that is not taken (the
    // register also takes the numbers up to the mark it keeps beside the
    // database, for an older copy of the database put back); 1 for a
    // database that never held a patient.
    int nextIndexNo(const NumberTaken &taken = {});
    int highestIndexNoGiven();
    // The mark rises to the number (never falls).
    void markIndexNoGiven(int indexNo);
    // Inserts the patient with Indexno = nextIndexNo(taken), computed and
    // inserted in one transaction, and returns that number. An Indexno in
    // the values is ignored.
    int addPatient(const RowValues &values, const NumberTaken &taken = {});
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
