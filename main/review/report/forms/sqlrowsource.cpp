/*
 * Runs a query once, copies its records into memory and answers later lookups from that copy,
 * converting day numbers to date-times at each read.
 */
#include "review/report/forms/sqlrowsource.h"

#include "tl/datetime.h"

#include <QSqlError>
#include <QSqlQuery>

namespace tl::report {

bool SqlRowSource::open(const QSqlDatabase &db, const QString &sql, const QVariantMap &bindings)
{
    m_rows.clear();
    m_error.clear();
    QSqlQuery q(db);
    if (!q.prepare(sql)) {
        m_error = q.lastError().text();
        return false;
    }
    for (auto it = bindings.cbegin(); it != bindings.cend(); ++it)
        q.bindValue(QLatin1Char(':') + it.key(), it.value());
    if (!q.exec()) {
        m_error = q.lastError().text();
        return false;
    }
    while (q.next())
        m_rows.append(q.record());
    return true;
}

QVariant SqlRowSource::value(int row, const QString &field) const
{
    if (row < 0 || row >= m_rows.size())
        return {};
    const QVariant v = m_rows[row].value(field);
    // The conversion depends on the field list at the time of the read, so the list may be set
    // before or after open. A null stays a null.
    if (v.isNull() || !m_dateTimeFields.contains(field, Qt::CaseInsensitive))
        return v;
    bool ok = false;
    const double days = v.toDouble(&ok);
    return ok ? QVariant(toQDateTime(days)) : v;
}

} // namespace tl::report
