/*
 * Maps between COM numbers and device addresses by rereading the bed folders' dev.ini files on
 * each call. Nothing is cached, so an answer holds only for what the files said at that moment,
 * and the lowest bed number wins when two reports match.
 */
#include "live/beds/bedworkerreports.h"

#include <tl/workerfiles.h>

namespace tl::live {

QString BedWorkerReports::bedFolder(int bedNo) const
{
    return m_appDir + QStringLiteral("/temp/BT") + QString::number(bedNo);
}

int BedWorkerReports::findPortByAddress(const QString &address) const
{
    if (address.isEmpty())
        return 0;
    for (int k = 1; k <= workerfiles::kBedCount; ++k) {
        const workerfiles::BtMessageFiles files(bedFolder(k));
        if (!files.exists(workerfiles::kDev))
            continue;
        const workerfiles::DeviceEntry dev = workerfiles::readDevice(files.path(workerfiles::kDev));
        if (dev.address == address)
            return dev.com;
    }
    return 0;
}

BedWorkerReports::Device BedWorkerReports::findDeviceByPort(int com) const
{
    // Without this guard, asking for port 0 could match a report whose com is 0.
    if (com <= 0)
        return {};
    for (int k = 1; k <= workerfiles::kBedCount; ++k) {
        const workerfiles::BtMessageFiles files(bedFolder(k));
        if (!files.exists(workerfiles::kDev))
            continue;
        const workerfiles::DeviceEntry dev = workerfiles::readDevice(files.path(workerfiles::kDev));
        if (dev.com == com)
            return {dev.device, dev.address};
    }
    return {};
}

} // namespace tl::live
