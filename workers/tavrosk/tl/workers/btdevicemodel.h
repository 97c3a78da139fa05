#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>

namespace tl::workers {

// One device of the last discovery, as the server's grid lists it.
struct BtDeviceRow {
    int itemNo = 0; // position in the discovery result, from 1
    QString address;
    QString devName; // empty when the name query failed
    bool paired = false;
    int com = 0; // 0: no port
};

// The device list of the server's window (in memory: nothing outside the
// program reads it). Columns: Items, Address, Device Name, Paired, Com.
class BtDeviceModel final : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { ColItem, ColAddress, ColDevName, ColPaired, ColCom, ColumnCount };

    using QAbstractTableModel::QAbstractTableModel;

    void setTitles(const QStringList &titles) { m_titles = titles; }
    void clear();
    void append(const BtDeviceRow &row);
    const QList<BtDeviceRow> &rows() const { return m_rows; }
    // The row of an item number or address; -1 when none.
    int rowOfItem(int itemNo) const;
    int rowOfAddress(const QString &address) const;
    void update(int row, const BtDeviceRow &value);

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : ColumnCount; }
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QList<BtDeviceRow> m_rows;
    QStringList m_titles = {QStringLiteral("Items"), QStringLiteral("Address"), QStringLiteral("Device Name"),
                            QStringLiteral("Paired"), QStringLiteral("Com")};
};

} // namespace tl::workers
