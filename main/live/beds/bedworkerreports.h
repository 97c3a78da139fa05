#pragma once

#include <QString>

namespace tl::live {

// The bed workers' reports: the dev.ini of each bed folder
// "<appDir>/temp/BT<k>", k = 1..7, visited in bed order, missing files skipped.
class BedWorkerReports
{
public:
    explicit BedWorkerReports(QString appDir) : m_appDir(std::move(appDir)) { }

    QString bedFolder(int bedNo) const;

    // FindPortByAddress: the COM of the first report naming exactly this
    // (non-empty) address; 0 when none.
    int findPortByAddress(const QString &address) const;

    struct Device {
        QString name;
        QString address; // empty when no report names the port
    };
    // FindDeviceByPort: DEVICE and ADDRESS of the first report naming this
    // COM (> 0).
    Device findDeviceByPort(int com) const;

private:
    QString m_appDir;
};

} // namespace tl::live
