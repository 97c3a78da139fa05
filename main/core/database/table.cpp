/*
 * Keeps a snapshot of a table's rows in memory and moves a current row over it. Changes to the
 * range, the index or the data only set m_stale and, where a row is to be kept, its rowid in
 * m_wantRowid; the next call that needs rows goes through ensureLoaded(), and load() rereads them
 * and finds that row again. Edits collect in m_buffer and reach the database in post(). Moves,
 * searches and new edits require the Browse state, so a pending edit has to be posted or cancelled
 * first.
 */
#include "core/database/table.h"

#include "core/database/values.h"

#include <QSqlQuery>

namespace tl::db {

// Only a reference to the definition is kept, so it must outlive this object; those from
// tableDef() do.
DbTable::DbTable(Database &db, const TableDef &def) : m_db(db), m_def(def), m_index(def.currentIndex) { }

DbTable::~DbTable() { close(); }

// Stores the schema's spelling of the name. The range is dropped because its bounds were converted
// for the fields of the old index.
void DbTable::setIndexName(const QString &indexName)
{
    if (!indexName.isEmpty() && !m_def.index(indexName))
        throw DbError(QStringLiteral("%1 has no index %2").arg(m_def.name, indexName));
    m_index = indexName.isEmpty() ? QString() : m_def.index(indexName)->name;
    m_hasRange = false;
    m_stale = true;
}

// Bounds may cover fewer fields than the index: on IndexNo;CureNo, {5} to {5} selects all rows
// with IndexNo 5. They are converted as stored values are, so that SQL compares like with like.
void DbTable::setRange(const QVariantList &from, const QVariantList &to)
{
    const QStringList fields = indexFields();
    if (from.isEmpty() || from.size() != to.size() || from.size() > fields.size())
        throw DbError(QStringLiteral("bad range on %1 %2").arg(m_def.name, m_index));
    m_from.clear();
    m_to.clear();
    for (int i = 0; i < from.size(); ++i) {
        const FieldDef &f = *m_def.field(fields[i]);
        m_from.append(toStored(f, from[i]));
        m_to.append(toStored(f, to[i]));
    }
    m_hasRange = true;
    // Must come before m_stale is set, since currentRowid() ignores the loaded rows once they are
    // stale.
    m_wantRowid = currentRowid();
    m_stale = true;
}

void DbTable::cancelRange()
{
    m_hasRange = false;
    m_wantRowid = currentRowid();
    m_stale = true;
}

// Reads no rows yet, so a range or index set right after open() still spares a full read. Opening
// twice does nothing.
void DbTable::open()
{
    if (m_state != State::Inactive)
        return;
    m_db.connection(); // throws when the database is closed
    m_db.attach(this);
    m_state = State::Browse;
    m_stale = true;
    m_wantRowid = 0;
}

// Drops an unposted edit without writing it. Index and range survive and apply again after the
// next open(). The destructor comes here too, so detach() is also called for a table that was not
// opened.
void DbTable::close()
{
    m_state = State::Inactive;
    m_rows.clear();
    m_positions.clear();
    m_buffer.clear();
    m_changed.clear();
    m_stale = true;
    m_eof = m_bof = true;
    m_db.detach(this);
}

void DbTable::refresh()
{
    requireBrowse();
    m_wantRowid = currentRowid();
    m_stale = true;
    ensureLoaded();
}

// Counts the rows in the range, and is allowed during an edit; a new row counts only after post().
int DbTable::recordCount()
{
    requireOpen();
    ensureLoaded();
    return int(m_rows.size());
}

void DbTable::first()
{
    requireBrowse();
    ensureLoaded();
    m_pos = 0;
    m_bof = true;
    m_eof = m_rows.isEmpty();
}

void DbTable::last()
{
    requireBrowse();
    ensureLoaded();
    m_pos = m_rows.isEmpty() ? 0 : int(m_rows.size()) - 1;
    m_eof = true;
    m_bof = m_rows.isEmpty();
}

// Past the end the position stays on the last row and only the flag changes: with three rows,
// next() at position 2 sets eof, and value() still reads row 2. A prior() from there goes to row
// 1.
void DbTable::next()
{
    requireBrowse();
    ensureLoaded();
    m_bof = false;
    if (m_pos + 1 < m_rows.size())
        ++m_pos;
    else
        m_eof = true;
}

void DbTable::prior()
{
    requireBrowse();
    ensureLoaded();
    m_eof = false;
    if (m_pos > 0)
        --m_pos;
    else
        m_bof = true;
}

bool DbTable::eof()
{
    requireOpen();
    ensureLoaded();
    return m_eof;
}

bool DbTable::bof()
{
    requireOpen();
    ensureLoaded();
    return m_bof;
}

// Asks the database rather than the loaded rows, but within the current range and in the same
// order, so the first match is also the first in the list. For {5, 7} on idxMain it adds
// "IndexNo"=:k0 AND "CureNo"=:k1. A key part stored as null matches nothing, since SQL equality is
// not true for null.
bool DbTable::findKey(const QVariantList &key)
{
    requireBrowse();
    const QStringList fields = indexFields();
    if (key.isEmpty() || key.size() > fields.size())
        throw DbError(QStringLiteral("bad key for %1 %2").arg(m_def.name, m_index));
    Params params;
    QString where = whereRange(params);
    for (int i = 0; i < key.size(); ++i) {
        const QString name = QStringLiteral("k%1").arg(i);
        where += (where.isEmpty() ? QStringLiteral(" WHERE ") : QStringLiteral(" AND ")) + quoted(fields[i])
                 + QStringLiteral("=:") + name;
        params.insert(name, toStored(*m_def.field(fields[i]), key[i]));
    }
    const QVariant rowid = m_db.scalar(
        QStringLiteral("SELECT rowid FROM %1%2%3 LIMIT 1").arg(quoted(m_def.name), where, orderBy()), params);
    if (rowid.isNull())
        return false;
    m_wantRowid = rowid.toLongLong();
    // A row found in the database but missing from the loaded list, such as one added by another
    // writer, forces a reread; otherwise the position is taken from the list at once.
    m_stale = m_stale || !m_positions.contains(m_wantRowid);
    if (!m_stale) {
        m_pos = m_positions.value(m_wantRowid);
        m_eof = m_bof = false;
        return true;
    }
    ensureLoaded();
    return !m_eof;
}

// The name is resolved first, so an unknown field throws even when there are no rows.
QVariant DbTable::value(const QString &field)
{
    requireOpen();
    const int i = fieldPos(field);
    if (m_state == State::Edit || m_state == State::Insert)
        return m_buffer[i];
    ensureLoaded();
    if (m_rows.isEmpty())
        return {};
    return m_rows[m_pos].values[i];
}

// The rowid is fixed here, so post() updates this row even if the list is reread meanwhile.
// m_changed records which fields were set, and only those are written.
void DbTable::edit()
{
    requireBrowse();
    ensureLoaded();
    if (m_rows.isEmpty())
        throw DbError(QStringLiteral("%1: no row to edit").arg(m_def.name));
    m_buffer = m_rows[m_pos].values;
    m_changed = QList<bool>(m_def.fields.size(), false);
    m_editRowid = m_rows[m_pos].rowid;
    m_state = State::Edit;
}

void DbTable::insert()
{
    requireBrowse();
    m_buffer = QVariantList(m_def.fields.size());
    m_changed = QList<bool>(m_def.fields.size(), false);
    m_editRowid = 0;
    m_state = State::Insert;
}

void DbTable::setValue(const QString &field, const QVariant &value)
{
    if (m_state != State::Edit && m_state != State::Insert)
        throw DbError(QStringLiteral("%1 is not in edit or insert mode").arg(m_def.name));
    const int i = fieldPos(field);
    m_buffer[i] = toStored(m_def.fields[i], value);
    m_changed[i] = true;
}

// This table must be in edit or insert mode, or setValue() throws. An empty source yields nulls,
// which overwrite the shared fields; fields the source lacks keep their values.
void DbTable::copyFieldsFrom(DbTable &source)
{
    for (const FieldDef &f : m_def.fields)
        if (source.def().field(f.name))
            setValue(f.name, source.value(f.name));
}

// Writes only the fields that were set, so an update leaves other columns alone and an insert
// leaves them null. State and buffer are cleared after the statement succeeds; if it throws, the
// edit is still pending and can be posted again or cancelled.
void DbTable::post()
{
    if (m_state != State::Edit && m_state != State::Insert)
        return;
    Params params;
    QStringList names;
    QStringList assignments;
    for (int i = 0; i < m_def.fields.size(); ++i) {
        if (!m_changed[i])
            continue;
        const QString p = QStringLiteral("f%1").arg(i);
        params.insert(p, m_buffer[i]);
        names.append(quoted(m_def.fields[i].name));
        assignments.append(quoted(m_def.fields[i].name) + QStringLiteral("=:") + p);
    }
    if (m_state == State::Insert) {
        QString sql;
        // SQL does not accept an empty column list, so a row with no field set needs this form.
        if (names.isEmpty()) {
            sql = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoted(m_def.name));
        } else {
            QStringList placeholders;
            // Cuts the placeholder out of the assignment: "Name"=:f1 gives :f1.
            for (const QString &a : assignments)
                placeholders.append(a.mid(a.indexOf(QStringLiteral("=:")) + 1));
            sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                      .arg(quoted(m_def.name), names.join(QLatin1Char(',')), placeholders.join(QLatin1Char(',')));
        }
        QSqlQuery q = m_db.run(sql, params);
        // If the new row lies outside the range, the next read does not find this rowid and keeps
        // the old position, limited to the list.
        m_wantRowid = q.lastInsertId().toLongLong();
        q.finish();
    } else if (!assignments.isEmpty()) {
        params.insert(QStringLiteral("rid"), m_editRowid);
        m_db.exec(QStringLiteral("UPDATE %1 SET %2 WHERE rowid=:rid")
                      .arg(quoted(m_def.name), assignments.join(QLatin1Char(','))),
                  params);
        m_wantRowid = m_editRowid;
    } else {
        m_wantRowid = m_editRowid;
    }
    m_state = State::Browse;
    m_buffer.clear();
    m_changed.clear();
    m_stale = true;
}

