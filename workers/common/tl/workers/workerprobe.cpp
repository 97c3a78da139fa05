/*
 * Tests a port by really opening it read-write, closing it at once on success.
 */
#include "tl/workers/workerprobe.h"

#include <QSerialPort>

namespace tl::workers {

PortTest testOpenPort(const QString &devicePath)
{
    if (devicePath.isEmpty())
        return PortTest::Failed;
    QSerialPort port(devicePath);
    port.setBaudRate(115200);
    if (port.open(QIODevice::ReadWrite)) {
        port.close();
        return PortTest::Opened;
    }
    // Qt reports a port held elsewhere as PermissionError.
    return port.error() == QSerialPort::PermissionError ? PortTest::Busy : PortTest::Failed;
}

} // namespace tl::workers
