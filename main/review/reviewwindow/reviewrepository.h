#pragma once

#include "core/database/database.h"
#include "tl/datetime.h"

#include <QList>
#include <QSqlQueryModel>
#include <QString>
#include <optional>

namespace tl::review {

// The patient list statements of the review window. The searched column is
// chosen from a fixed pair; the search text only ever travels as bound
// values (:value, and :terms for the index's query).
enum class SearchField { Name, CaseID };
struct PatientStatement {
    QString select;
    QString count;
    db::Params params;
};
PatientStatement patientListStatement();
// With an empty text the whole list; otherwise the rows whose upper-cased
// column contains the text upper-cased for a..z ("%" and "_" in it act as
// wildcards of the comparison), read by a scan of the table.
// ReviewRepository::searchStatement answers the same through the index.
PatientStatement patientSearchStatement(SearchField field, const QString &text);
QString upperAsciiLetters(const QString &text);

// The per-grid title-click sort: the column and direction are kept per grid
// and toggled; the statement's own ORDER BY clause at its end is replaced
// by " Order By <KEY> Asc" or " Desc" (see db::orderedBy). The field is one
// of the grid's own columns. Parameters stay as they were.
struct SortState {
    QString key; // upper-cased field name; empty before the first click
    bool ascending = true;
};
QString sortStatement(const QString &statement, const QString &field, SortState &state);

// One row of the patient's record list (CureInfo_tmp).
struct RecordRow {
    int CureNo = 0;
    int IndexNo = 0;
    QString Name;
    TDateTime Start = 0;
    TDateTime Finish = 0;
    QString TFileName;
    int ModeNo = 0;
    int Intv = 0;
    QString IDs;
};

// The count row of a patient (InfoAll_Table).
struct InfoAllRow {
    int IndexNo = 0;
    int Spo2List = 0;
    int Spo2Dot = 0;
    int TempDot = 0;
    int SnoreList = 0;
};

// A record file name stored in the database names a file inside the
// patient folder only when it is a plain name: not empty, no separator,
// no drive colon, no "..".
bool isPlainFileName(const QString &name);
// "<dataDir>/<indexNo>/<TFileName>.dat"; empty when the name is not plain.
QString recordFilePath(const QString &dataDir, int indexNo, const QString &fileName);

struct DeleteResult {
    int rowsDeleted = 0;
    QStringList filesDeleted;
    QStringList filesRefused; // names that are no plain file name: left alone
};

// Deletes one record (IndexNo, CureNo) from `table` and its working copy
// `tmpTable`, then the files its rows named. The rows go first, in one
// transaction: a file that cannot be removed stays as a stray file, never as
// a row naming nothing. Both tables come from the schema's constants.
DeleteResult deleteRecordWithFiles(db::Database &db, const QString &table, const QString &tmpTable,
                                   const QString &dataDir, int indexNo, int cureNo);

// The review window's statements. Every value is bound; table names come
// from the schema's constants. Failures throw db::DbError.
class ReviewRepository
{
public:
    explicit ReviewRepository(db::Database &db) : m_db(db) { }

    // The window's search: patientSearchStatement's rows and count, picked
    // through the trigram index when the text has three characters between
    // wildcards, the index is in the file and it narrows the search to fewer
    // than kIndexedCandidateLimit rows; otherwise the same scan.
    static constexpr int kIndexedCandidateLimit = 4000;
    PatientStatement searchStatement(SearchField field, const QString &text);

    int countPatients(const PatientStatement &statement);
    // The same count for a list just opened with the statement. The list
    // fetches on up to kCountByListRows rows: when it reaches the end there,
    // its row count is the answer, so a search matching fewer patients reads
    // the table once instead of twice (the count statement reads it whole).
    static constexpr int kCountByListRows = 1024;
    int countPatients(const PatientStatement &statement, QSqlQueryModel &openedList);
    std::optional<InfoAllRow> infoAll(int indexNo);

    // Replaces CureInfo_tmp by the patient's rows of CureInfo_Table, in
    // one transaction; returns the number copied.
    int copyRecordList(int indexNo);
    int recordListCount();
    // The rows of CureInfo_tmp by a statement over it (the default order is
    // by Start; a title click rewrites it).
    QList<RecordRow> recordRows(const QString &statement);
    static QString recordListStatement();
    void setSpo2Count(int indexNo, int count);
    std::pair<TDateTime, TDateTime> recordSpan(int indexNo);

    // Deletes record (indexNo, cureNo): its files in the patient folder, its
    // rows of CureInfo_Table and CureInfo_tmp (rows in one transaction). A
    // missing file is skipped; a stored name that is no plain file name
    // deletes no file.
    DeleteResult deleteRecord(const QString &dataDir, int indexNo, int cureNo);

private:
    db::Database &m_db;
};

} // namespace tl::review
