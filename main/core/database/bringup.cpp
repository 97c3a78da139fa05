/*
 * Brings a database file to the current schema at start, or checks without writing whether it can
 * be read as it is. bringUpSchema refuses files with a higher version, then takes one
 * SchemaSnapshot and compares each table definition with it. Working tables are emptied or made
 * anew; kept tables are created, extended by missing columns, or rebuilt with their rows. The
 * snapshot is not refreshed along the way, so code that drops a table must tell ensureIndexes that
 * its indexes went too. Search indexes, the patient number mark and the schema version follow the
 * tables, all before the one commit.
 */
#include "core/database/bringup.h"

#include "core/database/dblog.h"
#include "core/database/patientsearch.h"
#include "core/database/schema.h"
#include "core/database/values.h"

#include <QHash>
#include <QRegularExpression>
#include <QSqlQuery>

namespace tl::db {

// The threshold is info, so the debug line for each step stays silent unless the category is
// enabled, while warnings are shown.
Q_LOGGING_CATEGORY(lcDatabase, "tessaloom.database", QtInfoMsg)

namespace {

struct ExistingColumn {
    QString name;
    QString type; // declared type, upper case
    bool noCase = false;
};

// Takes the leading name from one column definition, with its quoting removed: [Bed No] INTEGER
// gives Bed No, and Name TEXT gives Name.
QString unquotedName(const QString &definition)
{
    const QString d = definition.trimmed();
    if (d.isEmpty())
        return {};
    const QChar open = d.front();
    const QChar close = open == QLatin1Char('[') ? QLatin1Char(']') : open;
    if (open == QLatin1Char('"') || open == QLatin1Char('`') || open == QLatin1Char('[') || open == QLatin1Char('\'')) {
        QString name;
        for (int i = 1; i < d.size(); ++i) {
            if (d[i] == close) {
                // Inside quotes a doubled quote character stands for one, so "a""b" yields a"b.
                // Square brackets have no such escape, and their first closing bracket ends the
                // name.
                if (close != QLatin1Char(']') && i + 1 < d.size() && d[i + 1] == close) {
                    name += close;
                    ++i;
                    continue;
                }
                break;
            }
            name += d[i];
        }
        return name;
    }
    // An unquoted name ends at white space or an opening parenthesis, or at the end of the text if
    // it has no type.
    int end = 0;
    while (end < d.size() && !d[end].isSpace() && d[end] != QLatin1Char('('))
        ++end;
    return d.left(end);
}

// What the file holds before the bring-up changes anything, read in a few
// statements instead of several per table: the tables with their SQL,
// columns and strictness, and the indexes with their tables.
struct SchemaSnapshot {
    struct Table {
        QString sql;
        bool strict = false;
        QList<ExistingColumn> columns;
    };
    QHash<QString, Table> tables; // by lower-case name
    struct Index {
        QString table; // lower case
        QString sql;   // null for the ones SQLite makes itself
    };
    QHash<QString, Index> indexes; // by lower-case name

    // SQLite matches table and index names without regard to case, so both hashes are filled and
    // searched through this key.
    static QString key(const QString &name) { return name.toLower(); }

