#include "core/database/patientlist.h"

#include "core/database/dberror.h"
#include "core/database/patientsearch.h"
#include "core/database/schema.h"

#include <QHash>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <limits>

namespace tl::db {
namespace {

QString upperAscii(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 32);
    }
    return out;
}

// The share of the table below which the search index picks the rows: the
// list reads every row found, so gathering them by the index beats the scan
// until they are a good part of the table.
constexpr int kIndexedShareDivisor = 4;

// " rowid in (...) and " when the column's index narrows the search to a
// part of the table, else empty (the table is scanned). The index keeps the
// rows the same: its query is every three characters of the text (a
// "%" or "_" only splits it into fewer), folded at least as far as the
// condition folds them.
QString indexedPart(Database &db, const QString &column, const QString &text, Params &params)
{
    const PatientSearchIndex *index = patientSearchIndexOf(column);
    const QString query = trigramQuery(text);
    if (!index || query.isEmpty())
        return {};
    try {
        if (!patientSearchIndexReady(db, *index))
            return {};
        const qint64 rows = db.scalar(QStringLiteral("select max(rowid) from ") + table::Patient).toLongLong();
        const int limit = int(std::clamp<qint64>(rows / kIndexedShareDivisor, 1, std::numeric_limits<int>::max()));
        if (candidatesReach(db, *index, query, limit))
            return {};
    } catch (const DbError &) {
        return {}; // an index this SQLite cannot read: the scan finds the same
    }
    params.insert(QStringLiteral("terms"), query);
    return indexedRowsCondition(*index, QStringLiteral("terms")) + QStringLiteral(" and");
}

QString searchWhere(Database &db, PatientListRepository::SearchField field, const QString &text, Params &params)
{
    if (text.isEmpty())
        return {};
    params.insert(QStringLiteral("pattern"), likePattern(text));
    const QString column =
        field == PatientListRepository::SearchField::Name ? QStringLiteral("Name") : QStringLiteral("CaseID");
    return QStringLiteral(" where") + indexedPart(db, column, text, params) + QStringLiteral(" upper(") + column
           + QStringLiteral(") like :pattern escape '\\'");
}

PatientRows allRows(QSqlQuery q)
{
    PatientRows out;
    const QSqlRecord rec = q.record();
    const int n = rec.count();
    for (int i = 0; i < n; ++i)
        out.fields.append(rec.fieldName(i));
    while (q.next()) {
        QVariantList row;
        row.reserve(n);
        for (int i = 0; i < n; ++i)
            row.append(q.value(i));
        out.rows.append(std::move(row));
    }
    return out;
}

} // namespace

