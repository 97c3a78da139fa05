/*
 * Publishes pseudo-terminals under device addresses and writes the scan list and open slots into
 * the message files for the application folder. publish() must come before reportOpened() for an
 * address, because the port number is looked up among the ports published here.
 */
#include "wirelessworkerstandin.h"

#include <tl/apppaths.h>
#include <tl/platform/serialports.h>

namespace tl::sim {

WirelessWorkerStandIn::WirelessWorkerStandIn(QString appDir, QString peersFolder)
    : m_appDir(std::move(appDir)), m_peersFolder(std::move(peersFolder))
{ }

WirelessWorkerStandIn::~WirelessWorkerStandIn()
{
    // The links go before the ptys they point at.
    for (const auto &p : m_ports)
        p->publisher->withdraw();
}

// The returned side stays owned by this object. When the pty or the link fails, nothing is kept
// and the caller gets null.
PtySide *WirelessWorkerStandIn::publish(const QString &address, BytesIn receive)
{
    auto port = std::make_shared<Port>();
    port->address = address;
    port->pty = std::make_unique<PtySide>(std::move(receive));
    port->publisher = std::make_unique<platform::PortPublisher>(m_peersFolder);
    if (!port->pty->isValid() || !port->publisher->publish(address, port->pty->slavePath()))
        return nullptr;
    m_ports.append(port);
    return port->pty.get();
}

int WirelessWorkerStandIn::comOf(const QString &address)
{
    for (const auto &p : m_ports) {
        if (p->address != address)
            continue;
        // The installation's store of port numbers, shared with the program.
        const platform::PublishedPortSource source(m_peersFolder);
        // Built anew on each call, so the number comes from the store as it is now. If an address
        // was published twice, the first port counts.
        platform::SerialPortCatalogue catalogue(AppPaths::forAppDir(m_appDir).comPortsFile(), source);
        catalogue.presentPorts();
        return catalogue.number(p->publisher->devicePath());
    }
    return 0;
}

bool WirelessWorkerStandIn::reportDiscovered(const QList<workerfiles::ScannedDevice> &devices)
{
    return workerfiles::writeScanList(workerfiles::BtMessageFiles(m_appDir).path(workerfiles::kScanDev), devices);
}

bool WirelessWorkerStandIn::reportOpened(int slot, const QString &device, const QString &address)
{
    const int com = comOf(address);
    // An address without a port gives 0, and then no slot is written.
    return com > 0
           && workerfiles::writeOpenSlot(workerfiles::BtMessageFiles(m_appDir).path(workerfiles::kOpenDev), slot,
                                         {device, com, address});
}

} // namespace tl::sim