    // The first query must come first, as it creates the table entries that the later ones only
    // fill in. Names those queries return without an entry, such as SQLite's own schema table, are
    // passed over.
    explicit SchemaSnapshot(Database &db)
    {
        QSqlQuery q = db.run(QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_schema "
                                            "WHERE type IN ('table', 'index')"));
        while (q.next()) {
            if (q.value(0).toString() == QLatin1String("table"))
                tables[key(q.value(1).toString())].sql = q.value(3).toString();
            else
                indexes.insert(key(q.value(1).toString()), {key(q.value(2).toString()), q.value(3).toString()});
        }
        q.finish();
        q = db.run(QStringLiteral("SELECT name, strict FROM pragma_table_list WHERE schema='main' AND type='table'"));
        while (q.next())
            if (auto t = tables.find(key(q.value(0).toString())); t != tables.end())
                t->strict = q.value(1).toInt() != 0;
        q.finish();
        // Ordering by cid keeps the columns in table order. Types are trimmed and upper-cased so
        // that needsRebuild can compare them as plain text.
        q = db.run(QStringLiteral("SELECT m.name, c.name, c.type FROM sqlite_schema m, pragma_table_info(m.name) c "
                                  "WHERE m.type='table' ORDER BY m.name, c.cid"));
        while (q.next())
            if (auto t = tables.find(key(q.value(0).toString())); t != tables.end())
                t->columns.append({q.value(1).toString(), q.value(2).toString().trimmed().toUpper(), false});
        q.finish();
        // The optional quote or bracket lets the pattern accept COLLATE "NOCASE" as well as the
        // bare word.
        static const QRegularExpression noCase(QStringLiteral("\\bCOLLATE\\s+[\"'`\\[]?NOCASE\\b"),
                                               QRegularExpression::CaseInsensitiveOption);
        for (Table &t : tables) {
            // The parts can include table constraints too; one that starts with PRIMARY KEY gives
            // the name PRIMARY, which normally matches no column and so changes nothing.
            for (const QString &definition : columnDefinitions(t.sql)) {
                const QString name = unquotedName(definition);
                for (ExistingColumn &c : t.columns)
                    if (c.name.compare(name, Qt::CaseInsensitive) == 0)
                        c.noCase = noCase.match(definition).hasMatch();
            }
        }
    }

