#pragma once

#include "core/database/database.h"

#include <QList>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <array>

namespace tl::db {

// The order of the register's list.
struct PatientListOrder {
    QString column = QStringLiteral("Indexno"); // one of PatientListRepository::sortableColumns()
    bool descending = false;
};

// Rows as read: the field names once, each row's values in their order (a
// list of 10,000 patients as one map per row cost 150,000 map entries).
struct PatientRows {
    QStringList fields;
    QList<QVariantList> rows;

    qsizetype size() const { return rows.size(); }
    bool isEmpty() const { return rows.isEmpty(); }
    // The position of a field: its exact name (the last such), else the
    // first name that differs only in case; -1 when there is none.
    int fieldIndex(const QString &name) const;
    // A field of a row; null for a field or row that is not there.
    QVariant value(qsizetype row, int field) const;
    QVariant value(qsizetype row, const QString &name) const { return value(row, fieldIndex(name)); }
    // A row as field name to value; empty outside the rows.
    QVariantMap map(qsizetype row) const;
};

// The patient register's statements: its list with search and sort, the
// patient's count row, the sex names kept in Patient_Table, and the wipe
// after the last patient went.
class PatientListRepository
{
public:
    explicit PatientListRepository(Database &db) : m_db(db) { }

    enum class SearchField { Name, CaseID };
    using Order = PatientListOrder;
    // The columns a list can be ordered by (upper case).
    static const QStringList &sortableColumns();

    // The patients whose upper-cased field contains the upper-cased text
    // (letters a-z folded only; "%", "_" and "\" match themselves), every
    // patient for an empty text. The text is bound, never part of the
    // statement; an order column outside sortableColumns() keeps Indexno.
    PatientRows list(SearchField field, const QString &text, const Order &order = {});
    // The same search's rows as rowids and Indexnos in list()'s order, without
    // reading the rows: their number is the count, and rowsOf() reads them.
    struct Listing {
        QList<qint64> rowids;
        QList<int> indexNos;
    };
    Listing listing(SearchField field, const QString &text, const Order &order = {});
    // The rows of these rowids in their order; a row deleted since comes
    // back with every value null, so the positions stay those of the listing.
    PatientRows rowsOf(const QList<qint64> &rowids);
    int count(SearchField field, const QString &text);

    // The patient's row of InfoAll_Table; empty when there is none.
    QVariantMap countsRow(int indexNo);

    // The SexName of the first patient with this SexIdx; null when none has it.
    QVariant firstSexName(int sexIdx);
    void setSexName(int sexIdx, const QString &sexName);

    // Every table of the database emptied in one transaction, but the mark
    // of the patient numbers given.
    void emptyAllTables();

private:
    Database &m_db;
};

// The search pattern: the text upper-cased (letters a-z only) inside "%",
// with "%", "_" and "\" escaped so they are searched as typed.
QString likePattern(const QString &text);

} // namespace tl::db
