#pragma once

#include "live/link/liveenvironment.h"
#include "live/porthunt/porthunt.h"

#include <tl/notequeue.h>
#include <tl/platform/scheduler.h>
#include <tl/platform/stepqueue.h>

#include <memory>
#include <string_view>

namespace tl::live {

inline constexpr int kConnectMs = 1000;   // connect request after a fresh open
inline constexpr int kReconnectMs = 4000; // and after the watchdog reopened the port

using LiveHuntHost = PortHuntHost<LiveLinkState>;

// The port hunt of the single-device live view (Timer1, every 1.8 s): the
// port of an earlier run, of dev.ini or, highest first, every present port;
// "\USB" and "\BTH" ports at 115,200 baud, others at 38,400 (once
// monitoring ran, the port keeps its baud); a "\BTH" port test-opened off
// the thread first; on open the adapter preamble (disconnect, scan off,
// scan on, 50 ms apart), then identification and the open-wait
// (timer_OpenFCnt: 6 s, or 14 s once an adapter reported at 115,200). Also
// the adapter connect request (Timer_getSta: 10 ticks, 1 s or 4 s).
class LiveHunt
{
public:
    LiveHunt(LiveEnvironment &env, LiveLinkVars &vars, LiveHuntHost &host, NoteQueue &notes);
    ~LiveHunt();

    void start() { m_hunt.timer->start(); }
    void stopAll();
    // Timer_getSta: count 0, one request at once, then every intervalMs.
    void startConnectRequest(int intervalMs) { m_connect.startNow(intervalMs); }
    // Count 0 and the timer (re)started at its interval.
    void restartConnectRequest() { m_connect.restart(); }

    platform::ITimer &huntTimer() { return *m_hunt.timer; }
    platform::ITimer &openWaitTimer() { return *m_openWait.timer; }
    platform::ITimer &connectTimer() { return m_connect.timer(); }
    const platform::ITimer &huntTimer() const { return *m_hunt.timer; }
    const platform::ITimer &openWaitTimer() const { return *m_openWait.timer; }
    const platform::ITimer &connectTimer() const { return m_connect.timer(); }
    int connectTicks() const { return m_connectTicks; }

private:
    void huntTick();
    void huntContinue();
    void preambleDone();
    void openWaitTick();

    LiveEnvironment &m_env;
    LiveLinkVars &m_v;
    LiveHuntHost &m_host;
    NoteQueue &m_notes;
    CountedTimer m_hunt;
    CountedTimer m_openWait;
    int m_connectTicks = 0;
    AdapterConnectRequest m_connect; // Timer_getSta
    QList<platform::SerialPortEntry> m_ports;
    PortTestSlot m_test;
    std::unique_ptr<platform::StepQueue> m_steps;
};

} // namespace tl::live