void DbTable::cancel()
{
    if (m_state == State::Edit || m_state == State::Insert) {
        m_state = State::Browse;
        m_buffer.clear();
        m_changed.clear();
    }
}

// With rowids 10, 11, 12, deleting 11 leads to 12, deleting 12 leads to 11, and deleting a lone
// row leaves 0, meaning no row to look for.
void DbTable::deleteRecord()
{
    requireBrowse();
    ensureLoaded();
    if (m_rows.isEmpty())
        throw DbError(QStringLiteral("%1: no row to delete").arg(m_def.name));
    m_db.exec(QStringLiteral("DELETE FROM %1 WHERE rowid=:rid").arg(quoted(m_def.name)),
              {{QStringLiteral("rid"), m_rows[m_pos].rowid}});
    // Land on the row that followed, as the classic table objects do.
    m_wantRowid = m_pos + 1 < m_rows.size() ? m_rows[m_pos + 1].rowid : m_pos > 0 ? m_rows[m_pos - 1].rowid : 0;
    m_stale = true;
}

void DbTable::emptyTable()
{
    requireBrowse();
    m_db.exec(QStringLiteral("DELETE FROM %1").arg(quoted(m_def.name)));
    m_wantRowid = 0;
    m_stale = true;
}

void DbTable::requireOpen() const
{
    if (m_state == State::Inactive)
        throw DbError(QStringLiteral("%1 is not open").arg(m_def.name));
}

