#pragma once

// Plays the multi-device wireless worker for tests of the connection window
// while its own program is not at hand: each device it has opened sits on a
// published pseudo-terminal (a simulator on the master side), and its report
// files say what it found around it (BTScanDev.ini) and which devices it
// holds open on which port (BTOpenDev.ini).

#include "simtransport.h"

#include <tl/platform/publishedports.h>
#include <tl/workerfiles.h>

#include <QList>
#include <QString>

#include <memory>

namespace tl::sim {

class WirelessWorkerStandIn
{
public:
    // appDir: the program folder its files go to (and whose port numbers it
    // shares); peersFolder empty: the default folder of published ports.
    explicit WirelessWorkerStandIn(QString appDir, QString peersFolder = {});
    ~WirelessWorkerStandIn();

    // A device at `address` on a published pty of its own: the program's
    // bytes go to `receive`, the device writes its bytes to the pty returned
    // (null when the port could not be published).
    PtySide *publish(const QString &address, BytesIn receive);
    // The COM number the program sees for the device's port; 0 when none.
    int comOf(const QString &address);

    // The devices it found around it.
    bool reportDiscovered(const QList<workerfiles::ScannedDevice> &devices);
    // A device it opened, in slot 1..7, on its published port.
    bool reportOpened(int slot, const QString &device, const QString &address);

private:
    struct Port {
        QString address;
        std::unique_ptr<PtySide> pty;
        std::unique_ptr<platform::PortPublisher> publisher;
    };

    QString m_appDir;
    QString m_peersFolder;
    QList<std::shared_ptr<Port>> m_ports;
};

} // namespace tl::sim
