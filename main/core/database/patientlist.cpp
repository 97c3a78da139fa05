#include "core/database/patientlist.h"

#include "core/database/dberror.h"
#include "core/database/patientsearch.h"
#include "core/database/schema.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <limits>
#include <tuple>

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
// list reads every row picked, so gathering them by the index beats the
// scan until they are a good part of the table.
constexpr int kIndexedShareDivisor = 4;

// The register's search as " from ... where ...", the patients' table named
// p. Where the column's index narrows the search to a part of the table, the
// rows its narrowest term picks are joined to the table and tested there;
// else the table is scanned. The index keeps the rows the same: any of the
// query's terms (every three characters of the text, a "%" or "_" only
// splitting it into fewer) is in every name the condition accepts, folded at
// least as far as the condition folds them.
//
// The condition is LIKE on the column itself: LIKE folds a-z and nothing
// else, so the upper-cased pattern finds what it found in the upper-cased
// column, without upper-casing every row it tests.
//
// `most`, when given, gets the number of rows the index picked when it was
// used: no more can be found.
QString searchFromWhere(Database &db, PatientListRepository::SearchField field, const QString &text, Params &params,
                        int *most = nullptr)
{
    const QString from = QStringLiteral(" from ") + table::Patient + QStringLiteral(" p");
    if (text.isEmpty())
        return from;
    params.insert(QStringLiteral("pattern"), likePattern(text));
    const QString column =
        field == PatientListRepository::SearchField::Name ? QStringLiteral("Name") : QStringLiteral("CaseID");
    const QString like = QStringLiteral(" p.") + column + QStringLiteral(" like :pattern escape '\\'");
    const PatientSearchIndex *index = patientSearchIndexOf(column);
    const QStringList terms = trigramTerms(text);
    if (!index || terms.isEmpty())
        return from + QStringLiteral(" where") + like;
    QString term;
    int picked = 0;
    try {
        if (!patientSearchIndexReady(db, *index))
            return from + QStringLiteral(" where") + like;
        const qint64 rows = db.scalar(QStringLiteral("select max(rowid) from ") + table::Patient).toLongLong();
        const int limit = int(std::clamp<qint64>(rows / kIndexedShareDivisor, 1, std::numeric_limits<int>::max()));
        term = narrowestTerm(db, *index, terms, limit, &picked);
    } catch (const DbError &) {
        // an index this SQLite cannot read: the scan finds the same
    }
    if (term.isEmpty())
        return from + QStringLiteral(" where") + like;
    params.insert(QStringLiteral("terms"), term);
    if (most)
        *most = picked;
    // The index's rows drive the join (cross join keeps that order of the
    // tables); each is found in the table by its rowid.
    return QStringLiteral(" from") + indexedTable(*index, QStringLiteral("s")) + QStringLiteral(" cross join ")
           + table::Patient + QStringLiteral(" p on p.rowid = s.rowid where")
           + indexedMatchCondition(*index, QStringLiteral("s"), QStringLiteral("terms")) + QStringLiteral(" and")
           + like;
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

// The order column, from our own list (Indexno for any other): never the
// caller's text.
QString orderColumn(const PatientListOrder &order)
{
    const QString column = order.column.toUpper();
    return PatientListRepository::sortableColumns().contains(column) ? column : QStringLiteral("INDEXNO");
}

// " from ... where ... order by ..." of the register's list, the patients'
// table named p; the search text only ever goes into params.
QString listFromWhereOrder(Database &db, PatientListRepository::SearchField field, const QString &text,
                           const PatientListOrder &order, Params &params)
{
    const QString fromWhere = searchFromWhere(db, field, text, params);
    const QString column = orderColumn(order);
    const QString direction = order.descending ? QStringLiteral(" desc") : QStringLiteral(" asc");
    QString orderBy = QStringLiteral("p.") + column + direction;
    // A search sorts the rows it finds: ordered by the Indexno index, SQLite
    // walked the whole index and fetched every patient's row by it. Equal
    // numbers keep the index's order (by rowid).
    if (!text.isEmpty() && column == QLatin1String("INDEXNO"))
        orderBy = QStringLiteral("+p.INDEXNO") + direction + QStringLiteral(", p.rowid") + direction;
    return fromWhere + QStringLiteral(" order by ") + orderBy;
}

// A row a search found, ordered as "Indexno, rowid" orders it in SQLite:
// no number before any number, equal numbers by rowid.
struct Found {
    bool numbered;
    qint64 indexNo;
    qint64 rowid;
    bool operator<(const Found &o) const
    {
        return std::tie(numbered, indexNo, rowid) < std::tie(o.numbered, o.indexNo, o.rowid);
    }
};

} // namespace

