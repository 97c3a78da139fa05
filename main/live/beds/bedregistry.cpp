/*
 * Keeps one slot per bed and finds which other bed already holds a port or device. Bed numbers
 * start at 1 and array positions at 0. The slots have no lock; access is tied to the thread that
 * built the registry.
 */
#include "live/beds/bedregistry.h"

#include <QThread>

namespace tl::live {

BedRegistry::BedRegistry() : m_thread(QThread::currentThread()) { }

void BedRegistry::checkThread() const
{
    Q_ASSERT_X(QThread::currentThread() == m_thread, "BedRegistry", "used off the user-interface thread");
}

BedRegistry::Bed &BedRegistry::operator[](int bedNo)
{
    checkThread();
    Q_ASSERT(isBed(bedNo));
    // Without asserts an out-of-range number lands on the nearest bed: 0 gives bed 1.
    return m_beds[size_t(qBound(1, bedNo, kBedCount) - 1)];
}

const BedRegistry::Bed &BedRegistry::operator[](int bedNo) const
{
    checkThread();
    Q_ASSERT(isBed(bedNo));
    return m_beds[size_t(qBound(1, bedNo, kBedCount) - 1)];
}

int BedRegistry::otherBedOnPort(int bedNo, int port) const
{
    checkThread();
    // Slots without a port hold 0, so searching for it would make idle beds rivals.
    if (port <= 0)
        return 0;
    for (int i = 1; i <= kBedCount; ++i)
        if (i != bedNo && m_beds[size_t(i - 1)].fr_port == port)
            return i;
    return 0;
}

int BedRegistry::otherBedWithDevice(int bedNo, const QString &address, int port) const
{
    checkThread();
    for (int i = 1; i <= kBedCount; ++i) {
        const Bed &b = m_beds[size_t(i - 1)];
        if (i != bedNo && b.fr_Addr == address && b.fr_port == port)
            return i;
    }
    return 0;
}

void BedRegistry::forgetTarget(int bedNo)
{
    Bed &b = (*this)[bedNo];
    b.fr_Addr.clear();
    b.fr_dev.clear();
    b.fr_port = 0;
}

} // namespace tl::live
