#pragma once

#include "live/beds/bedenvironment.h"
#include "live/beds/bedlinkvars.h"
#include "live/beds/bedworkerreports.h"
#include "live/porthunt/porthunt.h"

#include <tl/notequeue.h>
#include <tl/platform/stepqueue.h>

#include <memory>
#include <string_view>

namespace tl::live {

inline constexpr int kBedConnectMs = 1100;   // Timer_getSta after a connection step
inline constexpr int kBedReconnectMs = 4000; // and after the watchdog reopened the adapter's port

// What the hunt asks of the bed link that owns it.
class BedHuntHost : public PortHuntHost<BedLinkState>
{
public:
    virtual void huntTargetChanged() = 0;
};

// One bed's connection step (Timer1, every 2.2 s): the worker's report,
// the target by mode, the port cursor over the sorted ports ("\USB" and
// "\BTH" ports at 115,200 baud, others at 38,400), the checks against the
// other beds and BT_tmp, the port test on the tester with its hold
// (Timer_thr), opening with the adapter preamble, the give-up of an opened
// port (timer_OpenFCnt) and the adapter connect request (Timer_getSta).
// Waits are scheduled steps.
class BedHunt
{
public:
    BedHunt(BedEnvironment &env, BedLinkVars &vars, BedHuntHost &host, NoteQueue &notes);
    ~BedHunt();

    // TFrameBT.Timer1Timer.
    void connectionStep();
    void stopAll();
    // The port-test slot back to idle; a result still to come is ignored.
    void abandonTest();
    // Timer_getSta: count 0, one request at once, then every intervalMs.
    void startConnectRequest(int intervalMs) { m_connect.startNow(intervalMs); }

    platform::ITimer &stepTimer() { return *m_step; }
    platform::ITimer &thrTimer() { return *m_thr; }
    platform::ITimer &iniTestTimer() { return *m_iniTest; }
    platform::ITimer &openWaitTimer() { return *m_openWait; }
    platform::ITimer &connectTimer() { return m_connect.timer(); }
    const platform::ITimer &stepTimer() const { return *m_step; }
    const platform::ITimer &thrTimer() const { return *m_thr; }
    const platform::ITimer &openWaitTimer() const { return *m_openWait; }
    const platform::ITimer &connectTimer() const { return m_connect.timer(); }
    const platform::ITimer &iniTestTimer() const { return *m_iniTest; }

    const BedWorkerReports &reports() const { return m_reports; }
    QString devOpenPath() const;
    QString devIniPath() const;

private:
    void stepContinue();
    void endStep();
    void openPort(int k, const QString &path);
    void preambleDone();
    void openWaitTick();
    void thrTick();
    void iniTestTick();

    BedEnvironment &m_env;
    BedLinkVars &m_v;
    BedHuntHost &m_host;
    NoteQueue &m_notes;
    BedWorkerReports m_reports;
    std::unique_ptr<platform::ITimer> m_step;     // Timer1
    std::unique_ptr<platform::ITimer> m_thr;      // Timer_thr
    std::unique_ptr<platform::ITimer> m_iniTest;  // Timer_iniTest
    std::unique_ptr<platform::ITimer> m_openWait; // timer_OpenFCnt
    AdapterConnectRequest m_connect;              // Timer_getSta
    std::unique_ptr<platform::StepQueue> m_steps;
    QList<platform::SerialPortEntry> m_ports;
    int m_workerCom = 0;
    qint32 m_portBaud = 0; // the baud the port was last opened at
    PortTestSlot m_test;
};

} // namespace tl::live
