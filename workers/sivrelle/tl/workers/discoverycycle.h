#pragma once

#include "tl/workers/multiworkerstate.h"

#include <memory>

namespace tl::platform {
class ITimer;
} // namespace tl::platform

namespace tl::workers {

class ConnectChain;

// The multi-device worker's cycle: every 5 s, unless BTStop.ini pauses it
// or a run is under way, a discovery, watched so that one that never ends
// frees the cycle after 155 s. The devices found are listed: the accepted
// ones in BTScanDev.ini, the window's list by the same rule. Then the
// request of BTAddrSel.ini is served or, without one, the listed devices are
// walked, one a second after the attempt before ended.
class DiscoveryCycle
{
public:
    static constexpr int kCycleMs = 5000;
    static constexpr int kWatchdogTickMs = 5000;
    static constexpr int kWatchdogTicksLimit = 30; // past it (155 s) the discovering flag goes
    static constexpr int kRequestDelayMs = 100;
    static constexpr int kWalkStepMs = 1000;
    static constexpr int kDiscoveryMs = 8000;
    static constexpr int kAcceptedCap = 101;

    DiscoveryCycle(MultiWorkerState &shared, ConnectChain &chain);
    ~DiscoveryCycle();

    void start();
    void stopTimers();

    void discover();            // "Discover"
    void setAllDevice(bool on); // "All Device"
    void connectAll();          // "PairOpen All"
    const QList<workerfiles::ScannedDevice> &acceptedList() const { return m_accepted; }

    void discoveryStarted();
    void discoveryComplete(platform::BtError error, const QStringList &addresses);

private:
    void cycleTick();
    void watchdogTick();
    void serveRequest();
    void walkTick();
    bool accepted(const QString &name) const;
    void fillList();

    MultiWorkerState &m_shared;
    ConnectChain &m_chain;
    std::unique_ptr<platform::ITimer> m_cycleTimer;    // starts discoveries
    std::unique_ptr<platform::ITimer> m_watchdogTimer; // ends a discovery that never completes
    std::unique_ptr<platform::ITimer> m_requestTimer;  // serves BTAddrSel.ini after a discovery
    std::unique_ptr<platform::ITimer> m_walkTimer;     // the "PairOpen All" walk, one row a step

    bool m_hasList = false; // the last discovery gave a device list
    QList<workerfiles::ScannedDevice> m_accepted;
    int m_watchdogTicks = 0;
};

} // namespace tl::workers
