#pragma once

#include "core/database/database.h"

#include <QList>
#include <QVariantMap>

namespace tl::db {

// One row as field name -> value; fields left out stay null. Values are
// converted to the field types (toStored); unknown field names throw.
using RowValues = QVariantMap;

// Inserts the rows into the table in one transaction with one prepared
// statement (event lists, working copies, imported records).
void insertRows(Database &db, const QString &tableName, const QList<RowValues> &rows);
// Empties the table and inserts the rows, in one transaction: readers see
// the old rows or the new ones, never a half-written list.
void replaceRows(Database &db, const QString &tableName, const QList<RowValues> &rows);

} // namespace tl::db
