#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>

namespace tl::workers {

// One row of the multi-device worker's device list: the caption is the
// address, then the name (or "Error " + code), the paired text ("Yes",
// "No" or "Error " + code) and the COM number (empty without a port).
struct DeviceListRow {
    QString address;
    QString name;
    QString paired;
    QString com;
};

class DeviceListModel final : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { ColAddress, ColName, ColPaired, ColCom, ColumnCount };

    using QAbstractTableModel::QAbstractTableModel;

    void setTitles(const QStringList &titles) { m_titles = titles; }
    void setRows(QList<DeviceListRow> rows);
    const QList<DeviceListRow> &rows() const { return m_rows; }
    // The row whose caption is this address; -1 when none.
    int rowOf(const QString &address) const;
    void setPaired(int row, const QString &text);
    void setCom(int row, const QString &text);

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : ColumnCount; }
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QList<DeviceListRow> m_rows;
    QStringList m_titles = {QStringLiteral("Address"), QStringLiteral("Name"), QStringLiteral("Paired"),
                            QStringLiteral("COM")};
};

} // namespace tl::workers
