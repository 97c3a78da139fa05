#pragma once

#include "device/download/downloadstate.h"

#include <tl/platform/bytestream.h>
#include <tl/platform/scheduler.h>
#include <tl/platform/serialports.h>
#include <tl/platform/stepqueue.h>

#include <QList>

#include <deque>
#include <functional>
#include <memory>

namespace tl::download {

// What the port search needs from the session that owns it.
class PortSearchHost
{
public:
    virtual ~PortSearchHost() = default;
    // The port was opened for a connect burst: the session listens for the
    // device's Ack from now on.
    virtual void listenForConnect() = 0;
    // Sends DownloadConnect on the stream that carries the link.
    virtual void sendConnect() = 0;
    virtual void searchPortSelected(int index) = 0;
    // Ten ticks without an answer: the search is over.
    virtual void searchGaveUp() = 0;
};

struct PortSearchEnvironment {
    platform::IScheduler *scheduler = nullptr;
    platform::IByteStream *port = nullptr;
    std::function<void(const QString &devicePath, qint32 baud)> configurePort;
    std::function<QList<platform::SerialPortEntry>()> listPorts;
    std::function<int()> devIniPort;
    std::function<bool()> awaitPorts;
};

// Timer_Search: the search for the device over the serial ports, highest
// port first at 38400, 115200 and 19200, and the reconnect to a known port
// or over a linked bridge. Each tick is called by the session's timer.
class PortSearch
{
public:
    PortSearch(PortSearchEnvironment env, PortSearchHost &host);
    ~PortSearch();

    // A new run: state reset and the port list read again.
    void reset();
    // The automatic search starts at the highest port.
    void beginAtHighestPort();
    void beginOnKnownPort(int port, qint32 baud);
    // One Timer_Search tick.
    void tick();
    // The burst steps still to come are dropped.
    void cancelSteps();
    // The device's first Ack on the serial port.
    void answeredOnPort();

    PortSearchState &state() { return m_state; }
    const PortSearchState &state() const { return m_state; }
    const QList<platform::SerialPortEntry> &sortedPorts() const { return m_ports; }
    qint32 portBaud() const { return m_portBaud; }

private:
    void rebuildPortList();
    bool isBluetoothSkipped(int index) const;
    void selectSearchIndex(int index);
    void configure(int portNumber, qint32 baud);
    QString devicePathOf(int portNumber) const;
    void connectBurst(int firstDelayMs);
    void openAndListen();

    PortSearchEnvironment m_env;
    PortSearchHost &m_host;
    PortSearchState m_state;
    QList<platform::SerialPortEntry> m_ports;
    qint32 m_portBaud = 38400;
    // The short waits inside a search tick, as single-shot steps.
    std::unique_ptr<platform::StepQueue> m_steps;
};

} // namespace tl::download
