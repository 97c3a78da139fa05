#include "core/database/patientsearch.h"

#include "core/database/dberror.h"
#include "core/database/schema.h"

#include <QHash>
#include <QSqlQuery>

namespace tl::db {

namespace {

// detail=none keeps only which rows hold a trigram (no positions): the
// smallest index, enough to pick candidates for LIKE. columnsize=0 drops
// the per-row sizes only ranking would read. The rows stay in Patient_Table
// (external content); the index is keyed by its rowid, which every copy of
// the table keeps (the bring-up's rebuild copies it, and an indexed table
// keeps it through VACUUM).
PatientSearchIndex makeIndex(const QString &column)
{
    PatientSearchIndex x;
    x.column = column;
    x.table = QStringLiteral("Patient") + column + QStringLiteral("_Search");
    const QString t = quoted(x.table);
    const QString p = quoted(table::Patient);
    const QString c = quoted(column);
    const QString insertNew = QStringLiteral("INSERT INTO %1(rowid, %2) VALUES (new.rowid, new.%2);").arg(t, c);
    const QString deleteOld =
        QStringLiteral("INSERT INTO %1(%1, rowid, %2) VALUES ('delete', old.rowid, old.%2);").arg(t, c);
    x.names = {x.table, x.table + QStringLiteral("_ai"), x.table + QStringLiteral("_ad"),
               x.table + QStringLiteral("_au")};
    x.sql = {
        QStringLiteral("CREATE VIRTUAL TABLE %1 USING fts5(%2, content=%3, tokenize='trigram', detail=none, "
                       "columnsize=0)")
            .arg(t, column, QLatin1Char('\'') + table::Patient + QLatin1Char('\'')),
        QStringLiteral("CREATE TRIGGER %1 AFTER INSERT ON %2 BEGIN %3 END").arg(quoted(x.names[1]), p, insertNew),
        QStringLiteral("CREATE TRIGGER %1 AFTER DELETE ON %2 BEGIN %3 END").arg(quoted(x.names[2]), p, deleteOld),
        // Only a changed value (compared byte for byte, whatever the
        // column's collation) or rowid is indexed again: updates of the
        // other columns leave the index alone.
        QStringLiteral("CREATE TRIGGER %1 AFTER UPDATE ON %2 WHEN old.rowid IS NOT new.rowid OR old.%3 IS NOT new.%3 "
                       "COLLATE BINARY BEGIN %4 %5 END")
            .arg(quoted(x.names[3]), p, c, deleteOld, insertNew),
    };
    return x;
}

// Whether every piece is stored; with `sameSql`, also exactly as we make it.
bool holds(Database &db, const PatientSearchIndex &index, bool sameSql)
{
    // Each name compared in turn: an IN list of four made SQLite build a
    // temporary b-tree for them, fresh memory on the first search.
    QSqlQuery q = db.run(QStringLiteral("SELECT name, sql FROM sqlite_schema WHERE name = :a OR name = :b OR name = :c "
                                        "OR name = :d"),
                         {{QStringLiteral("a"), index.names[0]},
                          {QStringLiteral("b"), index.names[1]},
                          {QStringLiteral("c"), index.names[2]},
                          {QStringLiteral("d"), index.names[3]}});
    QHash<QString, QString> stored;
    while (q.next())
        stored.insert(q.value(0).toString(), q.value(1).toString());
    q.finish();
    for (int i = 0; i < index.names.size(); ++i) {
        const auto found = stored.constFind(index.names[i]);
        if (found == stored.cend() || (sameSql && *found != index.sql[i]))
            return false;
    }
    return true;
}

} // namespace

const QList<PatientSearchIndex> &patientSearchIndexes()
{
    static const QList<PatientSearchIndex> indexes{makeIndex(QStringLiteral("Name")),
                                                   makeIndex(QStringLiteral("CaseID"))};
    return indexes;
}

const PatientSearchIndex *patientSearchIndexOf(const QString &column)
{
    for (const PatientSearchIndex &x : patientSearchIndexes())
        if (x.column.compare(column, Qt::CaseInsensitive) == 0)
            return &x;
    return nullptr;
}

bool fullTextAvailable(Database &db)
{
    try {
        return db.scalar(QStringLiteral("SELECT count(*) FROM pragma_module_list WHERE name='fts5'")).toInt() > 0;
    } catch (const DbError &) {
        return false;
    }
}

bool ensurePatientSearchIndex(Database &db, const PatientSearchIndex &index)
{
    if (holds(db, index, true))
        return false;
    for (int i = index.names.size() - 1; i > 0; --i)
        db.exec(QStringLiteral("DROP TRIGGER IF EXISTS ") + quoted(index.names[i]));
    db.exec(QStringLiteral("DROP TABLE IF EXISTS ") + quoted(index.table));
    for (const QString &statement : index.sql)
        db.exec(statement);
    db.exec(QStringLiteral("INSERT INTO %1(%1) VALUES ('rebuild')").arg(quoted(index.table)));
    return true;
}

bool patientSearchIndexReady(Database &db, const PatientSearchIndex &index) { return holds(db, index, false); }

QString trigramQuery(const QString &text) { return trigramTerms(text).join(QLatin1String(" AND ")); }

QStringList trigramTerms(const QString &text)
{
    // A NUL ends LIKE's pattern early; broken UTF-16 reaches SQLite as other
    // characters than the ones counted here.
    if (text.size() > kMaxIndexedText || text.contains(QChar(0)) || !QStringView(text).isValidUtf16())
        return {};
    const QList<uint> chars = text.toUcs4(); // the tokenizer counts code points, not UTF-16 units
    QStringList terms;
    qsizetype runStart = 0;
    for (qsizetype i = 0; i <= chars.size(); ++i) {
        if (i < chars.size() && chars[i] != '%' && chars[i] != '_')
            continue;
        for (qsizetype k = runStart; k + 3 <= i; ++k) {
            QString term = QString::fromUcs4(reinterpret_cast<const char32_t *>(chars.constData() + k), 3);
            term.replace(QLatin1Char('"'), QLatin1String("\"\""));
            term = QLatin1Char('"') + term + QLatin1Char('"');
            if (!terms.contains(term))
                terms.append(term);
        }
        runStart = i + 1;
    }
    return terms;
}

bool candidatesReach(Database &db, const PatientSearchIndex &index, const QString &query, int limit)
{
    const QString t = quoted(index.table);
    return db.scalar(QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM %1 WHERE %1 MATCH :q LIMIT :n)").arg(t),
                     {{QStringLiteral("q"), query}, {QStringLiteral("n"), limit}})
               .toInt()
           >= limit;
}

