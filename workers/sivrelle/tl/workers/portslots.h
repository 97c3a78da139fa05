#pragma once

#include "tl/workerfiles.h"

#include <QString>

#include <array>

namespace tl::workers {

// One of the seven serial ports the multi-device worker keeps open. The
// port's own address (portAddress) is set before it opens; the slot holds
// the device (address, COM) once the open succeeded.
struct PortSlot {
    QString name;        // the device's name
    int com = 0;         // 0: the slot is free
    QString address;     // the device the slot holds; empty when free
    QString portAddress; // the device its port is set up for

    bool isFree() const { return com == 0; }
};

// Slots numbered 1..7.
class PortSlots
{
public:
    static constexpr int kCount = workerfiles::kBedCount;

    PortSlot &at(int number) { return m_slots[number - 1]; }
    const PortSlot &at(int number) const { return m_slots[number - 1]; }
    static bool valid(int number) { return number >= 1 && number <= kCount; }

    // The first slot whose COM number is 0; 0 when all are in use.
    int firstFree() const;
    // The slot holding this address with a COM number above 0; 0 when none.
    int openWith(const QString &address) const;
    // Whether some slot holds the address with a port.
    bool isOpen(const QString &address) const { return openWith(address) > 0; }
    // The BTOpenDev.ini lines of the seven slots.
    workerfiles::OpenSlots entries() const;

private:
    std::array<PortSlot, kCount> m_slots;
};

} // namespace tl::workers
