/*
 * Serves the patient list to a Qt view and loads its rows in batches. m_indexNos holds the number
 * of every patient in list order, while m_rows holds only the rows read so far, which are the
 * leading part of that list. The view, fetchThrough and csv draw in more through canFetchMore and
 * fetchMore, using the reader given to setRows. Cell text goes through the column table, which
 * ties each column to a field, a unit and a formatter.
 */
#include "core/register/patientlistmodel.h"

#include "core/register/patiententry.h"
#include "tl/dateformat.h"

#include <algorithm>

namespace tl::core {
namespace {

// Doubles are printed with 15 significant digits, so a stored 66.9 reads "66.9". The unused second
// parameter gives it the same signature as date, so both fit the table's format member.
QString plain(const QVariant &v, const QString &)
{
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::Double)
        return QString::number(v.toDouble(), 'g', 15);
    return v.toString();
}

QString date(const QVariant &v, const QString &dateFormat)
{
    // Day 0 and before is no date.
    return v.isNull() || v.toDouble() <= 0 ? QString() : formatDateTime(dateFormat, v.toDouble());
}

using U = PatientListModel::Unit;
// A row's position here is the model's column number. setDateFormat relies on Birthday being
// number 3, so moving rows means changing it there as well.
constexpr PatientListModel::Column kColumns[PatientListModel::kColumnCount] = {
    {"CaseID", "CaseID", U::Any, plain, false},       {"Name", "Name", U::Any, plain, false},
    {"SexName", "sexName", U::Any, plain, false},     {"Birthday", "Birthday", U::Any, date, true},
    {"Height", "Height", U::Metric, plain, false},    {"Height_in", "Height_in", U::Imperial, plain, false},
    {"Weight", "Weight", U::Metric, plain, false},    {"Weight_in", "Weight_in", U::Imperial, plain, false},
    {"Telephone", "Telephone", U::Any, plain, false}, {"Address", "Address", U::Any, plain, false},
    {"Erethism", "Erethism", U::Any, plain, false},   {"Diag", "Diag", U::Any, plain, false},
};

} // namespace

std::span<const PatientListModel::Column> PatientListModel::columns() { return kColumns; }

PatientListModel::PatientListModel(QObject *parent) : QAbstractTableModel(parent)
{
    // The titles are copied because setHeaderData can replace them; the keys in the table stay
    // fixed.
    for (const Column &c : kColumns)
        m_titles << QLatin1String(c.title);
}

void PatientListModel::setRows(db::PatientRows rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    // Without a reader canFetchMore returns false, which is right here as all rows are already
    // present.
    m_read = {};
    m_indexNos.clear();
    // Has to run before the loop below, which reads each number through m_indexNoField.
    findFields();
    m_indexNos.reserve(m_rows.size());
    for (qsizetype r = 0; r < m_rows.size(); ++r)
        m_indexNos.append(m_rows.value(r, m_indexNoField).toInt());
    endResetModel();
}

void PatientListModel::setRows(QList<int> indexNos, RowReader read)
{
    // Read before the reset: a reader that fails leaves the list as it was.
    db::PatientRows first = indexNos.isEmpty() ? db::PatientRows{} : read(0, std::min(kBatch, indexNos.size()));
    beginResetModel();
    // The order of these numbers is the row order; the reader must return its rows in the same
    // order, since both are looked up by the same row index.
    m_indexNos = std::move(indexNos);
    m_read = std::move(read);
    m_rows = std::move(first);
    findFields();
    endResetModel();
}

// Caches the field positions so that a cell needs no search by name. It must run again whenever
// m_rows gets a new set of fields, or cells would read from old positions.
void PatientListModel::findFields()
{
    for (int c = 0; c < kColumnCount; ++c)
        m_fieldOf[size_t(c)] = m_rows.fieldIndex(QLatin1String(kColumns[c].key));
    m_indexNoField = m_rows.fieldIndex(QStringLiteral("Indexno"));
}

bool PatientListModel::canFetchMore(const QModelIndex &parent) const
{
    // A valid parent is a cell, and cells have no children in a flat table.
    return !parent.isValid() && m_read && m_rows.size() < m_indexNos.size();
}

