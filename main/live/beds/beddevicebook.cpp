/*
 * Keeps four records of a bed's device in step: the devOpen.ini file, the bed's database row, its
 * registry slot and the shared device list. A device is meant to be either held by a bed or on
 * offer, so recordConnection takes it off the list and release puts it back. The file carries the
 * held device from the first call to the second.
 */
#include "live/beds/beddevicebook.h"

#include <core/database/beddevices.h>

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace tl::live {

BedDeviceBook::BedDeviceBook(int bedNo, db::Database &database, BedRegistry &registry, QString devOpenPath,
                             std::function<TDateTime()> now)
    : m_bedNo(bedNo), m_db(database), m_registry(registry), m_devOpenPath(std::move(devOpenPath)), m_now(std::move(now))
{ }

bool BedDeviceBook::portHeldByOtherBed(int port) const
{
    return db::BedDeviceRepository(m_db).portHeldByOtherBed(port, m_bedNo);
}

bool BedDeviceBook::addressHeldByOtherBed(const QString &address) const
{
    return db::BedDeviceRepository(m_db).addressHeldByOtherBed(address, m_bedNo);
}

bool BedDeviceBook::recordConnection(const BedConnection &c, const BedIdentity &identity, const QString &connectDesc)
{
    workerfiles::writeDevOpen(m_devOpenPath, c.device, c.port, c.address);
    db::BedDeviceRow row;
    row.bedN = m_bedNo;
    row.devName = c.device;
    row.address = c.address;
    row.portN = c.port;
    row.sppF = c.adapter;
    row.connectF = true;
    row.connectDesc = connectDesc;
    row.productId = identity.productId;
    row.verS = identity.softwareVersion;
    row.verH = identity.hardwareVersion;
    row.serialN = identity.serialNumber;
    row.userId = identity.userId;
    // One commit for both tables: seven beds may connect in one burst.
    db::Transaction tx(m_db);
    db::BedDeviceRepository(m_db).markConnected(row);
    BedRegistry::Bed &me = m_registry[m_bedNo];
    me.fr_port = c.port;
    me.fr_Addr = c.address;
    me.fr_dev = c.device;
    db::ListedDeviceRepository ls(m_db);
    // Without an address the device can only be matched by its port.
    const int removed = c.address.isEmpty() ? ls.removeOnPort(c.port) : ls.removeDevice(c.address, c.device);
    tx.commit();
    return removed > 0;
}

bool BedDeviceBook::listIdentified(const QString &name, const QString &address, int port)
{
    db::ListedDeviceRepository ls(m_db);
    // No bed is excluded here, so a port this bed itself holds is kept off the list too.
    if (db::BedDeviceRepository(m_db).connectedBedOnPort(port) != 0)
        ls.removeOnPort(port);
    else
        ls.upsertOnPort(port, name, address, m_now());
    // True even when no row was removed, so the caller announces a change after each call.
    return true;
}

bool BedDeviceBook::listScanned(const QList<ScanCandidate> &candidates, int port)
{
    db::ListedDeviceRepository ls(m_db);
    bool changed = false;
    for (const ScanCandidate &c : candidates) {
        if (addressHeldByOtherBed(c.address)) {
            // The removal stands left of ||, so it runs even when an earlier candidate has already
            // set changed.
            changed = ls.removeAddress(c.address) > 0 || changed;
        } else if (!ls.hasAddress(c.address)) {
            ls.insert({c.name, c.address, m_now(), true, port});
            changed = true;
        }
    }
    return changed;
}

bool BedDeviceBook::release(const QList<platform::SerialPortEntry> &presentPorts)
{
    std::optional<workerfiles::DevOpenEntry> held;
    // The entry has to be read before the file goes: the port check and the new list row are built
    // from it.
    if (QFileInfo(m_devOpenPath).isFile()) {
        held = workerfiles::readDevOpen(m_devOpenPath);
        QFile::remove(m_devOpenPath);
    }
    db::Transaction tx(m_db);
    db::BedDeviceRepository(m_db).disconnectBed(m_bedNo);
    const bool present =
        held && held->com > 0
        && std::any_of(presentPorts.begin(), presentPorts.end(), [&](const auto &p) { return p.number == held->com; });
    if (!present) {
        tx.commit();
        // The disconnect is still committed; without a file, or with its port gone, nothing is put
        // on offer.
        return false;
    }
    db::ListedDeviceRepository ls(m_db);
    const bool adapter = workerfiles::isAdapterAddress(held->address);
    if (adapter)
        ls.removeDevice(held->address, held->device);
    else
        ls.removeOnPort(held->com);
    // The old row was removed first, so the device is listed once, with the present time.
    ls.insert({held->device, held->address, m_now(), adapter ? std::optional<bool>(true) : std::nullopt, held->com});
    tx.commit();
    return true;
}

} // namespace tl::live