void DbTable::requireBrowse() const
{
    requireOpen();
    if (m_state != State::Browse)
        throw DbError(QStringLiteral("%1 has an unposted edit").arg(m_def.name));
}

void DbTable::ensureLoaded()
{
    if (m_stale)
        load(m_wantRowid);
}

// The query runs before the old rows are cleared, so if it throws, they remain and m_stale still
// asks for a read.
void DbTable::load(qint64 keepRowid)
{
    QStringList columns{QStringLiteral("rowid")};
    for (const FieldDef &f : m_def.fields)
        columns.append(quoted(f.name));
    Params params;
    const QString where = whereRange(params);
    QSqlQuery q = m_db.run(QStringLiteral("SELECT %1 FROM %2%3%4")
                               .arg(columns.join(QLatin1Char(',')), quoted(m_def.name), where, orderBy()),
                           params);
    m_rows.clear();
    m_positions.clear();
    const int n = int(m_def.fields.size());
    while (q.next()) {
        Row row;
        row.rowid = q.value(0).toLongLong();
        row.values.reserve(n);
        // Column 0 is the rowid, so field i is in column i + 1.
        for (int i = 0; i < n; ++i)
            row.values.append(q.value(i + 1));
        m_positions.insert(row.rowid, int(m_rows.size()));
        m_rows.append(std::move(row));
    }
    q.finish();
    m_stale = false;
    m_wantRowid = 0;
    m_bof = false;
    if (m_rows.isEmpty()) {
        m_pos = 0;
        m_eof = m_bof = true;
    } else if (keepRowid != 0 && m_positions.contains(keepRowid)) {
        m_pos = m_positions.value(keepRowid);
        m_eof = false;
    } else {
        // The wanted row is gone or outside the range: the old position is kept but limited to the
        // list, so position 4 becomes 2 when three rows remain. Without a wanted row, reading
        // starts at the first.
        m_pos = keepRowid == 0 ? 0 : qBound(0, m_pos, int(m_rows.size()) - 1);
        m_eof = false;
        m_bof = m_pos == 0;
    }
}

