#pragma once

#include "core/database/database.h"

#include <QList>
#include <QStringList>
#include <QVariantList>

namespace tl::db {

// A query object of the data module (Qry_tmp, Qry_Pati, ...). Each call
// closes what the query held, takes the new statement whole and binds its
// parameters by name; statement text comes only from our own constants, and
// every value goes in as a parameter.
//
//   dm.Qry_tmp.execSql("delete from InfoAll_Table where IndexNo=:In_no", {{"In_no", n}});
//   dm.Qry_Pati.open("select * from Patient_Table order by Indexno");
//   for (; !dm.Qry_Pati.eof(); dm.Qry_Pati.next()) use(dm.Qry_Pati.value("Name"));
//
// open() reads the whole result at once, so no statement stays open between
// calls, the row count is known, and the database can always close. The
// database also closes every query before its connection closes. Failures
// throw DbError.
class DbQuery final : public Attachable
{
public:
    explicit DbQuery(Database &db);
    ~DbQuery() override;
    DbQuery(const DbQuery &) = delete;
    DbQuery &operator=(const DbQuery &) = delete;

    // Runs one statement without a result set and closes again.
    void execSql(const QString &sql, const Params &params = {});
    // Opens a result set positioned on its first row (eof() when empty).
    void open(const QString &sql, const Params &params = {});
    // Opens the last statement again with its parameters (after changes).
    void reopen();
    // The first field of the first row; null when there is no row.
    QVariant scalar(const QString &sql, const Params &params = {});

    void close() override;
    bool isOpen() const { return m_open; }
    bool eof() const { return m_pos >= m_rows.size(); }
    void next();
    void first() { m_pos = 0; }
    int recordCount() const { return int(m_rows.size()); }

    // Fields of the current row by name (any case) or position; null at eof.
    QVariant value(const QString &field) const;
    QVariant value(int position) const;
    const QStringList &fieldNames() const { return m_fields; }

    const QString &sql() const { return m_sql; }
    const Params &params() const { return m_params; }

private:
    Database &m_db;
    bool m_open = false;
    QStringList m_fields;
    QList<QVariantList> m_rows;
    qsizetype m_pos = 0;
    QString m_sql;
    Params m_params;
};

} // namespace tl::db
