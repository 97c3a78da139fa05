#include "core/database/query.h"

#include <QSqlRecord>

namespace tl::db {

DbQuery::DbQuery(Database &db) : m_db(db) {}

DbQuery::~DbQuery()
{
    close();
}

void DbQuery::close()
{
    if (m_query) {
        m_query->finish();
        m_query.reset();
    }
    m_eof = true;
    m_db.detach(this);
}

void DbQuery::execSql(const QString &sql, const Params &params)
{
    close();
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
    m_query.emplace(m_db.run(sql, params));
    m_db.attach(this);
    m_eof = !m_query->next();
}

void DbQuery::reopen()
{
    const QString sql = m_sql;
    const Params params = m_params;
    open(sql, params);
}

QVariant DbQuery::scalar(const QString &sql, const Params &params)
{
    open(sql, params);
    const QVariant v = m_eof ? QVariant() : m_query->value(0);
    close();
    return v;
}

void DbQuery::next()
{
    if (m_query && !m_eof)
        m_eof = !m_query->next();
}

QVariant DbQuery::value(const QString &field) const
{
    if (!m_query || m_eof)
        return {};
    const int i = m_query->record().indexOf(field);
    if (i < 0)
        throw DbError(QStringLiteral("no field %1 in [%2]").arg(field, m_sql.simplified()));
    return m_query->value(i);
}

QVariant DbQuery::value(int position) const
{
    if (!m_query || m_eof)
        return {};
    return m_query->value(position);
}

QStringList DbQuery::fieldNames() const
{
    QStringList names;
    if (m_query) {
        const QSqlRecord r = m_query->record();
        for (int i = 0; i < r.count(); ++i)
            names.append(r.fieldName(i));
    }
    return names;
}

} // namespace tl::db
