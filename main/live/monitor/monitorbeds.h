#pragma once

// The seven beds of the multi-bed monitor without their frames: each bed's
// port, link and connection panel, the worker programs of all beds and the
// registry they share, and the bed operations the window and its dialogs
// call (start, stop, prepare, the worker's start and stop). Each bed's
// link events reach its frame through `views`, after the bed's own share
// (the connect time-out stops once connected, the device lists refresh).

#include "live/beds/bedlink.h"
#include "live/beds/bedobserver.h"
#include "live/beds/bedregistry.h"
#include "live/beds/bedsession.h"
#include "live/bedworkers/bedpanel.h"
#include "live/bedworkers/bedworkers.h"
#include "live/records/livenotices.h"

#include <tl/apppaths.h>

#include <array>
#include <functional>
#include <memory>

namespace tl::platform {
class IMessages;
class IPeers;
class IPortTester;
class IProcesses;
class IScheduler;
struct SerialPortEntry;
} // namespace tl::platform

namespace tl::core {
struct AppGlobals;
}

namespace tl::live {

struct MonitorBedsEnvironment {
    platform::IScheduler *scheduler = nullptr;
    platform::IMessages *messages = nullptr;
    platform::IPeers *peers = nullptr;
    platform::IProcesses *processes = nullptr;
    platform::IPortTester *tester = nullptr;
    db::Database *db = nullptr;
    std::function<QList<platform::SerialPortEntry>()> listPorts;
    // The record messages of the beds' sessions.
    LiveTexts liveTexts;
    // The device path of a port number (the bed links' catalogue).
    std::function<QString(int)> devicePath;
};

class MonitorBeds
{
public:
    MonitorBeds(core::AppGlobals &g, MonitorBedsEnvironment env);
    ~MonitorBeds();

    // Each bed's frame; set before the first start.
    std::array<BedObserver *, kBedCount> views{};
    // RefreshBedDeviceLists: every shown device list refreshes.
    std::function<void()> refreshDeviceLists;
    // A bed's buttons or labels changed (started, stopped, worker state, panel label).
    std::function<void(int bed)> bedChanged;

    // SBtn_StartClick: the panel chooses the target, then PrepareBedFolder
    // with the connection timers running (unless `startTimers` is false,
    // as when the monitor is shown).
    void startBed(int bed, bool startTimers = true);
    // StopBed, and the connect time-out stops.
    void StopBed(int bed);
    // The worker's start and close buttons; StopBedWorker.
    void startWorker(int bed);
    void closeWorker(int bed);
    void StopBedWorker(int bed);

    bool started(int bed) const { return slot(bed).started; }
    BedLink &link(int bed) { return *slot(bed).link; }
    // The bed's alarms, record and display state; its frame takes the
    // values through setView.
    BedSession &session(int bed) { return *slot(bed).session; }
    BedPanel &panel(int bed) { return *slot(bed).panel; }
    BedWorkers &workers() { return *m_workers; }
    BedRegistry &registry() { return m_registry; }
    // What the beds' records have to say (a store that failed, a record
    // kept or lost), posted from their receive paths; the window shows them
    // from its own event, one per bed and cause.
    LiveNotices &notices() { return m_notices; }
    // The bed's last preparation error ("Cannot create ..."), empty when none.
    const QString &prepareError(int bed) const { return slot(bed).prepareError; }

private:
    class Relay;
    struct Slot {
        std::unique_ptr<platform::IByteStream> port;
        std::unique_ptr<Relay> relay;
        std::unique_ptr<BedSession> session;
        std::unique_ptr<BedLink> link;
        std::unique_ptr<BedPanel> panel;
        QStringList accepted;
        bool startTimers = true; // StartTimersFlag
        bool started = false;
        QString prepareError;
    };
    Slot &slot(int bed) { return m_slots[size_t(bed - 1)]; }
    const Slot &slot(int bed) const { return m_slots[size_t(bed - 1)]; }
    void PrepareBedFolder(int bed);
    void changed(int bed);

    core::AppGlobals &m_g;
    MonitorBedsEnvironment m_env;
    BedRegistry m_registry;
    LiveNotices m_notices;
    std::unique_ptr<BedWorkers> m_workers;
    std::array<Slot, kBedCount> m_slots;
};

} // namespace tl::live