    // The pointer leads into the snapshot's hash, so it is valid only as long as the snapshot
    // lives unchanged; null means the table was not in the file.
    const Table *table(const QString &name) const
    {
        const auto t = tables.constFind(key(name));
        return t == tables.cend() ? nullptr : &*t;
    }
    // Whether the index is there; `droppedTable`'s own indexes went with it.
    bool hasIndex(const QString &name, const QString &droppedTable = QString()) const
    {
        const auto x = indexes.constFind(key(name));
        // An index of that name on a different table still counts as present even when
        // droppedTable is given. Index names are unique within a database, so creating it again
        // would fail.
        return x != indexes.cend() && (droppedTable.isEmpty() || x->table != key(droppedTable));
    }
    // Whether the table is there exactly as `def` makes it, with its indexes
    // and no others.
    bool holdsAsMade(const TableDef &def) const
    {
        const Table *t = table(def.name);
        // The comparison is on the exact SQL text, so a difference in spacing alone is enough to
        // have a working table made anew.
        if (!t || t->sql != def.createSql(def.name))
            return false;
        qsizetype own = 0;
        // Indexes that SQLite makes for constraints have null SQL and are left out of the count.
        // Equal counts, with each defined index found below, rule out extra ones.
        for (const Index &x : indexes)
            own += x.table == key(def.name) && !x.sql.isNull();
        if (own != def.indexes.size())
            return false;
        for (const IndexDef &x : def.indexes) {
            const auto found = indexes.constFind(key(def.indexSqlName(x)));
            if (found == indexes.cend() || found->table != key(def.name) || found->sql != def.createIndexSql(x))
                return false;
        }
        return true;
    }
};

const ExistingColumn *findColumn(const QList<ExistingColumn> &columns, const QString &name)
{
    for (const ExistingColumn &c : columns)
        if (c.name.compare(name, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

// ALTER TABLE in SQLite cannot change a column's type or collation or make a table strict, so
// those differences call for a copy. Missing columns do not, since ensureKeptTable can add them. A
// NOCASE that the schema does not ask for is tolerated.
bool needsRebuild(const SchemaSnapshot::Table &table, const TableDef &def, const QList<ExistingColumn> &columns)
{
    if (!table.strict)
        return true;
    for (const FieldDef &f : def.fields) {
        const ExistingColumn *c = findColumn(columns, f.name);
        if (c && (c->type != f.sqlType() || (def.isNoCaseField(f) && !c->noCase)))
            return true;
    }
    return false;
}

// Copies the table into a fresh one of the schema's layout. Columns the
// schema does not know are kept at the end as they are.
void rebuild(Database &db, const TableDef &def, const QList<ExistingColumn> &columns)
{
    const QString temporary = def.name + QStringLiteral("__rebuild");
    QString create = def.createSql(temporary);
    QList<const ExistingColumn *> extras;
    // The extras point into the caller's column list, which must stay unchanged until the copy is
    // done.
    for (const ExistingColumn &c : columns)
        if (!def.field(c.name))
            extras.append(&c);
    if (!extras.isEmpty()) {
        QStringList extraColumns;
        for (const ExistingColumn *c : extras)
            extraColumns.append(quoted(c->name) + QStringLiteral(" ANY"));
        // The last closing parenthesis ends the column list, and table options may follow it, so
        // the extras go just before it. Typed ANY in a strict table, they take old values without
        // conversion.
        create.insert(create.lastIndexOf(QLatin1Char(')')),
                      QStringLiteral(", ") + extraColumns.join(QStringLiteral(", ")));
    }
    db.exec(create);

    // Source columns in the target's order; a schema field the old table
    // lacks reads as null.
    QStringList sourceColumns{QStringLiteral("rowid")};
    // Copying rowid keeps the row order and any lookups by rowid the same after the rebuild.
    QStringList targetColumns{QStringLiteral("rowid")};
    QStringList placeholders{QStringLiteral(":c0")};
    // Runs parallel to the column lists. A null entry, as for rowid and the extras, means the
    // value is copied without conversion.
    QList<const FieldDef *> targetFields{nullptr};
    for (const FieldDef &f : def.fields) {
        if (!findColumn(columns, f.name))
            continue;
        sourceColumns.append(quoted(f.name));
        targetColumns.append(quoted(f.name));
        targetFields.append(&f);
    }
    for (const ExistingColumn *c : extras) {
        sourceColumns.append(quoted(c->name));
        targetColumns.append(quoted(c->name));
        targetFields.append(nullptr);
    }
    // Starts at 1 because :c0 for rowid is already there; with two copied columns the list becomes
    // :c0, :c1, :c2.
    for (int i = 1; i < targetColumns.size(); ++i)
        placeholders.append(QStringLiteral(":c%1").arg(i));

    QSqlQuery source =
        db.run(QStringLiteral("SELECT %1 FROM %2").arg(sourceColumns.join(QLatin1Char(',')), quoted(def.name)));
    // Prepared once and executed for each source row, with values bound by position in the order
    // of targetColumns.
    QSqlQuery insert(db.connection());
    if (!insert.prepare(
            QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                .arg(quoted(temporary), targetColumns.join(QLatin1Char(',')), placeholders.join(QLatin1Char(',')))))
        throwQueryError(insert, QStringLiteral("rebuild ") + def.name);
    while (source.next()) {
        for (int i = 0; i < targetColumns.size(); ++i) {
            const QVariant v = source.value(i);
            // Schema fields pass through toStored, since values from the old table may not suit
            // the declared type of the new one.
            insert.bindValue(i, targetFields[i] ? toStored(*targetFields[i], v) : v);
        }
        if (!insert.exec())
            throwQueryError(insert, QStringLiteral("rebuild ") + def.name);
    }
    // Both statements must be finished first: SQLite refuses to drop a table while a statement is
    // still reading it.
    source.finish();
    insert.finish();
    // The old table has to go before the rename, as its name must be free. Its indexes and
    // triggers go with it, so the caller makes the indexes again.
    db.exec(QStringLiteral("DROP TABLE ") + quoted(def.name));
    db.exec(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(quoted(temporary), quoted(def.name)));
}

// An index of the same name stays whatever its fields. `droppedTable`: the
// table was dropped (and made again) since the snapshot, with its indexes.
void ensureIndexes(Database &db, const SchemaSnapshot &snapshot, const TableDef &def,
                   const QString &droppedTable = QString())
{
    for (const IndexDef &x : def.indexes)
        if (!snapshot.hasIndex(def.indexSqlName(x), droppedTable))
            db.exec(def.createIndexSql(x));
}

// A missing table is created, one that needs a new layout is rebuilt, and otherwise only the
// missing columns are added. Indexes come last on each path, because they may cover columns that
// were only just made.
void ensureKeptTable(Database &db, const SchemaSnapshot &snapshot, const TableDef &def)
{
    const SchemaSnapshot::Table *table = snapshot.table(def.name);
    if (!table) {
        db.exec(def.createSql(def.name));
        ensureIndexes(db, snapshot, def, def.name);
        return;
    }
    const QList<ExistingColumn> &columns = table->columns;
    if (needsRebuild(*table, def, columns)) {
        rebuild(db, def, columns);
        ensureIndexes(db, snapshot, def, def.name);
        return;
    }
    for (const FieldDef &f : def.fields) {
        if (findColumn(columns, f.name))
            continue;
        QString column = quoted(f.name) + QLatin1Char(' ') + f.sqlType();
        if (def.isNoCaseField(f))
            column += QStringLiteral(" COLLATE NOCASE");
        // Added columns go at the end of the table, and rows already there read null in them.
        db.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(quoted(def.name), column));
    }
    // No dropped table is named here: the table stayed in place, so the indexes in the snapshot
    // still exist.
    ensureIndexes(db, snapshot, def);
}

// Empty and as made: a table that is so already is only emptied (no
// statement changes the file when it holds no rows, so a start with nothing
// to clear writes nothing and waits for no sync).
void recreateWorkingTable(Database &db, const SchemaSnapshot &snapshot, const TableDef &def)
{
    if (snapshot.holdsAsMade(def)) {
        if (db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM %1)").arg(quoted(def.name))).toBool())
            db.exec(QStringLiteral("DELETE FROM ") + quoted(def.name));
        return;
    }
    // IF EXISTS covers both a table with a differing layout and one that was not in the file at
    // all.
    db.exec(QStringLiteral("DROP TABLE IF EXISTS ") + quoted(def.name));
    db.exec(def.createSql(def.name));
    ensureIndexes(db, snapshot, def, def.name);
}

} // namespace

// Splits the body of a CREATE TABLE statement at its top-level commas. For (a INT, b DECIMAL(5,2),
// "c,d" TEXT) it gives three parts: the comma in 5,2 is at depth 1 and the one in "c,d" is inside
// quotes.
QStringList columnDefinitions(const QString &createSql)
{
    QStringList parts;
    const int start = createSql.indexOf(QLatin1Char('('));
    if (start < 0)
        return parts;
    int depth = 0;
    QChar quote;
    QString current;
    for (int i = start + 1; i < createSql.size(); ++i) {
        const QChar c = createSql[i];
        if (!quote.isNull()) {
            current += c;
            // A doubled quote needs no special case: the first one closes the quoted part, the
            // second opens it again, and both characters are kept.
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char('`')) {
            quote = c;
        } else if (c == QLatin1Char('[')) {
            quote = QLatin1Char(']');
        } else if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')')) {
            // This parenthesis closes the column list, so options after it, such as STRICT, are
            // never looked at.
            if (depth == 0) {
                parts.append(current.trimmed());
                return parts;
            }
            --depth;
        } else if (c == QLatin1Char(',') && depth == 0) {
            parts.append(current.trimmed());
            current.clear();
            continue;
        }
        current += c;
    }
    // Reached only when the closing parenthesis is missing; the parts completed so far are
    // returned without the unfinished last one.
    return parts;
}