QString likePattern(const QString &text)
{
    QString escaped;
    for (QChar c : upperAscii(text)) {
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\'))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

int PatientRows::fieldIndex(const QString &name) const
{
    for (qsizetype i = fields.size() - 1; i >= 0; --i)
        if (fields[i] == name)
            return int(i);
    for (qsizetype i = 0; i < fields.size(); ++i)
        if (fields[i].compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

QVariant PatientRows::value(qsizetype row, int field) const
{
    if (row < 0 || row >= rows.size() || field < 0 || field >= rows[row].size())
        return {};
    return rows[row][field];
}

QVariantMap PatientRows::map(qsizetype row) const
{
    QVariantMap out;
    if (row < 0 || row >= rows.size())
        return out;
    for (qsizetype i = 0; i < fields.size() && i < rows[row].size(); ++i)
        out.insert(fields[i], rows[row][i]);
    return out;
}

const QStringList &PatientListRepository::sortableColumns()
{
    static const QStringList columns{
        QStringLiteral("CASEID"),   QStringLiteral("NAME"),      QStringLiteral("SEXNAME"),
        QStringLiteral("BIRTHDAY"), QStringLiteral("HEIGHT"),    QStringLiteral("HEIGHT_IN"),
        QStringLiteral("WEIGHT"),   QStringLiteral("WEIGHT_IN"), QStringLiteral("TELEPHONE"),
        QStringLiteral("ADDRESS"),  QStringLiteral("ERETHISM"),  QStringLiteral("DIAG"),
        QStringLiteral("INDEXNO"),
    };
    return columns;
}

namespace {

// " from Patient_Table where ... order by ..." of the register's list; the
// search text only ever goes into params.
QString listFromWhereOrder(Database &db, PatientListRepository::SearchField field, const QString &text,
                           const PatientListOrder &order, Params &params)
{
    const QString where = searchWhere(db, field, text, params);
    QString column = order.column.toUpper();
    if (!PatientListRepository::sortableColumns().contains(column))
        column = QStringLiteral("INDEXNO");
    // The column comes from our own list above, never from the caller's text.
    const QString direction = order.descending ? QStringLiteral(" desc") : QStringLiteral(" asc");
    QString orderBy = column + direction;
    // A search sorts the rows it finds: ordered by the Indexno index, SQLite
    // walked the whole index and fetched every patient's row by it. Equal
    // numbers keep the index's order (by rowid).
    if (!where.isEmpty() && column == QLatin1String("INDEXNO"))
        orderBy = QStringLiteral("+INDEXNO") + direction + QStringLiteral(", rowid") + direction;
    return QStringLiteral(" from ") + table::Patient + where + QStringLiteral(" order by ") + orderBy;
}

} // namespace

PatientRows PatientListRepository::list(SearchField field, const QString &text, const Order &order)
{
    Params params;
    const QString from = listFromWhereOrder(m_db, field, text, order, params);
    return allRows(m_db.run(QStringLiteral("select *") + from, params));
}

PatientListRepository::Listing PatientListRepository::listing(SearchField field, const QString &text,
                                                              const Order &order)
{
    Params params;
    const QString from = listFromWhereOrder(m_db, field, text, order, params);
    QSqlQuery q = m_db.run(QStringLiteral("select rowid, Indexno") + from, params);
    Listing out;
    while (q.next()) {
        out.rowids.append(q.value(0).toLongLong());
        out.indexNos.append(q.value(1).toInt());
    }
    return out;
}

PatientRows PatientListRepository::rowsOf(const QList<qint64> &rowids)
{
    PatientRows out;
    if (rowids.isEmpty())
        return out;
    Params params;
    QString in;
    QHash<qint64, qsizetype> position;
    position.reserve(rowids.size());
    for (qsizetype i = 0; i < rowids.size(); ++i) {
        const QString name = QStringLiteral("r%1").arg(i);
        in += (i ? QStringLiteral(",:") : QStringLiteral(":")) + name;
        params.insert(name, rowids[i]);
        position.insert(rowids[i], i);
    }
    QSqlQuery q = m_db.run(QStringLiteral("select rowid, * from ") + table::Patient
                               + QStringLiteral(" where rowid in (") + in + QLatin1Char(')'),
                           params);
    const QSqlRecord rec = q.record();
    const int n = rec.count();
    for (int i = 1; i < n; ++i)
        out.fields.append(rec.fieldName(i));
    // A row gone since the listing keeps its place with nulls.
    out.rows.fill(QVariantList(n - 1), rowids.size());
    while (q.next()) {
        const auto at = position.constFind(q.value(0).toLongLong());
        if (at == position.constEnd())
            continue;
        QVariantList &row = out.rows[*at];
        for (int i = 1; i < n; ++i)
            row[i - 1] = q.value(i);
    }
    return out;
}

int PatientListRepository::count(SearchField field, const QString &text)
{
    Params params;
    const QString where = searchWhere(m_db, field, text, params);
    return m_db.scalar(QStringLiteral("select count(*) from ") + table::Patient + where, params).toInt();
}

QVariantMap PatientListRepository::countsRow(int indexNo)
{
    const PatientRows found =
        allRows(m_db.run(QStringLiteral("select * from ") + table::InfoAll + QStringLiteral(" where IndexNo=:indexNo"),
                         {{QStringLiteral("indexNo"), indexNo}}));
    return found.map(0);
}

QVariant PatientListRepository::firstSexName(int sexIdx)
{
    return m_db.scalar(QStringLiteral("select SexName from ") + table::Patient
                           + QStringLiteral(" where SexIdx=:sexIdx order by SexIdx, rowid limit 1"),
                       {{QStringLiteral("sexIdx"), sexIdx}});
}

void PatientListRepository::setSexName(int sexIdx, const QString &sexName)
{
    m_db.exec(QStringLiteral("update ") + table::Patient + QStringLiteral(" set SexName=:sexName where SexIdx=:sexIdx"),
              {{QStringLiteral("sexName"), sexName}, {QStringLiteral("sexIdx"), sexIdx}});
}

void PatientListRepository::emptyAllTables()
{
    Transaction tx(m_db);
    for (const TableDef &t : allTables()) {
        if (m_db.tableExists(t.name))
            m_db.exec(QStringLiteral("delete from ") + quoted(t.name));
    }
    tx.commit();
}

} // namespace tl::db
