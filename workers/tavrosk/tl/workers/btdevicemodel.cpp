/*
 * Holds the discovered devices as table rows and announces each change to attached Qt views. A
 * caller finds a row by item number or address, copies it from rows(), changes the copy and passes
 * it to update(). A failed lookup gives -1, which update() ignores but which must not index
 * rows().
 */
#include "tl/workers/btdevicemodel.h"

namespace tl::workers {

void BtDeviceModel::clear()
{
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

void BtDeviceModel::append(const BtDeviceRow &row)
{
    // First and last new row are both the old size, since one row is added: with 3 rows, row 3 is
    // announced. The call has to come before the append.
    beginInsertRows({}, int(m_rows.size()), int(m_rows.size()));
    m_rows.append(row);
    endInsertRows();
}

int BtDeviceModel::rowOfItem(int itemNo) const
{
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].itemNo == itemNo)
            return i;
    }
    return -1;
}

int BtDeviceModel::rowOfAddress(const QString &address) const
{
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].address.compare(address, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

void BtDeviceModel::update(int row, const BtDeviceRow &value)
{
    if (row < 0 || row >= m_rows.size())
        return;
    m_rows[row] = value;
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

QVariant BtDeviceModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const BtDeviceRow &r = m_rows[index.row()];
    switch (index.column()) {
    case ColItem:
        return r.itemNo;
    case ColAddress:
        return r.address;
    case ColDevName:
        return r.devName;
    case ColPaired:
        return r.paired;
    case ColCom:
        // A com of 0 leaves the cell empty instead of showing a zero.
        return r.com > 0 ? QVariant(r.com) : QVariant();
    default:
        return {};
    }
}

QVariant BtDeviceModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_titles.size())
        return m_titles[section];
    return QAbstractTableModel::headerData(section, orientation, role);
}

} // namespace tl::workers

#include "moc_btdevicemodel.cpp"
