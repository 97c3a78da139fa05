/*
 * Holds the device list as a table model with one text per cell. setRows replaces the whole list,
 * while setPaired and setCom change a single cell and tell the views about just that one. Rows are
 * found by address through rowOf, whose -1 the setters accept and ignore, so callers can pass its
 * result straight on.
 */
#include "tl/workers/devicelistmodel.h"

namespace tl::workers {

void DeviceListModel::setRows(QList<DeviceListRow> rows)
{
    // The rows must change between the two reset calls, because a reset makes the indexes held by
    // views invalid.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int DeviceListModel::rowOf(const QString &address) const
{
    for (int i = 0; i < m_rows.size(); ++i) {
        // Exact, case-sensitive match; the first of several equal rows wins.
        if (m_rows[i].address == address)
            return i;
    }
    return -1;
}

void DeviceListModel::setPaired(int row, const QString &text)
{
    if (row < 0 || row >= m_rows.size())
        return;
    m_rows[row].paired = text;
    emit dataChanged(index(row, ColPaired), index(row, ColPaired));
}

void DeviceListModel::setCom(int row, const QString &text)
{
    if (row < 0 || row >= m_rows.size())
        return;
    m_rows[row].com = text;
    emit dataChanged(index(row, ColCom), index(row, ColCom));
}

QVariant DeviceListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || role != Qt::DisplayRole)
        return {};
    const DeviceListRow &r = m_rows[index.row()];
    switch (index.column()) {
    case ColAddress:
        return r.address;
    case ColName:
        return r.name;
    case ColPaired:
        return r.paired;
    case ColCom:
        return r.com;
    default:
        return {};
    }
}

QVariant DeviceListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= m_titles.size())
        return {};
    return m_titles[section];
}

} // namespace tl::workers

#include "moc_devicelistmodel.cpp"
