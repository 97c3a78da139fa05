#include "core/register/patientlistmodel.h"

#include "core/register/patiententry.h"
#include "tl/dateformat.h"

namespace tl::core {
namespace {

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
    for (const Column &c : kColumns)
        m_titles << QLatin1String(c.title);
}

void PatientListModel::setRows(db::PatientRows rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    for (int c = 0; c < kColumnCount; ++c)
        m_fieldOf[size_t(c)] = m_rows.fieldIndex(QLatin1String(kColumns[c].key));
    m_indexNoField = m_rows.fieldIndex(QStringLiteral("Indexno"));
    endResetModel();
}

void PatientListModel::setDateFormat(const QString &format)
{
    if (format == m_dateFormat)
        return;
    m_dateFormat = format;
    if (!m_rows.isEmpty())
        emit dataChanged(index(0, 3), index(rowCount() - 1, 3));
}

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

int PatientListModel::indexNoAt(int row) const { return m_rows.value(row, m_indexNoField).toInt(); }

int PatientListModel::rowOfIndexNo(int indexNo) const
{
    for (int r = 0; r < m_rows.size(); ++r) {
        if (indexNoAt(r) == indexNo)
            return r;
    }
    return -1;
}

QString PatientListModel::text(int row, int column) const
{
    return kColumns[column].format(m_rows.value(row, m_fieldOf[size_t(column)]), m_dateFormat);
}

QByteArray PatientListModel::csv() const
{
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
            row << (kColumns[c].csvLeadingBlank && !value.isEmpty() ? QLatin1Char(' ') + value : value);
        }
        rows << row;
    }
    return patientListCsv(titles, rows);
}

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
    m_titles[section] = value.toString();
    emit headerDataChanged(orientation, section, section);
    return true;
}

} // namespace tl::core