QString narrowestTerm(Database &db, const PatientSearchIndex &index, const QStringList &terms, int limit, int *rows)
{
    const QString t = quoted(index.table);
    const QString sql = QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM %1 WHERE %1 MATCH :q LIMIT :n)").arg(t);
    QString narrowest;
    int fewest = limit;
    for (const QString &term : terms) {
        const int picked = db.scalar(sql, {{QStringLiteral("q"), term}, {QStringLiteral("n"), fewest}}).toInt();
        if (picked < fewest) {
            fewest = picked;
            narrowest = term;
        }
    }
    if (rows && !narrowest.isEmpty())
        *rows = fewest;
    return narrowest;
}

QString indexedTable(const PatientSearchIndex &index, const QString &alias)
{
    return QLatin1Char(' ') + quoted(index.table) + QLatin1Char(' ') + alias;
}

QString indexedMatchCondition(const PatientSearchIndex &index, const QString &alias, const QString &queryParam)
{
    return QStringLiteral(" %1.%2 match :%3").arg(alias, quoted(index.table), queryParam);
}

QString indexedRowsCondition(const PatientSearchIndex &index, const QString &queryParam)
{
    return QStringLiteral(" rowid in (select rowid from %1 where %1 match :%2)").arg(quoted(index.table), queryParam);
}

QString indexedLikeCondition(const PatientSearchIndex &index, const QString &likeParam, const QString &queryParam)
{
    return indexedRowsCondition(index, queryParam) + QStringLiteral(" and %1 like :%2").arg(index.column, likeParam);
}

} // namespace tl::db
