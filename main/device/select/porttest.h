#pragma once

// The port test of the device-selection window without the window: every
// serial port probed in turn (Timer_f picks the next port and rate, Timer_id
// repeats the probe, Timer_openFCnt gives a silent port up after about a
// second), and each port that answers recorded in ConnInfo_tmp.

#include "device/select/portprobe.h"

#include <tl/datetime.h>

#include <QList>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace tl::platform {
class IByteStream;
class IScheduler;
class ITimer;
} // namespace tl::platform

namespace tl::db {
class Database;
}

namespace tl::select {

struct PortTestEnvironment {
    platform::IScheduler *scheduler = nullptr;
    db::Database *db = nullptr;
    // The serial port the probes go out on, set to a port and rate before
    // each open.
    platform::IByteStream *port = nullptr;
    std::function<void(int port, qint32 baud)> configurePort;
    // The port numbers present now, in ascending order.
    std::function<QList<int>()> listPorts;
    // Ports passed over (Bluetooth ports other than the wireless oximeter's).
    std::function<bool(int port)> skipPort;
    std::function<TDateTime()> now;
    // What the window shows: the port and rate being probed ("" when none),
    // the number of ports that answered, the end of the test.
    std::function<void(int port, qint32 baud)> probing;
    std::function<void(int connected)> connectedCount;
    std::function<void()> finished;
    std::function<void(const QString &line)> log;
};

class PortTestRun : public QObject
{
public:
    explicit PortTestRun(PortTestEnvironment env, QObject *parent = nullptr);
    ~PortTestRun() override;

    // SBtnTestClick: ConnInfo_tmp emptied and filled with the present ports,
    // then the ports probed from the highest down until `target` (> 0) have
    // answered or all were tried (target 0).
    void start(int target);
    // The test ends at once; the port is closed.
    void stop();
    bool running() const { return !m_stopped; }

    platform::ITimer &timerF() { return *m_timerF; }
    platform::ITimer &timerId() { return *m_timerId; }
    platform::ITimer &timerOpenFCnt() { return *m_timerOpenFCnt; }

private:
    void Timer_fTimer();
    void Timer_idTimer();
    void Timer_openFCntTimer();
    void received(const QByteArray &bytes);
    void ProbeSucceeded(int recordCount);
    void SendProbe();
    void sendProbeStep();
    void end();
    void log(const QString &line) const;

    PortTestEnvironment m_env;
    std::unique_ptr<platform::ITimer> m_timerF;
    std::unique_ptr<platform::ITimer> m_timerId;
    std::unique_ptr<platform::ITimer> m_timerOpenFCnt;
    std::unique_ptr<platform::ITimer> m_timerProbe; // the pauses inside a probe burst
    std::optional<PortTestSequencer> m_sequencer;
    ProbeAssembly m_assembly;
    PortTestSequencer::Step m_current;
    bool m_stopped = true;
    bool m_busy = false;
    bool m_probeOut = false; // DownloadState 1
    int m_openTicks = 0;
    int m_probeStep = 0;
};

} // namespace tl::select
