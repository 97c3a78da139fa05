#pragma once

#include "tl/platform/bluetooth.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QObject>
#include <QSocketNotifier>
#include <QMap>

namespace tl::platform {

class ITimer;

// Maps a BlueZ error name ("org.bluez.Error.AuthenticationFailed") onto ours.
BtError btErrorFromDBus(const QString &errorName);

// The system's Bluetooth service (BlueZ) over D-Bus: discovery on the first
// adapter with a BR/EDR filter, Device1 Name and Paired, Pair answered by our
// own agent (scoped to the device being paired), RemoveDevice, and serial
// links through a client profile of our own: the RFCOMM socket BlueZ hands
// over goes to the link publisher, whose COM number openPort reports.
class BluezBluetooth final : public QObject, public IBluetooth
{
    Q_OBJECT
public:
    // The agent's and the serial profile's object paths on the bus.
    static constexpr char kAgentPath[] = "/org/tessaloom/agent";
    static constexpr char kProfilePath[] = "/org/tessaloom/spp";
    static constexpr char kSerialPortUuid[] = "00001101-0000-1000-8000-00805f9b34fb";
    static constexpr char kClientPath[] = "/org/tessaloom/client";
    // How long a call waits for the service's answer. The workers call on
    // their window's thread, which also serves close requests, and unpair in
    // the exit steps a close request runs: a service that hangs must not keep
    // a worker running for the bus's own 25 s per call. Once a call went
    // unanswered, calls within the next wait fail at once, so a hung service
    // holds the worker for one wait at a time, not one per call. (The
    // service finishes a removal it has begun whether or not we still wait.)
    static constexpr int kServiceWaitMs = 3000;

    BluezBluetooth(QDBusConnection bus, IScheduler &scheduler, QObject *parent = nullptr);
    ~BluezBluetooth() override;

    void setEvents(IBluetoothEvents *events) override { m_events = events; }
    void setLinkPublisher(ISppLinkPublisher *publisher) override { m_publisher = publisher; }
    // The publisher saw the device hang up.
    void linkEnded(const QString &address) override;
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

    // Used by the agent and profile objects.
    void handleAgentCall(const QDBusMessage &message);
    void handleProfileCall(const QDBusMessage &message);

private slots:
    void onInterfacesAdded(const QDBusMessage &message);
    void onPropertiesChanged(const QDBusMessage &message);

private:
    class Agent;
    class Profile;
    struct Link {
        int com = 0; // 0 while opening
        bool reported = false;
    };

    // A blocking call to the service, within kServiceWaitMs.
    QDBusMessage callService(const QDBusMessage &message);
    bool managedObjects(QMap<QDBusObjectPath, QMap<QString, QVariantMap>> *objects);
    QString adapterPath(bool *powered = nullptr);
    QString devicePath(const QString &address);
    BtError getProperty(const QString &path, const QString &iface, const QString &name, QVariant *value);
    bool ensureAgent();
    bool ensureProfile();
    bool ensureClientProfile(const QString &uuid);
    void handleClientCall(const QDBusMessage &message);
    void endClient(bool tellService);
    bool fromService(const QDBusMessage &message);
    void endLink(const QString &address);
    void noteSeen(const QString &path);
    void finishDiscovery();

    QDBusConnection m_bus;
    IScheduler &m_scheduler;
    qint64 m_quietUntilMs = -1; // the service left a call unanswered: calls fail at once until then
    IBluetoothEvents *m_events = nullptr;
    PairingAgent m_agent;
    std::unique_ptr<Agent> m_agentObject;
    bool m_agentRegistered = false;
    QString m_adapter;
    bool m_discovering = false;
    QStringList m_seen; // addresses seen in this discovery, in order
    std::unique_ptr<ITimer> m_discoveryTimer;
    QString m_pairing; // address being paired
    ISppLinkPublisher *m_publisher = nullptr;
    std::unique_ptr<Profile> m_profileObject;
    bool m_profileRegistered = false;
    QMap<QString, Link> m_links; // by address: opening or open
    // The one client link: its profile, device, socket and reader.
    std::unique_ptr<Profile> m_clientProfile;
    QString m_clientUuid; // registered for the client profile; empty: none yet
    QString m_client;     // address, connecting or connected
    int m_clientFd = -1;
    bool m_clientUp = false;
    std::unique_ptr<QSocketNotifier> m_clientReader;
};

} // namespace tl::platform
