#pragma once

#include "core/database/database.h"
#include "core/database/schema.h"
#include "core/database/values.h"

#include <QHash>
#include <QList>
#include <QVariantList>

namespace tl::db {

// A table object in the style the windows use: a current index that orders
// the rows, an optional range on the index's leading fields, a current row
// to move over, key lookup, and edit/insert of one row at a time.
//
//   tbl.setIndexName("idxMain");              // IndexNo;CureNo
//   tbl.setRange({n}, {n});                   // one patient's rows
//   tbl.open();
//   for (tbl.first(); !tbl.eof(); tbl.next()) total += tbl.intValue("Intv");
//   if (tbl.findKey({n, 7})) { tbl.edit(); tbl.setValue("IDs", id); tbl.post(); }
//   tbl.insert(); tbl.setValue("IndexNo", n); ...; tbl.post();
//   tbl.close();
//
// Open reads the rows of the range (all rows without one) into memory, so no
// statement stays open between calls and closing the database is always
// clean. Set a range before opening a large table. Posting writes at once;
// the rows are read again on the next move. Text fields of an index compare
// without regard to case. Values are converted to the field's type on
// setValue (see toStored). Failures throw DbError.
class DbTable final : public Attachable
{
public:
    enum class State { Inactive, Browse, Edit, Insert };

    DbTable(Database &db, const TableDef &def);
    ~DbTable() override;
    DbTable(const DbTable &) = delete;
    DbTable &operator=(const DbTable &) = delete;

    const TableDef &def() const { return m_def; }
    const QString &tableName() const { return m_def.name; }

    // The current index by its name in the schema ("idxMain"); empty orders
    // by insertion. Throws for a name the table does not have.
    void setIndexName(const QString &indexName);
    const QString &indexName() const { return m_index; }
    // Inclusive range on the current index's leading fields.
    void setRange(const QVariantList &from, const QVariantList &to);
    void cancelRange();

    void open();
    void close() override;
    bool isOpen() const { return m_state != State::Inactive; }
    State state() const { return m_state; }
    // Reads the rows again, staying on the current row when it still exists.
    void refresh();

    int recordCount();
    bool isEmpty() { return recordCount() == 0; }
    void first();
    void last();
    void next();  // past the last row sets eof()
    void prior(); // before the first row sets bof()
    bool eof();
    bool bof();
    // The first row whose leading index fields equal the key; the position
    // stays when there is none.
    bool findKey(const QVariantList &key);

    // The current row's field (the edit buffer while editing); null when
    // there is no current row.
    QVariant value(const QString &field);
    int intValue(const QString &field) { return asInt(value(field)); }
    double doubleValue(const QString &field) { return asDouble(value(field)); }
    bool boolValue(const QString &field) { return asBool(value(field)); }
    QString stringValue(const QString &field) { return asString(value(field)); }

    void edit();   // the current row
    void insert(); // a new row, every field null
    void setValue(const QString &field, const QVariant &value);
    // Field by field from the source's current row, for the fields both
    // tables have (same name, any case).
    void copyFieldsFrom(DbTable &source);
    void post();
    void cancel();
    void deleteRecord();
    // Deletes every row of the table (not only the range).
    void emptyTable();

private:
    struct Row {
        qint64 rowid = 0;
        QVariantList values;
    };

    void requireOpen() const;
    void requireBrowse() const;
    void ensureLoaded();
    void load(qint64 keepRowid);
    QStringList indexFields() const;
    QString whereRange(Params &params) const;
    QString orderBy() const;
    int fieldPos(const QString &field) const;
    qint64 currentRowid() const;

    Database &m_db;
    const TableDef &m_def;
    QString m_index;
    bool m_hasRange = false;
    QVariantList m_from;
    QVariantList m_to;

    State m_state = State::Inactive;
    QList<Row> m_rows;
    QHash<qint64, int> m_positions;
    int m_pos = 0;
    bool m_stale = true;
    bool m_eof = true;
    bool m_bof = true;
    qint64 m_wantRowid = 0; // the row to land on at the next read

    QVariantList m_buffer;
    QList<bool> m_changed;
    qint64 m_editRowid = 0;
};

} // namespace tl::db
