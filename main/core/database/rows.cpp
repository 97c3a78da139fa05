/*
 * Writes batches of rows through one prepared INSERT that names each field of the table's
 * definition: a row's map is spread into a list in field order, then bound by position.
 * replaceRows() calls insertRows() inside its own transaction, so Transaction has to accept
 * nesting.
 */
#include "core/database/rows.h"

#include "core/database/schema.h"
#include "core/database/values.h"

#include <QSqlQuery>

namespace tl::db {

void insertRows(Database &db, const QString &tableName, const QList<RowValues> &rows)
{
    const TableDef &def = tableDef(tableName);
    QStringList names;
    QStringList placeholders;
    for (int i = 0; i < def.fields.size(); ++i) {
        names.append(quoted(def.fields[i].name));
        placeholders.append(QStringLiteral("?"));
    }
    Transaction tx(db);
    QSqlQuery q(db.connection());
    if (!q.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                       .arg(quoted(def.name), names.join(QLatin1Char(',')), placeholders.join(QLatin1Char(',')))))
        throwQueryError(q, QStringLiteral("insert into ") + def.name);
    for (const RowValues &row : rows) {
        // Starts as a null for each field. All positions are bound again for each row, so a field
        // left out cannot keep the value of the row before.
        QVariantList values(def.fields.size());
        for (auto it = row.cbegin(); it != row.cend(); ++it) {
            const int i = def.fieldIndex(it.key());
            if (i < 0)
                throw DbError(QStringLiteral("%1 has no field %2").arg(def.name, it.key()));
            values[i] = toStored(def.fields[i], it.value());
        }
        for (int i = 0; i < values.size(); ++i)
            q.bindValue(i, values[i]);
        if (!q.exec())
            throwQueryError(q, QStringLiteral("insert into ") + def.name);
    }
    // Resets the statement so that it is no longer active when the transaction commits.
    q.finish();
    tx.commit();
}

void replaceRows(Database &db, const QString &tableName, const QList<RowValues> &rows)
{
    const TableDef &def = tableDef(tableName);
    Transaction tx(db);
    db.exec(QStringLiteral("DELETE FROM ") + quoted(def.name));
    insertRows(db, def.name, rows);
    tx.commit();
}

} // namespace tl::db