QStringList DbTable::indexFields() const
{
    const IndexDef *x = m_index.isEmpty() ? nullptr : m_def.index(m_index);
    if (!x)
        throw DbError(QStringLiteral("%1 has no current index").arg(m_def.name));
    return x->fields;
}

// Compares the fields as one row value, left to right, not each field by itself: from {5, 100} to
// {6, 2} includes (5, 150) and (6, 1). A row whose first index field is null is in no range.
QString DbTable::whereRange(Params &params) const
{
    if (!m_hasRange)
        return {};
    const QStringList fields = indexFields();
    QStringList columns;
    QStringList lows;
    QStringList highs;
    for (int i = 0; i < m_from.size(); ++i) {
        columns.append(quoted(fields[i]));
        lows.append(QStringLiteral(":lo%1").arg(i));
        highs.append(QStringLiteral(":hi%1").arg(i));
        params.insert(QStringLiteral("lo%1").arg(i), m_from[i]);
        params.insert(QStringLiteral("hi%1").arg(i), m_to[i]);
    }
    const QString c = columns.join(QLatin1Char(','));
    return QStringLiteral(" WHERE (%1) >= (%2) AND (%1) <= (%3)")
        .arg(c, lows.join(QLatin1Char(',')), highs.join(QLatin1Char(',')));
}

QString DbTable::orderBy() const
{
    QStringList columns;
    if (!m_index.isEmpty())
        for (const QString &f : indexFields())
            columns.append(quoted(f));
    // Breaks ties between equal keys, so each read gives the same order; without an index it is
    // the whole order.
    columns.append(QStringLiteral("rowid"));
    return QStringLiteral(" ORDER BY ") + columns.join(QLatin1Char(','));
}

int DbTable::fieldPos(const QString &field) const
{
    const int i = m_def.fieldIndex(field);
    if (i < 0)
        throw DbError(QStringLiteral("%1 has no field %2").arg(m_def.name, field));
    return i;
}

// While the list is stale, the pending target counts as the current row, so several changes in a
// row, such as cancelRange() and then setRange(), still lead back to the row they started from.
qint64 DbTable::currentRowid() const
{
    if (m_state == State::Inactive || m_stale || m_rows.isEmpty())
        return m_wantRowid;
    return m_rows[m_pos].rowid;
}

} // namespace tl::db
