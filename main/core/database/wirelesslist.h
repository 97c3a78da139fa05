#pragma once

#include "core/database/database.h"

#include <QList>
#include <QString>

#include <tl/datetime.h>

#include <optional>

namespace tl::db {

// One LsBT_tmp row as the Bluetooth connection window merges it: a device
// the worker, the port hunt or a serial adapter reported.
struct WirelessListRow {
    qint64 rowId = 0;
    QString devName;
    QString address; // Address0: "(" for a classic pairing, none for an adapter, empty for a plain port
    TDateTime endTi = 0;
    std::optional<bool> sppF;
    std::optional<int> portN; // null while the device has no open port
    bool selFlag = false;
};

// LsBT_tmp for the connection window's merges. Rows come in PortN order
// (rows without a port first), then in insertion order.
class WirelessListRepository
{
public:
    explicit WirelessListRepository(Database &db) : m_db(db) { }

    QList<WirelessListRow> rowsByPort();
    QList<WirelessListRow> rowsOnPort(int port);
    bool hasDevice(const QString &address, const QString &devName);
    bool hasAddress(const QString &address);
    QList<WirelessListRow> selectedRows();

    qint64 insert(const WirelessListRow &row);
    // Writes every column of the row with that rowId.
    void update(const WirelessListRow &row);
    void remove(qint64 rowId);
    void setSelected(qint64 rowId, bool selected);
    // Close all: the classic devices (SppF not true, an address) go.
    int removeClassicDevices();
    void clear();

private:
    QList<WirelessListRow> read(const QString &where, const Params &params = {});
    Database &m_db;
};

} // namespace tl::db
