// Timer_Search: the search for the device over the serial ports, and the
// reconnect to a known port or through the bridge.

#include "device/download/downloadengine.h"

#include <algorithm>

namespace tl::download {

namespace {

// The waits inside a search tick.
constexpr int kKnownPortWaitMs = 50;
constexpr int kSearchWaitMs = 60;
constexpr int kBurstFirstWaitMs = 50;
constexpr int kBurstSecondWaitMs = 60;
constexpr int kSearchGiveUpTicks = 10;

} // namespace

void DownloadEngine::rebuildPortList()
{
    m_ports = m_env.listPorts();
    std::stable_sort(m_ports.begin(), m_ports.end(),
                     [](const platform::SerialPortEntry &a, const platform::SerialPortEntry &b) {
                         return a.number < b.number;
                     });
}

// Bluetooth serial ports are never probed, except the port dev.ini names
// for the TZ-87E while wireless reception is on.
bool DownloadEngine::isBluetoothSkipped(int index) const
{
    if (index < 0 || index >= m_ports.size())
        return false;
    const auto &entry = m_ports[index];
    const bool bluetooth = entry.kind == platform::SerialPortKind::Bluetooth
                           || entry.pair().toUpper().contains(QStringLiteral("\\BTH"));
    if (!bluetooth)
        return false;
    return !(m_search.DevIniPort < 0 && entry.number == -m_search.DevIniPort);
}

void DownloadEngine::selectSearchIndex(int index)
{
    m_search.SearchPortIndex = index;
    if (index >= 0 && index < m_ports.size())
        m_search.SearchPort = m_ports[index].number;
    notify([this, index] { observer().searchPortSelected(index); });
}

// The connect burst: open, wait, DownloadConnect twice, wait, twice again.
// `prepare` runs after the first wait and opens the port.
void DownloadEngine::connectBurst(int firstDelayMs, std::function<void()> prepare)
{
    m_steps.clear();
    m_steps.emplace_back(firstDelayMs, std::move(prepare));
    auto twice = [this] {
        if (!m_env.port->isOpen())
            return;
        sendDownloadCommand(DownloadCommand::connect());
        sendDownloadCommand(DownloadCommand::connect());
    };
    m_steps.emplace_back(kBurstFirstWaitMs, twice);
    m_steps.emplace_back(kBurstSecondWaitMs, twice);
    m_stepTimer->start(m_steps.front().first);
}

void DownloadEngine::runSteps()
{
    if (m_steps.empty())
        return;
    auto step = std::move(m_steps.front().second);
    m_steps.pop_front();
    if (!m_steps.empty())
        m_stepTimer->start(m_steps.front().first);
    step();
}

void DownloadEngine::timerSearch()
{
    if (m_search.SearchBusy)
        return;
    m_search.SearchBusy = true;
    ++m_search.SearchTicks;

    if (m_search.SearchTicks >= kSearchGiveUpTicks) {
        stopTimer(Timer_Search);
        m_steps.clear();
        m_stepTimer->stop();
        closePort();
        notify([this] { observer().busyCursor(false); });
        post(m_env.texts.failConn);
        return; // the search is over; SearchBusy stays set
    }

    if (m_search.HidLinkActive) {
        m_run.DownloadState = StateConnect;
        m_assembly.clear();
        sendDownloadCommand(DownloadCommand::connect());
        m_search.SearchBusy = false;
        return;
    }

    if (m_env.listPorts().isEmpty()) {
        m_search.SearchBusy = false;
        return;
    }

    auto openAndListen = [this] {
        m_run.DownloadState = StateConnect;
        m_assembly.clear();
        if (!openPort()) {
            closePort();
            m_steps.clear();
        }
    };

    if (m_search.ConnectedPort != -1) {
        closePort();
        configure(m_search.ConnectedPort, m_search.ConnectedBaud);
        connectBurst(kKnownPortWaitMs, openAndListen);
        m_search.SearchBusy = false;
        return;
    }

    m_search.DevIniPort = m_env.devIniPort();
    closePort();
    const int index = m_search.SearchPortIndex;
    if ((m_search.DevIniPort > 0 && m_search.DevIniPort == m_search.SearchPort) || isBluetoothSkipped(index)) {
        m_search.SearchTries = PortSearchState::TriesPerSetting;
        m_search.SearchBaudStep = 4;
    }

    if (m_search.SearchTries < PortSearchState::TriesPerSetting) {
        configure(m_search.SearchPort, m_search.DeviceAnswered ? 0 : searchBaud(m_search.SearchBaudStep));
        ++m_search.SearchTries;
        connectBurst(kSearchWaitMs, openAndListen);
        m_search.SearchBusy = false;
        return;
    }

    // Move on to the next baud, or the next lower port.
    if (!m_search.DeviceAnswered) {
        if (m_search.SearchBaudStep < 3) {
            ++m_search.SearchBaudStep;
        } else {
            int next = index - 1;
            while (next >= 0 && isBluetoothSkipped(next))
                --next;
            if (next < 0) {
                ++m_search.SearchRounds;
                rebuildPortList();
                next = int(m_ports.size()) - 1;
            }
            m_search.SearchPortIndex = next;
            m_search.SearchBaudStep = 1;
        }
    }
    selectSearchIndex(m_search.SearchPortIndex);
    m_search.SearchTries = 0;
    m_search.SearchTicks = 0;
    m_search.SearchBusy = false;
}

} // namespace tl::download
