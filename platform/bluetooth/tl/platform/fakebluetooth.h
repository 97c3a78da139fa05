#pragma once

#include "tl/platform/bluetooth.h"

#include <QList>
#include <QStringList>

#include <functional>
#include <memory>

namespace tl::platform {

class ITimer;

// One scripted device.
struct FakeBtDevice {
    QString address; // "(XX:XX:XX:XX:XX:XX)"
    QString name;
    bool nameFails = false; // the name query fails (no name known)
    bool seen = true;       // in range in this run; an unseen device is only remembered
    bool paired = false;
    QString pin;            // required PIN; empty: pairs without one
    QString renamed;        // the name it reports once we paired it
    int pairError = 0;      // forces this error on pairing
    int unpairError = 0;    // forces this error on unpairing (the device stays paired)
    bool openFails = false; // the open call itself is refused
    int openDelayMs = 500;
    int openError = 0;       // the error the open reports
    int com = 0;             // COM number of its port; 0: one chosen from its position
    int dropAfterMs = 0;     // the device drops an open link after this; 0: never
    int pinRequestAtMs = -1; // asks us for a PIN by itself at this time; -1: never
    // With a link publisher: the device is played by another program that
    // listens on this local socket; an open link connects to it. Empty: the
    // device's end stays here (deviceSocket()).
    QString relayPath;
};

struct FakeBtScenario {
    bool present = true;
    bool apiLoaded = true;
    int radios = 1;
    bool powered = true;
    bool discoveryFails = false;
    int discoveryMs = -1; // -1: the duration the caller asks for
    int pairMs = 1000;
    // A file that receives every recorded call as a line, for checks on a
    // program running on this backend; empty: none.
    QString recordPath;
    QList<FakeBtDevice> devices;
};

// Reads a scenario file (INI):
//   [stack] present, api, radios, powered, discoveryError, discoveryMs, pairMs,
//           record (a file name, relative to the scenario's folder)
//   [device<n>] the fields of FakeBtDevice by name, n from 1 in list order;
//               relay: the local socket's path, relative to the scenario's
//               folder
//   [bulk] count, name (with %1 for the number, from 1), paired: that many
//          devices more, at addresses (00:00:00:00:HH:LL)
bool loadFakeBtScenario(const QString &path, FakeBtScenario *scenario, QString *error);

// The scripted backend: behaves as its scenario says, in the scheduler's time,
// and records every call it receives (never a PIN).
class FakeBluetooth final : public IBluetooth
{
public:
    explicit FakeBluetooth(IScheduler &scheduler, FakeBtScenario scenario = {});
    ~FakeBluetooth() override;

    bool loadScenario(const QString &path, QString *error);
    void setScenario(FakeBtScenario scenario);
    const FakeBtScenario &scenario() const { return m_scenario; }

    void setEvents(IBluetoothEvents *events) override { m_events = events; }
    BtStackStatus stackStatus() override;
    QList<BtRadio> radios() override;
    BtError startDiscovery(int durationMs) override;
    void stopDiscovery() override;
    BtError deviceName(const QString &address, QString *name) override;
    BtError devicePaired(const QString &address, bool *paired) override;
    BtError pair(const QString &address, const QString &pin) override;
    BtError unpair(const QString &address) override;
    BtError openPort(const QString &address) override;
    void closePort(const QString &address) override;
    BtError connectClient(const QString &address, const QString &serviceUuid, int timeoutMs) override;
    void disconnectClient() override;
    // The device sends this many bytes over the client link.
    void sendToClient(int bytes);
    void setLinkPublisher(ISppLinkPublisher *publisher) override { m_publisher = publisher; }
    void linkEnded(const QString &address) override;

    // With a link publisher: the device's end of an open link (a connected
    // socket the test reads and writes as the device); -1 when none.
    int deviceSocket(const QString &address) const;
    // The device hangs up an open link (its end of the socket closes).
    void hangUpDevice(const QString &address);

    // A PIN request from a device, as the stack would pass it to our agent:
    // the PIN it gets, or nothing when refused.
    std::optional<QString> requestPin(const QString &address);

    // Every call and agent answer so far, e.g. "pair (00:11:22:33:44:55)".
    const QStringList &calls() const { return m_calls; }
    // COM numbers of the links open now.
    QList<int> openPorts() const;

private:
    struct State {
        bool open = false;
        bool opening = false;
        bool pairedByUs = false;
        quint64 link = 0;  // which open a pending drop belongs to
        int com = 0;       // of the open link
        int deviceFd = -1; // the device's end, with a publisher
        bool published = false;
    };

    int indexOf(const QString &address, bool seenOnly) const;
    int comOf(int index) const;
    void record(const QString &call);
    void later(int ms, std::function<void()> action);
    void finishPairing(int index);
    void dropLink(int index);
    // Connects the link through the publisher; the COM number, 0 on failure.
    int connectLink(int index);

    IScheduler &m_scheduler;
    FakeBtScenario m_scenario;
    QList<State> m_states;
    IBluetoothEvents *m_events = nullptr;
    ISppLinkPublisher *m_publisher = nullptr;
    PairingAgent m_agent;
    bool m_discovering = false;
    QString m_client;           // address of the client link, connecting or connected
    bool m_clientUp = false;    // connected
    quint64 m_discoveryRun = 0; // which discovery a pending completion belongs to
    int m_pairing = -1;
    quint64 m_links = 0;
    QStringList m_calls;
    std::vector<std::unique_ptr<ITimer>> m_timers;
    ITimer *m_firing = nullptr;
};

} // namespace tl::platform
