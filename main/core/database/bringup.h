#pragma once

#include "core/database/database.h"

#include <functional>

namespace tl::db {

// Test seam: called with the name of each step (a table name, or
// "Com_Table" for the drop of the obsolete table) before it runs; a throw
// from it fails the bring-up there.
struct BringUpHooks {
    std::function<void(const QString &step)> beforeStep;
};

// What the bring-up found and did.
enum class BringUpResult {
    Created,      // the file held none of our tables: every table was created
    Current,      // already at our schema version (working tables emptied)
    Upgraded,     // an older version's file, brought up to our schema
    NewerRefused, // written by a newer version: refused, the file untouched
    Failed,       // a step failed; the transaction was rolled back
};

// Brings the schema of an open database up to date in one transaction, so a
// failure half-way leaves the file as it was. A file whose user_version is
// above ours is refused before anything is written: rebuilding it to our
// schema could drop that version's columns. Otherwise:
//  - kept tables are created when missing; an existing one gains its missing
//    columns (ADD COLUMN, in schema order) and missing indexes with its rows
//    untouched; a table whose column types differ from the schema (text
//    heights of older files, a column without its case-insensitive
//    collation, a table that is not STRICT) is rebuilt with every value
//    converted, text that is no number becoming null;
//  - working tables are dropped and created empty;
//  - the obsolete Com_Table is dropped;
//  - the patient search indexes are made when missing (or their triggers
//    are), filled from the rows;
//  - PRAGMA user_version records our schema version.
// On Failed the reason is in *error when given.
BringUpResult bringUpSchema(Database &db, const BringUpHooks &hooks = {}, QString *error = nullptr,
                            QString *nativeCode = nullptr);
// Whether the database already holds every kept table at our schema
// version (or an older one with the same tables), so it can be used as it
// is when the bring-up cannot write.
bool schemaIsCurrent(Database &db);

// Column definitions of a CREATE TABLE statement, split at the top-level
// commas (quotes and brackets respected).
QStringList columnDefinitions(const QString &createSql);

} // namespace tl::db
