#pragma once

#include "tl/platform/bluetooth.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QSet>

namespace tl::platform {

class ITimer;

// Maps a BlueZ error name ("org.bluez.Error.AuthenticationFailed") onto ours.
BtError btErrorFromDBus(const QString &errorName);

// The system's Bluetooth service (BlueZ) over D-Bus: discovery on the first
// adapter with a BR/EDR filter, Device1 Name and Paired, Pair answered by our
// own agent (scoped to the device being paired) and RemoveDevice. Serial
// links are not offered yet: openPort answers Failed.
class BluezBluetooth final : public QObject, public IBluetooth
{
    Q_OBJECT
public:
    // The agent's object path on the bus.
    static constexpr char kAgentPath[] = "/org/tessaloom/agent";

    BluezBluetooth(QDBusConnection bus, IScheduler &scheduler, QObject *parent = nullptr);
    ~BluezBluetooth() override;

    void setEvents(IBluetoothEvents *events) override { m_events = events; }
    BtStackStatus stackStatus() override;
    QList<BtRadio> radios() override;
    BtError startDiscovery(int durationMs) override;
    BtError deviceName(const QString &address, QString *name) override;
    BtError devicePaired(const QString &address, bool *paired) override;
    BtError pair(const QString &address, const QString &pin) override;
    BtError unpair(const QString &address) override;
    BtError openPort(const QString &address) override;
    void closePort(const QString &address) override;

    // Used by the agent object.
    void handleAgentCall(const QDBusMessage &message);

private slots:
    void onInterfacesAdded(const QDBusMessage &message);
    void onPropertiesChanged(const QDBusMessage &message);

private:
    class Agent;

    QString adapterPath(bool *powered = nullptr);
    QString devicePath(const QString &address);
    BtError getProperty(const QString &path, const QString &iface, const QString &name, QVariant *value);
    bool ensureAgent();
    void noteSeen(const QString &path);
    void finishDiscovery();

    QDBusConnection m_bus;
    IScheduler &m_scheduler;
    IBluetoothEvents *m_events = nullptr;
    PairingAgent m_agent;
    std::unique_ptr<Agent> m_agentObject;
    bool m_agentRegistered = false;
    QString m_adapter;
    bool m_discovering = false;
    QStringList m_seen; // addresses seen in this discovery, in order
    std::unique_ptr<ITimer> m_discoveryTimer;
    QString m_pairing; // address being paired
};

} // namespace tl::platform
