/*
 * Runs statements and copies a whole result into memory, so stepping and reading values need no
 * further database access. Each run begins with close(), and open() attaches to the database only
 * after the last row is read, so a statement that throws leaves the query closed.
 */
#include "core/database/query.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace tl::db {

DbQuery::DbQuery(Database &db) : m_db(db) { }

DbQuery::~DbQuery() { close(); }

void DbQuery::close()
{
    m_open = false;
    m_fields.clear();
    m_rows.clear();
    m_pos = 0;
    m_db.detach(this);
}

void DbQuery::execSql(const QString &sql, const Params &params)
{
    close();
    // Kept here as well, so reopen() after execSql() would run this statement again.
    m_sql = sql;
    m_params = params;
    QSqlQuery q = m_db.run(sql, params);
    q.finish();
}

void DbQuery::open(const QString &sql, const Params &params)
{
    close();
    m_sql = sql;
    m_params = params;
    QSqlQuery q = m_db.run(sql, params);
    const QSqlRecord record = q.record();
    const int n = record.count();
    for (int i = 0; i < n; ++i)
        m_fields.append(record.fieldName(i));
    while (q.next()) {
        QVariantList row;
        row.reserve(n);
        for (int i = 0; i < n; ++i)
            row.append(q.value(i));
        m_rows.append(std::move(row));
    }
    q.finish();
    m_open = true;
    m_db.attach(this);
}

void DbQuery::reopen()
{
    // Copies, because open() takes references and assigns to these same members.
    const QString sql = m_sql;
    const Params params = m_params;
    open(sql, params);
}

QVariant DbQuery::scalar(const QString &sql, const Params &params)
{
    open(sql, params);
    // Taken before close() empties the rows.
    const QVariant v = eof() ? QVariant() : m_rows.first().value(0);
    close();
    return v;
}

void DbQuery::next()
{
    if (m_pos < m_rows.size())
        ++m_pos;
}

QVariant DbQuery::value(const QString &field) const
{
    qsizetype i = -1;
    for (qsizetype k = 0; k < m_fields.size() && i < 0; ++k)
        if (m_fields[k].compare(field, Qt::CaseInsensitive) == 0)
            i = k;
    // An unknown name throws even when the result is empty; a closed query gives null instead.
    if (i < 0 && m_open)
        throw DbError(QStringLiteral("no field %1 in [%2]").arg(field, m_sql.simplified()));
    if (eof())
        return {};
    return m_rows[m_pos].value(i);
}

QVariant DbQuery::value(int position) const
{
    if (eof())
        return {};
    return m_rows[m_pos].value(position);
}

} // namespace tl::db
