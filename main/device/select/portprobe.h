#pragma once

// The port test of the device-selection window: which port and baud rate to
// probe next, and whether the bytes a port sent back answer the probe.

#include <QByteArray>
#include <QList>

#include <functional>

namespace tl::select {

inline constexpr int kProbeAssemblySize = 3000;

struct ProbeReply {
    bool answered = false;
    int recordCount = -1; // from a record-count answer, else -1
};

// The probe's assembly buffer with ParseProbeReply.
class ProbeAssembly
{
public:
    // Emptied first when its length + 20 would pass 3,000 bytes; copying stops
    // at 3,000.
    void append(const QByteArray &bytes);
    // ParseProbeReply: only while a probe is out (DownloadState 1) and with
    // more than 6 bytes. Accepts a model-information (0F 03) or device-
    // information (F0 01) frame, or the record-count answer 55 AA 02 cHi cLo
    // 55 AA 01 00; an acknowledgement 55 AA 01 x is skipped. The bytes before
    // the last skip are dropped.
    ProbeReply parse(bool probeOut);
    void clear() { m_bytes.clear(); }
    const QByteArray &bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

// The contents of the "count" edit: trimmed; empty or above 100 gives 0
// (try every port).
int probeTargetFrom(const QString &text);

// Which port and rate to probe next: ports from the highest down, three baud
// steps each (38400, 115200, 19200); a port that answered is not tried at
// its other rates; the test ends after the lowest port or when `target`
// ports (target > 0) have answered.
class PortTestSequencer
{
public:
    struct Step {
        enum class Kind { Probe, Skip, Done } kind = Kind::Done;
        int portIndex = -1;
        int port = 0;
        int baud = 0;
    };

    // ports: port numbers in ascending order. skipPort: ports passed over
    // (Bluetooth ports except the wireless oximeter's).
    PortTestSequencer(QList<int> ports, int target, std::function<bool(int port)> skipPort = {});

    // One tick of the test timer while no probe is out.
    Step next();
    // The port being probed answered (ProbeSucceeded).
    void answered();
    // The probe of the current port gave up (no open, or no answer in time).
    void gaveUp() { }

    int connectedCount() const { return m_connected.size(); }
    bool isConnected(int port) const { return m_connected.contains(port); }
    bool targetReached() const { return m_target > 0 && connectedCount() >= m_target; }

    static int baudOfStep(int step);

private:
    QList<int> m_ports;
    int m_target;
    std::function<bool(int)> m_skip;
    int m_index;
    int m_baudStep = 0;
    QList<int> m_connected;
};

} // namespace tl::select
