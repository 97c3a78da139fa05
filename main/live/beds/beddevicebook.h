#pragma once

#include "live/beds/bedobserver.h"
#include "live/beds/bedparse.h"
#include "live/beds/bedregistry.h"

#include <core/database/database.h>

#include <tl/datetime.h>
#include <tl/platform/serialports.h>
#include <tl/workerfiles.h>

#include <QList>

#include <functional>
#include <optional>

namespace tl::live {

// What one bed writes about the devices it holds and lists: its
// devOpen.ini, its BT_tmp row, the LsBT_tmp device list and its slot of
// the registry. Each call returns whether the device list changed, so the
// link can ask for the lists to be refreshed.
class BedDeviceBook
{
public:
    BedDeviceBook(int bedNo, db::Database &database, BedRegistry &registry, QString devOpenPath,
                  std::function<TDateTime()> now);

    // MarkBedConnected: devOpen.ini, the bed's BT_tmp row (ConnectF set),
    // the registry slot, and the device taken off the list.
    bool recordConnection(const BedConnection &connection, const BedIdentity &identity, const QString &connectDesc);
    // RecordListedDevice: the port's row, unless a connected bed holds it.
    bool listIdentified(const QString &name, const QString &address, int port);
    // CollectSppScanList: accepted adapter devices not yet listed, on the
    // bed's port; a device another bed holds leaves the list.
    bool listScanned(const QList<ScanCandidate> &candidates, int port);
    // StopBed: devOpen.ini read and removed, the BT_tmp row disconnected, and
    // the device the bed held (its port still present) offered again.
    bool release(const QList<platform::SerialPortEntry> &presentPorts);

    bool portHeldByOtherBed(int port) const;
    bool addressHeldByOtherBed(const QString &address) const;

private:
    int m_bedNo;
    db::Database &m_db;
    BedRegistry &m_registry;
    QString m_devOpenPath;
    std::function<TDateTime()> m_now;
};

} // namespace tl::live
