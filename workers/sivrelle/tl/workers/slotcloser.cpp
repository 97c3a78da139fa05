/*
 * Serves the close requests left in a file and holds the steps that empty a slot, close its port
 * and unpair its device, all on the slot table in the shared state. The tick chains closeSlotPort,
 * unpairByAddress and freeSlot for a named slot, then writes the open slots once and starts the
 * delayed discovery. Calls that close a port raise m_ownCloses around them, so a portClosing()
 * that arrives meanwhile is not taken for a dropped link.
 */
#include "tl/workers/slotcloser.h"

#include "tl/platform/scheduler.h"

namespace tl::workers {

using namespace tl::workerfiles;

SlotCloser::SlotCloser(MultiWorkerState &shared, std::function<void()> rediscover) : m_shared(shared)
{
    m_closeRequestTimer = m_shared.env.scheduler.createTimer([this] { closeRequestTick(); });
    m_closeRequestTimer->setInterval(kCloseRequestCheckMs);
    m_rediscoverTimer = m_shared.env.scheduler.createTimer(std::move(rediscover));
    m_rediscoverTimer->setInterval(kRediscoverDelayMs);
    // One discovery for a start, however many slots a single tick closed.
    m_rediscoverTimer->setSingleShot(true);
}

// Defaulted here and not in the header, where ITimer is only declared: unique_ptr needs the whole
// type to delete it.
SlotCloser::~SlotCloser() = default;

void SlotCloser::watchCloseRequests() { m_closeRequestTimer->start(); }

void SlotCloser::stopTimers()
{
    m_closeRequestTimer->stop();
    m_rediscoverTimer->stop();
}

void SlotCloser::closeSlotPort(int n)
{
    const PortSlot &slot = m_shared.portSlots.at(n);
    // A freed slot has no address any more but still knows portAddress, so its port can be closed
    // too.
    const QString address = slot.address.isEmpty() ? slot.portAddress : slot.address;
    if (address.isEmpty())
        return;
    // Links are per device: leave a device that another slot holds open.
    const int open = m_shared.portSlots.openWith(address);
    // openWith() gives the number of the slot holding the address, or 0. Example: slot 2 was set
    // up for a device that slot 1 holds open; the answer is 1, not 2, and the port stays open.
    if (open > 0 && open != n)
        return;
    closeOwnPort(address);
}

void SlotCloser::freeSlot(int n)
{
    PortSlot &slot = m_shared.portSlots.at(n);
    slot.name.clear();
    slot.com = 0;
    slot.address.clear();
}

void SlotCloser::closeOwnPort(const QString &address)
{
    // A count and not a flag: a close begun inside another one leaves the outer one still marked
    // when it ends.
    ++m_ownCloses;
    m_shared.env.bluetooth.closePort(address);
    --m_ownCloses;
}

void SlotCloser::closeAll()
{
    ++m_ownCloses;
    for (int n = 1; n <= PortSlots::kCount; ++n) {
        PortSlot &slot = m_shared.portSlots.at(n);
        // Copied before the reset below, which wipes portAddress as well, unlike freeSlot().
        const QString address = slot.address.isEmpty() ? slot.portAddress : slot.address;
        slot = PortSlot();
        if (!address.isEmpty())
            m_shared.env.bluetooth.closePort(address);
    }
    --m_ownCloses;
}

void SlotCloser::unpairEverywhere(const QString &address)
{
    ++m_ownCloses;
    m_shared.env.bluetooth.unpair(address); // the user's own choice: whoever paired it
    // Forgotten here, so that a later unpairIfOurs() does not unpair the device again.
    m_shared.pairedByUs.remove(address);
    for (int n = 1; n <= PortSlots::kCount; ++n) {
        PortSlot &slot = m_shared.portSlots.at(n);
        if (slot.address == address || slot.portAddress == address) {
            freeSlot(n);
            m_shared.env.bluetooth.closePort(address);
        }
    }
    --m_ownCloses;
}

void SlotCloser::unpairByAddress(const QString &address)
{
    if (address.isEmpty() || !m_shared.hasRadio())
        return;
    ++m_ownCloses;
    for (int n = 1; n <= PortSlots::kCount; ++n) {
        // Matches the held device only; a slot merely set up for the address is left as it is,
        // unlike in unpairEverywhere().
        if (m_shared.portSlots.at(n).address == address) {
            freeSlot(n);
            m_shared.env.bluetooth.closePort(address);
        }
    }
    --m_ownCloses;
    unpairIfOurs(address);
    // A pending selection of this same device is released as well; a request for another address
    // stays.
    if (m_shared.files.exists(kAddrSel)
        && readAddrSelection(m_shared.files.path(kAddrSel)).address.trimmed() == address)
        m_shared.releaseSelRequest();
}

void SlotCloser::unpairIfOurs(const QString &address)
{
    // remove() tells whether the address was in the set, so a device paired by someone else stays
    // paired and a second call does nothing.
    if (m_shared.pairedByUs.remove(address))
        m_shared.env.bluetooth.unpair(address);
}

void SlotCloser::portClosing(const QString &address)
{
    if (m_ownCloses > 0 || m_shared.closing)
        return;
    // The device dropped the link: its slot is free again and the main
    // program must not open a port that is gone.
    const int n = m_shared.portSlots.openWith(address);
    if (n == 0)
        return;
    // Logged before freeSlot(), which sets the COM number to 0.
    m_shared.panel.addMemo(QStringLiteral("Com ") + QString::number(m_shared.portSlots.at(n).com)
                           + QStringLiteral(" closed by the device at ") + m_shared.time());
    freeSlot(n);
    m_shared.setDeviceRowState(address, true, 0);
    m_shared.writeOpenSlots();
}

void SlotCloser::closeRequestTick()
{
    if (m_shared.closing || m_checking)
        return;
    m_checking = true;
    // Read once for the whole tick: the pause set below counts from the next tick on.
    const bool paused = m_shared.isDiscoveryPaused();
    bool closedAny = false;
    if (m_shared.files.exists(kCloseDev)) {
        const auto close = readCloseSlots(m_shared.files.path(kCloseDev));
        for (int n = 1; n <= PortSlots::kCount; ++n) {
            // Slots count from 1, the flags from 0: slot 1 is close[0].
            if (!close[n - 1])
                continue;
            if (!paused) {
                // Pause first; the slot closes on a later tick, when no
                // discovery runs any more.
                m_shared.setDiscoveryPause(false);
                // The flag in the file is still set, so the request is found again. Example: slots
                // 2 and 5 are named while discovery runs; this tick pauses at 2 and leaves, and a
                // later paused tick closes both.
                break;
            }
            m_shared.panel.addMemo(QStringLiteral("BTCloseDev.ini close index ") + QString::number(n));
            // A copy, because the steps below clear the slot's own address.
            const QString address = m_shared.portSlots.at(n).address;
            closeSlotPort(n);
            // Must come before unpairByAddress(), which takes the address out of pairedByUs: a
            // device we paired is shown as unpaired, another keeps its pairing.
            m_shared.setDeviceRowState(address, !m_shared.pairedByUs.contains(address), 0);
            unpairByAddress(address);
            // Needed although unpairByAddress() frees slots too: that one returns early without an
            // address or a radio.
            freeSlot(n);
            // Cleared last, so the request is not served again on the next tick.
            writeCloseSlot(m_shared.files.path(kCloseDev), n, false);
            closedAny = true;
        }
    }
    if (closedAny) {
        m_shared.writeOpenSlots();
        m_rediscoverTimer->start();
    }
    m_checking = false;
}

} // namespace tl::workers