void PatientListModel::fetchMore(const QModelIndex &parent)
{
    if (!canFetchMore(parent))
        return;
    const qsizetype first = m_rows.size();
    db::PatientRows batch = m_read(first, std::min(kBatch, m_indexNos.size() - first));
    // Leaves before beginInsertRows, which must not be given an empty range.
    if (batch.isEmpty())
        return;
    // The last row is inclusive: 50 rows added to 100 are announced as 100 to 149. The batch size
    // is needed here, before its rows are moved out below.
    beginInsertRows({}, int(first), int(first + batch.size() - 1));
    // If the rows so far came without field names, they are taken from this batch and the
    // positions looked up before the view is told the rows are in.
    const bool noFields = m_rows.fields.isEmpty();
    if (noFields)
        m_rows.fields = batch.fields;
    m_rows.rows.append(std::move(batch.rows));
    if (noFields)
        findFields();
    endInsertRows();
}

void PatientListModel::fetchThrough(qsizetype row)
{
    // A negative row means the whole list. On an empty list last is -1 and the loop does not
    // start.
    const qsizetype last = row < 0 ? m_indexNos.size() - 1 : std::min(row, m_indexNos.size() - 1);
    while (m_rows.size() <= last && canFetchMore({})) {
        const qsizetype before = m_rows.size();
        fetchMore({});
        // Without this a reader that returns no rows would keep the loop going for ever.
        if (m_rows.size() == before)
            break; // the reader gave nothing
    }
}

void PatientListModel::setDateFormat(const QString &format)
{
    if (format == m_dateFormat)
        return;
    m_dateFormat = format;
    // An empty list is skipped because its last row would be -1. Only the Birthday column uses the
    // format.
    if (!m_rows.isEmpty())
        emit dataChanged(index(0, 3), index(rowCount() - 1, 3));
}

// Sends no signal and leaves the column count alone; whoever hides columns has to ask columnShown
// again afterwards.
void PatientListModel::setInches(bool inches) { m_inches = inches; }

bool PatientListModel::columnShown(int column) const
{
    if (column < 0 || column >= kColumnCount)
        return false;
    switch (kColumns[column].unit) {
    case Unit::Any:
        return true;
    case Unit::Metric:
        return !m_inches;
    case Unit::Imperial:
        return m_inches;
    }
    return true;
}

QString PatientListModel::columnKey(int column) const
{
    return column >= 0 && column < kColumnCount ? QLatin1String(kColumns[column].key) : QString();
}

// Also answers for rows not loaded yet; 0 stands for a row outside the list.
int PatientListModel::indexNoAt(int row) const { return row >= 0 && row < m_indexNos.size() ? m_indexNos[row] : 0; }

// Gives -1 for an unknown number. The row found may not be loaded yet, in which case fetchThrough
// must bring it in before it is used as a model index.
int PatientListModel::rowOfIndexNo(int indexNo) const { return int(m_indexNos.indexOf(indexNo)); }

// Does not check the column; data and csv pass only columns inside the table.
QString PatientListModel::text(int row, int column) const
{
    return kColumns[column].format(m_rows.value(row, m_fieldOf[size_t(column)]), m_dateFormat);
}

QByteArray PatientListModel::csv()
{
    // Rows still unread would otherwise be absent from the export, as the loop below covers loaded
    // rows only.
    fetchAll();
    QStringList titles;
    QList<int> shown;
    for (int c = 0; c < kColumnCount; ++c) {
        if (columnShown(c)) {
            shown << c;
            titles << m_titles.at(c);
        }
    }
    QList<QStringList> rows;
    for (int r = 0; r < m_rows.size(); ++r) {
        QStringList row;
        for (int c : shown) {
            const QString value = text(r, c);
            // A column marked in the table, Birthday alone, gets a blank in front of its value; an
            // empty date stays empty.
            row << (kColumns[c].csvLeadingBlank && !value.isEmpty() ? QLatin1Char(' ') + value : value);
        }
        rows << row;
    }
    return patientListCsv(titles, rows);
}

// Counts loaded rows only, so it grows with each batch.
int PatientListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

int PatientListModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : kColumnCount; }

QVariant PatientListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= kColumnCount)
        return {};
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return text(index.row(), index.column());
    return {};
}

QVariant PatientListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return m_titles.at(section);
    return {};
}

bool PatientListModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role)
{
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumnCount
        || (role != Qt::DisplayRole && role != Qt::EditRole))
        return false;
    // csv takes its titles from the same list, so a changed header also appears in the export.
    m_titles[section] = value.toString();
    emit headerDataChanged(orientation, section, section);
    return true;
}

} // namespace tl::core
