/*
 * Looks for the device by sending connect commands on one serial port and baud after another, from
 * the highest port number down. reset() clears the state and lists the ports, beginAtHighestPort()
 * or beginOnKnownPort() picks the start, and repeated tick() calls do the rest. A tick either
 * queues a timed connect burst for the current setting or moves on to the next setting. m_state
 * keeps the position between ticks and m_steps the pending burst, while the host sends the
 * commands and is told of port changes and of giving up.
 */
#include "device/download/portsearch.h"

#include <algorithm>

namespace tl::download {

namespace {

// The waits inside a search tick.
constexpr int kKnownPortWaitMs = 50;
constexpr int kSearchWaitMs = 60;
constexpr int kBurstFirstWaitMs = 50;
constexpr int kBurstSecondWaitMs = 60;
constexpr int kSearchGiveUpTicks = 10;

// Clears SearchBusy on every way out of a tick but the give-up, which
// leaves the search busy for good.
class BusyGuard
{
public:
    explicit BusyGuard(bool &busy) : m_busy(busy) { m_busy = true; }
    ~BusyGuard()
    {
        if (!m_keep)
            m_busy = false;
    }
    BusyGuard(const BusyGuard &) = delete;
    BusyGuard &operator=(const BusyGuard &) = delete;
    void keepBusy() { m_keep = true; }

private:
    bool &m_busy;
    bool m_keep = false;
};

} // namespace

qint32 searchBaud(int step)
{
    switch (step) {
    case 1:
        return 38400;
    case 2:
        return 115200;
    case 3:
        return 19200;
    default:
        return 0;
    }
}

PortSearch::PortSearch(PortSearchEnvironment env, PortSearchHost &host) : m_env(std::move(env)), m_host(host)
{
    // tick() calls devIniPort and listPorts without testing them, so empty ones are replaced here;
    // configurePort and awaitPorts are tested where they are used.
    if (!m_env.devIniPort)
        m_env.devIniPort = [] { return 0; };
    if (!m_env.listPorts)
        m_env.listPorts = [] { return QList<platform::SerialPortEntry>(); };
    m_steps = std::make_unique<platform::StepQueue>(*m_env.scheduler);
}

PortSearch::~PortSearch() = default;

void PortSearch::reset()
{
    cancelSteps();
    m_state = PortSearchState();
    rebuildPortList();
}

void PortSearch::beginAtHighestPort()
{
    if (m_ports.isEmpty()) {
        // Lets the device-type window's time-out fire.
        m_state.SearchRounds = 1;
    } else {
        selectSearchIndex(int(m_ports.size()) - 1);
    }
}

void PortSearch::beginOnKnownPort(int port, qint32 baud)
{
    m_state.ConnectedPort = port;
    m_state.ConnectedBaud = baud;
    m_state.SearchPort = port;
    if (baud > 0)
        m_portBaud = baud;
}

void PortSearch::cancelSteps() { m_steps->cancel(); }

void PortSearch::answeredOnPort()
{
    m_state.ConnectedBaud = m_portBaud;
    m_state.ConnectedPort = m_state.SearchPort;
}

void PortSearch::rebuildPortList()
{
    m_ports = m_env.listPorts();
    // Ascending numbers make the last index the highest port, where the search starts and counts
    // down from.
    std::stable_sort(
        m_ports.begin(), m_ports.end(),
        [](const platform::SerialPortEntry &a, const platform::SerialPortEntry &b) { return a.number < b.number; });
}

// Bluetooth serial ports are never probed, except the port dev.ini names
// for the TZ-87E while wireless reception is on.
bool PortSearch::isBluetoothSkipped(int index) const
{
    if (index < 0 || index >= m_ports.size())
        return false;
    const auto &entry = m_ports[index];
    const bool bluetooth =
        entry.kind == platform::SerialPortKind::Bluetooth || entry.pair().toUpper().contains(QStringLiteral("\\BTH"));
    if (!bluetooth)
        return false;
    // The sign of DevIniPort matters: -5 lets Bluetooth port 5 be probed, while tick() passes over
    // a port given as a positive number.
    return !(m_state.DevIniPort < 0 && entry.number == -m_state.DevIniPort);
}

void PortSearch::selectSearchIndex(int index)
{
    m_state.SearchPortIndex = index;
    if (index >= 0 && index < m_ports.size())
        m_state.SearchPort = m_ports[index].number;
    m_host.searchPortSelected(index);
}

QString PortSearch::devicePathOf(int portNumber) const
{
    for (const auto &entry : m_ports) {
        if (entry.number == portNumber)
            return entry.devicePath;
    }
    return QString();
}

void PortSearch::configure(int portNumber, qint32 baud)
{
    // A baud of 0 leaves m_portBaud alone, so tick() can pass 0 to stay at the rate the device
    // answered on.
    if (baud > 0)
        m_portBaud = baud;
    if (m_env.configurePort)
        m_env.configurePort(devicePathOf(portNumber), m_portBaud);
}

void PortSearch::openAndListen()
{
    m_host.listenForConnect();
    if (!m_env.port->open()) {
        m_env.port->close();
        // The connect pairs still queued have no open port to go out on.
        m_steps->cancel();
    }
}

// The connect burst: wait, open, wait, DownloadConnect twice, wait, twice
// again.
void PortSearch::connectBurst(int firstDelayMs)
{
    // Drops what is left of an earlier burst, so its steps cannot mix with the new ones.
    m_steps->cancel();
    m_steps->then(firstDelayMs, [this] { openAndListen(); });
    auto twice = [this] {
        if (!m_env.port->isOpen())
            return;
        m_host.sendConnect();
        m_host.sendConnect();
    };
    m_steps->then(kBurstFirstWaitMs, twice);
    m_steps->then(kBurstSecondWaitMs, twice);
}

void PortSearch::tick()
{
    // SearchBusy is set for the whole tick, so a tick started from a host callback returns here.
    // After a give-up it stays set until reset() replaces the state.
    if (m_state.SearchBusy)
        return;
    BusyGuard busy(m_state.SearchBusy);
    const bool noPort = m_env.listPorts().isEmpty();
    // Waiting for a port to appear is not a tick without an answer.
    if (!(noPort && m_env.awaitPorts && m_env.awaitPorts()))
        ++m_state.SearchTicks;

    // The port scan below zeroes SearchTicks whenever it moves on, so this limit ends runs on a
    // known port, over the HID link or without any port.
    if (m_state.SearchTicks >= kSearchGiveUpTicks) {
        cancelSteps();
        m_env.port->close();
        busy.keepBusy();
        m_host.searchGaveUp();
        return;
    }

    // Needs no serial port, so it comes before the return for an empty port list.
    if (m_state.HidLinkActive) {
        m_host.listenForConnect();
        m_host.sendConnect();
        return;
    }

    if (noPort)
        return;
    // Ports appeared after a start without any: the search begins at the
    // highest of them.
    if (m_ports.isEmpty() && m_state.ConnectedPort == -1) {
        rebuildPortList();
        beginAtHighestPort();
    }

    if (m_state.ConnectedPort != -1) {
        m_env.port->close();
        configure(m_state.ConnectedPort, m_state.ConnectedBaud);
        connectBurst(kKnownPortWaitMs);
        return;
    }

    // Read before isBluetoothSkipped(), whose exception depends on it.
    m_state.DevIniPort = m_env.devIniPort();
    m_env.port->close();
    const int index = m_state.SearchPortIndex;
    if ((m_state.DevIniPort > 0 && m_state.DevIniPort == m_state.SearchPort) || isBluetoothSkipped(index)) {
        // Used-up tries and step 4 skip the burst and, unless the device has answered, lead
        // straight to the next lower port.
        m_state.SearchTries = PortSearchState::TriesPerSetting;
        m_state.SearchBaudStep = 4;
    }

    if (m_state.SearchTries < PortSearchState::TriesPerSetting) {
        configure(m_state.SearchPort, m_state.DeviceAnswered ? 0 : searchBaud(m_state.SearchBaudStep));
        ++m_state.SearchTries;
        connectBurst(kSearchWaitMs);
        return;
    }

    // Move on to the next baud, or the next lower port.
    if (!m_state.DeviceAnswered) {
        // Each setting takes two ticks, one to try it and one to move on. With ports 3 and 7, port
        // 7 is tried at 38400, 115200 and 19200 on ticks 1, 3 and 5, and port 3 follows on tick 7.
        if (m_state.SearchBaudStep < 3) {
            ++m_state.SearchBaudStep;
        } else {
            int next = index - 1;
            while (next >= 0 && isBluetoothSkipped(next))
                --next;
            // Below the lowest port a round is complete; the list is read anew so that ports
            // plugged in meanwhile join the next one.
            if (next < 0) {
                ++m_state.SearchRounds;
                rebuildPortList();
                next = int(m_ports.size()) - 1;
            }
            m_state.SearchPortIndex = next;
            m_state.SearchBaudStep = 1;
        }
    }
    // Once the device has answered, index and baud step are unchanged here, and the next tick
    // tries the same port again.
    selectSearchIndex(m_state.SearchPortIndex);
    m_state.SearchTries = 0;
    m_state.SearchTicks = 0;
}

} // namespace tl::download
