#pragma once

#include "tl/workers/multiworkerstate.h"

#include <functional>
#include <memory>

namespace tl::platform {
class ITimer;
} // namespace tl::platform

namespace tl::workers {

// Closing the multi-device worker's slots: every 3 s it serves the slots
// BTCloseDev.ini names (pausing discovery first, closing on a later tick)
// and has one discovery run a second after it closed any. It also closes a
// slot's port for the other parts, frees the slot a device dropped, and
// unpairs what this run paired. A close of its own is told apart from a
// device's drop by the count of closes under way.
class SlotCloser
{
public:
    static constexpr int kCloseRequestCheckMs = 3000;
    static constexpr int kRediscoverDelayMs = 1000;

    // rediscover runs the discovery after slots were closed.
    SlotCloser(MultiWorkerState &shared, std::function<void()> rediscover);
    ~SlotCloser();

    // Starts watching BTCloseDev.ini (the start steps, "TmrClose").
    void watchCloseRequests();
    void reset() { m_checking = false; }
    void stopTimers();

    // Closes the port of slot n, unless another slot holds its device open.
    void closeSlotPort(int n);
    // The slot's device and COM number go; the port it was set up for stays.
    void freeSlot(int n);
    // Closes a port of ours that is in no slot (a failed test-open).
    void closeOwnPort(const QString &address);
    // The exit steps: every slot emptied and its port closed.
    void closeAll();
    // "Unpair": the device is unpaired whoever paired it, and every slot
    // holding it or set up for it is freed and its port closed.
    void unpairEverywhere(const QString &address);
    void unpairByAddress(const QString &address);
    void unpairIfOurs(const QString &address);
    // A port closed: unless we closed it, the device dropped the link.
    void portClosing(const QString &address);

private:
    void closeRequestTick();

    MultiWorkerState &m_shared;
    std::unique_ptr<platform::ITimer> m_closeRequestTimer; // serves BTCloseDev.ini
    std::unique_ptr<platform::ITimer> m_rediscoverTimer;   // one discovery after a close
    bool m_checking = false;                               // a close-request tick runs
    int m_ownCloses = 0;                                   // closes of our own under way (not a device's drop)
};

} // namespace tl::workers
