#pragma once

#include "review/report/bandreport.h"

#include <QList>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QStringList>
#include <QVariantMap>

namespace tl::report {

// The rows of one query with bound parameters, read once when the source is
// opened, so the layout can visit them in any order.
class SqlRowSource : public RowSource
{
public:
    // Runs sql with each ":name" of bindings bound; false and the driver's
    // error text when the query fails (the source then has no rows).
    bool open(const QSqlDatabase &db, const QString &sql, const QVariantMap &bindings = {});
    // Fields that store a date-time as a day number (a TDateTime): they are
    // read as date-times, so display masks apply to them.
    void setDateTimeFields(const QStringList &fields) { m_dateTimeFields = fields; }
    QString errorText() const { return m_error; }

    int rowCount() const override { return int(m_rows.size()); }
    QVariant value(int row, const QString &field) const override;

private:
    QList<QSqlRecord> m_rows;
    QString m_error;
    QStringList m_dateTimeFields;
};

} // namespace tl::report