PatientRows PatientListRepository::list(SearchField field, const QString &text, const Order &order)
{
    Params params;
    const QString from = listFromWhereOrder(m_db, field, text, order, params);
    return allRows(m_db.run(QStringLiteral("select p.*") + from, params));
}

PatientListRepository::Listing PatientListRepository::listing(SearchField field, const QString &text,
                                                              const Order &order)
{
    Params params;
    Listing out;
    if (!text.isEmpty() && orderColumn(order) == QLatin1String("INDEXNO")) {
        // The rows a search finds are sorted here: two numbers a row sort in
        // a third of what SQLite's sort of the same rows costs.
        int most = -1;
        const QString fromWhere = searchFromWhere(m_db, field, text, params, &most);
        QSqlQuery q = m_db.run(QStringLiteral("select p.rowid, p.Indexno") + fromWhere, params);
        // Room for every row the index picked: the lists grown row by row
        // were copied to new memory at each step.
        if (most >= 0) {
            out.rowids.reserve(most);
            out.indexNos.reserve(most);
        }
        // The rows come in rowid order, and patients numbered as they are
        // added come sorted already: those are taken as they come, without
        // a second list of them. A row out of order, without a number or
        // with one beyond int sends them all to the sort.
        QList<Found> found;
        bool asRead = true;
        while (q.next()) {
            const QVariant indexNo = q.value(1);
            const Found row{!indexNo.isNull(), indexNo.toLongLong(), q.value(0).toLongLong()};
            if (asRead) {
                if (row.numbered && row.indexNo == int(row.indexNo)
                    && (out.rowids.isEmpty() || Found{true, out.indexNos.constLast(), out.rowids.constLast()} < row)) {
                    out.rowids.append(row.rowid);
                    out.indexNos.append(int(row.indexNo));
                    continue;
                }
                asRead = false;
                found.reserve(out.rowids.size() + 1);
                for (qsizetype i = 0; i < out.rowids.size(); ++i)
                    found.append({true, out.indexNos[i], out.rowids[i]});
                out = {};
            }
            found.append(row);
        }
        if (asRead) {
            // The room the LIKE test left unused goes back.
            out.rowids.squeeze();
            out.indexNos.squeeze();
            if (order.descending) {
                std::reverse(out.rowids.begin(), out.rowids.end());
                std::reverse(out.indexNos.begin(), out.indexNos.end());
            }
            return out;
        }
        if (order.descending)
            std::sort(found.begin(), found.end(), [](const Found &a, const Found &b) { return b < a; });
        else
            std::sort(found.begin(), found.end());
        out.rowids.reserve(found.size());
        out.indexNos.reserve(found.size());
        for (const Found &f : found) {
            out.rowids.append(f.rowid);
            out.indexNos.append(int(f.indexNo));
        }
        return out;
    }
    const QString from = listFromWhereOrder(m_db, field, text, order, params);
    QSqlQuery q = m_db.run(QStringLiteral("select p.rowid, p.Indexno") + from, params);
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
    // The rowids go in as one JSON array: a parameter each made a batch's
    // statement cost more to prepare and bind than to run. Each element
    // finds its row by rowid and brings its position along (an IN over the
    // array built a temporary b-tree of them first, and a hash of the
    // positions here).
    QString ids = QStringLiteral("[");
    for (qsizetype i = 0; i < rowids.size(); ++i) {
        if (i)
            ids += QLatin1Char(',');
        ids += QString::number(rowids[i]);
    }
    ids += QLatin1Char(']');
    QSqlQuery q = m_db.run(QStringLiteral("select a.key, p.* from json_each(:rowids) a cross join ") + table::Patient
                               + QStringLiteral(" p on p.rowid = a.value"),
                           {{QStringLiteral("rowids"), ids}});
    const QSqlRecord rec = q.record();
    const int n = rec.count();
    for (int i = 1; i < n; ++i)
        out.fields.append(rec.fieldName(i));
    // A row gone since the listing keeps its place with nulls.
    out.rows.fill(QVariantList(n - 1), rowids.size());
    while (q.next()) {
        const qint64 at = q.value(0).toLongLong();
        if (at < 0 || at >= rowids.size())
            continue;
        QVariantList &row = out.rows[at];
        for (int i = 1; i < n; ++i)
            row[i - 1] = q.value(i);
    }
    return out;
}

int PatientListRepository::count(SearchField field, const QString &text)
{
    Params params;
    const QString fromWhere = searchFromWhere(m_db, field, text, params);
    return m_db.scalar(QStringLiteral("select count(*)") + fromWhere, params).toInt();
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
        // The numbers given stay given.
        if (t.name == table::PatientNo)
            continue;
        if (m_db.tableExists(t.name))
            m_db.exec(QStringLiteral("delete from ") + quoted(t.name));
    }
    tx.commit();
}

} // namespace tl::db