// Changes nothing and compares no columns: a version in the readable range and the presence of the
// tables are enough. A database error counts as not current instead of reaching the caller.
bool schemaIsCurrent(Database &db)
{
    try {
        const int version = db.scalar(QStringLiteral("PRAGMA user_version")).toInt();
        if (version < kOldestReadableSchemaVersion || version > kSchemaVersion)
            return false;
        for (const TableDef &def : allTables()) {
            // Only writes use the tables of version 3.
            if (def.name == table::PatientNo || def.name == table::LiveStored)
                continue;
            if (!db.tableExists(def.name))
                return false;
        }
        return true;
    } catch (const DbError &) {
        return false;
    }
}

BringUpResult bringUpSchema(Database &db, const BringUpHooks &hooks, QString *error, QString *nativeCode)
{
    // The hook runs before the step's work and inside the try block below, so a standard exception
    // it throws ends the bring-up as Failed.
    auto step = [&](const QString &name) {
        qCDebug(lcDatabase).noquote() << "bring-up step" << name;
        if (hooks.beforeStep)
            hooks.beforeStep(name);
    };
    try {
        // Checked before the transaction starts, so a file from a newer version is refused without
        // any change to it.
        const int version = db.scalar(QStringLiteral("PRAGMA user_version")).toInt();
        if (version > kSchemaVersion) {
            if (error)
                *error = QStringLiteral("the database was written by a newer version (schema %1, ours %2)")
                             .arg(version)
                             .arg(kSchemaVersion);
            qCWarning(lcDatabase).noquote() << "refused: schema version" << version << "is newer than ours";
            return BringUpResult::NewerRefused;
        }
        Transaction tx(db);
        const SchemaSnapshot snapshot(db);
        // Must be read from the snapshot, before the loop creates anything. Working tables do not
        // count, so a file holding only those is still reported as Created.
        bool anyKept = false;
        for (const TableDef &def : allTables())
            anyKept = anyKept || (!def.recreatedAtStart && snapshot.table(def.name));

        for (const TableDef &def : allTables()) {
            if (def.name == table::Com) {
                // The obsolete table goes just before the serial-port tables come up.
                step(kObsoleteComTable);
                db.exec(QStringLiteral("DROP TABLE IF EXISTS ") + quoted(kObsoleteComTable));
            }
            step(def.name);
            if (def.recreatedAtStart)
                recreateWorkingTable(db, snapshot, def);
            else
                ensureKeptTable(db, snapshot, def);
        }
        // After Patient_Table: a rebuild of it took the index's triggers along.
        if (fullTextAvailable(db)) {
            for (const PatientSearchIndex &x : patientSearchIndexes()) {
                step(x.table);
                ensurePatientSearchIndex(db, x);
            }
        } else {
            qCWarning(lcDatabase) << "no full-text module: patient searches read the whole table";
        }
        // The numbers given so far, when the file has no mark yet (an older
        // version's file): never below a number a row holds.
        db.exec(QStringLiteral("INSERT INTO %1 (LastIndexNo) SELECT (SELECT coalesce(max(Indexno), 0) FROM %2) "
                               "WHERE NOT EXISTS (SELECT 1 FROM %1)")
                    .arg(quoted(table::PatientNo), quoted(table::Patient)));
        if (version < kSchemaVersion)
            db.exec(QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion));
        tx.commit();
        if (!anyKept)
            return BringUpResult::Created;
        // Judges by the version read at the start. A file already at the current version is
        // reported as Current even if a missing column or index was added on the way.
        return version == kSchemaVersion ? BringUpResult::Current : BringUpResult::Upgraded;
    } catch (const std::exception &e) {
        // Only a DbError carries a native code; for other exceptions the caller's string is left
        // as it was. Both output pointers may be null.
        if (const auto *dbError = dynamic_cast<const DbError *>(&e); dbError && nativeCode)
            *nativeCode = dbError->nativeCode();
        qCWarning(lcDatabase).noquote() << "bring-up failed:" << e.what();
        if (error)
            *error = QString::fromStdString(e.what());
        return BringUpResult::Failed;
    }
}

} // namespace tl::db
