#pragma once

#include "core/database/database.h"

#include <QList>
#include <QString>

namespace tl::db {

// Trigram indexes over the patient columns the lists search (Name, CaseID),
// one full-text table per column over Patient_Table's rows, kept by triggers
// on insert, update and delete.
//
// A contains-search stays the LIKE condition it always was ("%" and "_" in
// the text are wildcards, only a..z fold their case). The index only narrows
// the rows LIKE looks at: every run of three characters between wildcards
// must be in the column, which any row LIKE accepts satisfies (the index
// folds case at least as far as LIKE does). So the rows and counts are the
// same with or without it; without a run of three characters the whole
// table is scanned as before.
struct PatientSearchIndex {
    QString column;    // the searched column of Patient_Table
    QString table;     // its full-text table
    QStringList sql;   // the table and its three triggers, as stored
    QStringList names; // their names, in the same order
};
const QList<PatientSearchIndex> &patientSearchIndexes();
// The index of that column (case-insensitive); null when it has none.
const PatientSearchIndex *patientSearchIndexOf(const QString &column);

// Whether this SQLite has the full-text module the indexes need.
bool fullTextAvailable(Database &db);

// For the bring-up, inside its transaction, when the full-text module is
// there: makes the index again when its table or a trigger is missing or
// differs (a rebuilt Patient_Table loses its triggers), filled from the
// rows. Returns whether it changed anything.
bool ensurePatientSearchIndex(Database &db, const PatientSearchIndex &index);

// Whether the column's index and its three triggers are in the file.
bool patientSearchIndexReady(Database &db, const PatientSearchIndex &index);

// The full-text query for the rows whose column may contain the text (as
// LIKE '%text%' reads it): each distinct three characters of each run
// between "%" and "_", quoted, joined by AND. Empty when no run has three
// characters, or for text the query could not carry exactly (a NUL, broken
// UTF-16, or more than kMaxIndexedText characters): those are scanned.
inline constexpr int kMaxIndexedText = 256;
QString trigramQuery(const QString &text);
// The same query's terms, each one quoted: any of them alone picks every
// row the whole query picks.
QStringList trigramTerms(const QString &text);

// Whether the query picks at least `limit` rows; it stops reading there.
bool candidatesReach(Database &db, const PatientSearchIndex &index, const QString &query, int limit);

// The term that picks the fewest rows, when it picks fewer than `limit`;
// empty when every term picks `limit` or more. Each term's rows are read up
// to the fewest found so far, so the choice costs a few terms' worth of the
// index. The rows one term picks cost less to gather than those of all
// terms together: the index reads every term's rows to intersect them, and
// the short runs of a name repeat in most names. `rows`, when given, gets
// the number of rows the term picks (the most a search by it can find).
QString narrowestTerm(Database &db, const PatientSearchIndex &index, const QStringList &terms, int limit,
                      int *rows = nullptr);

// The condition choosing the rows of Patient_Table the index picks for the
// query bound as :<queryParam>: " rowid in (...)".
QString indexedRowsCondition(const PatientSearchIndex &index, const QString &queryParam);

// " <index table> <alias>" and " <alias>.<index table> match :<queryParam>":
// the table to join Patient_Table to by rowid, and the condition choosing
// the rows the index picks for the query. Joined, the rows are read as the
// index gives them, without first gathering their rowids.
QString indexedTable(const PatientSearchIndex &index, const QString &alias);
QString indexedMatchCondition(const PatientSearchIndex &index, const QString &alias, const QString &queryParam);

// The condition choosing the rows of Patient_Table whose `column` is LIKE
// :<likeParam> through the index: " rowid in (...) and <column> like ..."
// with the query bound as :<queryParam>.
QString indexedLikeCondition(const PatientSearchIndex &index, const QString &likeParam, const QString &queryParam);

} // namespace tl::db
