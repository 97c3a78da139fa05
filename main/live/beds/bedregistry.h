#pragma once

#include <tl/workerfilenames.h>

#include <QString>

#include <array>

class QThread;

namespace tl::live {

// What the beds of the multi-bed monitor share: for each bed the port and
// device it targets or last connected to, the device it is locked to, and
// the port of the device-list row last chosen. Every bed reads the others'
// slots to stay off a port or device another bed holds. The monitor owns
// the one registry; it is used on the user-interface thread only (checked
// in debug builds).
class BedRegistry
{
public:
    static constexpr int kBedCount = workerfiles::kBedCount;

    struct Bed {
        int fr_port = 0; // 0: none
        QString fr_Addr;
        QString fr_dev;
        QString fr_lockAddr;
        QString fr_lockDev;
        int fr_selPort = 0;
    };

    BedRegistry();

    static bool isBed(int bedNo) { return bedNo >= 1 && bedNo <= kBedCount; }
    // Bed 1..kBedCount.
    Bed &operator[](int bedNo);
    const Bed &operator[](int bedNo) const;

    // The first bed other than `bedNo` whose fr_port is `port` (> 0); 0 when none.
    int otherBedOnPort(int bedNo, int port) const;
    // The first bed other than `bedNo` targeting the same address and port.
    int otherBedWithDevice(int bedNo, const QString &address, int port) const;
    // fr_Addr and fr_dev emptied, fr_port 0.
    void forgetTarget(int bedNo);

private:
    void checkThread() const;

    std::array<Bed, kBedCount> m_beds;
    QThread *m_thread = nullptr;
};

} // namespace tl::live
