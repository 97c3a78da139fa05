#pragma once

#include "core/database/database.h"

#include <QList>
#include <QString>

#include <tl/datetime.h>

#include <optional>

namespace tl::db {

// One BT_tmp row: what a bed of the multi-bed monitor is (or was last)
// connected to. A row with ConnectF set is a bed holding that device.
struct BedDeviceRow {
    int bedN = 0;
    QString devName;
    QString address; // Address0
    int portN = 0;
    bool sppF = false;
    bool connectF = false;
    QString connectDesc;
    QString productId;
    QString verS;
    QString verH;
    QString serialN;
    QString userId;
    bool operator==(const BedDeviceRow &) const = default;
};

// The beds' connection table BT_tmp.
class BedDeviceRepository
{
public:
    explicit BedDeviceRepository(Database &db) : m_db(db) { }

    QList<BedDeviceRow> rows();
    std::optional<BedDeviceRow> rowOfBed(int bed);

    // A connected row of another bed on this port / with this address.
    bool portHeldByOtherBed(int port, int bed);
    bool addressHeldByOtherBed(const QString &address, int bed);
    // The bed of the first connected row on the port (by row order); 0 when none.
    int connectedBedOnPort(int port);

    // MarkBedConnected: the bed's row (inserted when missing) gets every
    // column of `row`, ConnectF included.
    void markConnected(const BedDeviceRow &row);
    // StopBed: every row of the bed gets ConnectF false and an empty ConnectDesc.
    void disconnectBed(int bed);

    enum class DeviceField { SerialN, UserID };
    // SetBedDeviceField: the column of every connected row on the port;
    // returns how many rows were written.
    int setFieldOnPort(int port, DeviceField field, const QString &text);

    // A worker reports `address` on `port`: the connected rows on the port
    // whose Address0 differs take address, name and SppF (only the first
    // connected row with firstOnly). True when a connected row holds the
    // port (the port is held by a bed).
    bool correctPortDevice(int port, const QString &address, const QString &devName, bool sppF, bool firstOnly);

    void clear();

private:
    Database &m_db;
};

// One LsBT_tmp row: a device the beds' device lists offer.
struct ListedDeviceRow {
    QString devName;
    QString address; // Address0
    TDateTime endTi = 0;
    std::optional<bool> sppF; // set only for adapter devices
    int portN = 0;
    bool operator==(const ListedDeviceRow &) const = default;
};

// The beds' device list LsBT_tmp.
class ListedDeviceRepository
{
public:
    explicit ListedDeviceRepository(Database &db) : m_db(db) { }

    // In row order.
    QList<ListedDeviceRow> rows();
    bool hasAddress(const QString &address);

    void insert(const ListedDeviceRow &row);
    // RecordListedDevice: the row on the port (inserted when none) gets
    // name, address and time.
    void upsertOnPort(int port, const QString &devName, const QString &address, TDateTime endTi);

    // Each returns the number of rows removed.
    int removeOnPort(int port);
    int removeAddress(const QString &address);
    int removeDevice(const QString &address, const QString &devName);
    // PruneDeviceList: rows whose port is 0 or less or not present.
    int removeAbsentPorts(const QList<int> &presentPorts);
    int clear();

private:
    Database &m_db;
};

} // namespace tl::db
