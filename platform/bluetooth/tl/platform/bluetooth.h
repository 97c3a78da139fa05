#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace tl::platform {

class IScheduler;
class ISppLinkPublisher;

// Result of a Bluetooth call; 0 is success, as the workers log it.
enum class BtError {
    None = 0,
    NoStack = 1,    // no Bluetooth service on this machine
    NoRadio = 2,    // no radio, or the radio is switched off
    NotFound = 3,   // the address is not a device of this run
    Failed = 4,     // the call failed (a name query without a name, a refused open)
    AuthFailed = 5, // pairing refused: wrong or missing PIN
    AlreadyPaired = 6,
    Busy = 7, // another pairing or discovery is under way
    Timeout = 8,
};

int btErrorCode(BtError error);

// Device addresses travel as "(XX:XX:XX:XX:XX:XX)", upper-case hex, the way
// the workers write them into their files.
QString btAddressFromBare(const QString &bare); // "aa:bb:.." -> "(AA:BB:..)"
// The bare "AA:BB:CC:DD:EE:FF" of a well-formed address (with or without the
// parentheses); empty when malformed.
QString btBareAddress(const QString &address);

struct BtStackStatus {
    bool present = false;   // a Bluetooth service answers at all
    bool apiLoaded = false; // and offers what we use
};

struct BtRadio {
    QString address;
    QString name;
    bool powered = false;
};

// Answers the stack's PIN and passkey requests while one pairing runs, and
// only for the device being paired: a request naming any other address (a
// nearby device trying to pair with us) is refused.
class PairingAgent
{
public:
    void begin(const QString &address, const QString &pin);
    void end();
    bool isActive() const { return !m_address.isEmpty(); }
    QString device() const { return m_address; }

    // The PIN for a legacy pairing; nothing (refusal) for any other device
    // or when we have no PIN.
    std::optional<QString> pinFor(const QString &address) const;
    // A numeric passkey for secure simple pairing: the PIN as a number of up
    // to six digits; nothing for another device or a PIN that is no number.
    std::optional<quint32> passkeyFor(const QString &address) const;
    // Confirmation and authorisation requests: only the paired device.
    bool accepts(const QString &address) const;

private:
    QString m_address;
    QString m_pin;
};

// Events of a Bluetooth backend, always delivered on the thread that owns it.
class IBluetoothEvents
{
public:
    virtual ~IBluetoothEvents() = default;
    virtual void discoveryStarted() { }
    // Addresses of devices seen in this discovery, in the order first seen;
    // empty on error.
    virtual void discoveryComplete(BtError error, const QStringList &addresses) = 0;
    virtual void pairingFinished(const QString &address, BtError error) = 0;
    // The outcome of openPort: the COM number of the serial port and an error.
    virtual void portOpened(const QString &address, int comNumber, BtError error) = 0;
    // The port is going away (closePort, unpairing, or the device dropped the
    // link); called before it is gone.
    virtual void portClosing(const QString &address, int comNumber) = 0;
    // The client link of connectClient: its outcome, each piece of data it
    // received (counted only) and its end.
    virtual void clientConnected(const QString & /*address*/, BtError /*error*/) { }
    virtual void clientReceived(const QString & /*address*/, int /*bytes*/) { }
    virtual void clientDisconnected(const QString & /*address*/) { }
};

// The Bluetooth services the workers use. Calls and events belong to the
// owner's thread; long operations answer through IBluetoothEvents.
class IBluetooth
{
public:
    virtual ~IBluetooth() = default;
    virtual void setEvents(IBluetoothEvents *events) = 0;

    virtual BtStackStatus stackStatus() = 0;
    virtual QList<BtRadio> radios() = 0;

    // Discovers on the first radio for about durationMs; None when started
    // (discoveryStarted now, discoveryComplete later).
    virtual BtError startDiscovery(int durationMs) = 0;
    // Ends a running discovery without a discoveryComplete; the service
    // refuses a new discovery while the old one runs.
    virtual void stopDiscovery() = 0;
    virtual BtError deviceName(const QString &address, QString *name) = 0;
    virtual BtError devicePaired(const QString &address, bool *paired) = 0;

    // Pairs with the PIN; the agent answers only this device while it runs.
    // None when started (pairingFinished follows).
    virtual BtError pair(const QString &address, const QString &pin) = 0;
    virtual BtError unpair(const QString &address) = 0;

    // Opens a serial link over the Serial Port profile; None when started
    // (portOpened follows).
    virtual BtError openPort(const QString &address) = 0;
    virtual void closePort(const QString &address) = 0;

    // One client link to a service of the device (a 128-bit UUID text),
    // authenticated, through the same profile route as the serial links;
    // None when started (clientConnected follows). Its data is not kept.
    virtual BtError connectClient(const QString &address, const QString &serviceUuid, int timeoutMs) = 0;
    virtual void disconnectClient() = 0;

    // Connected serial links go to the publisher, whose COM number
    // portOpened reports. The scripted backend without one reports its
    // scenario's numbers and carries no bytes.
    virtual void setLinkPublisher(ISppLinkPublisher *publisher) = 0;
    // The publisher saw the device hang up: the port goes (portClosing).
    virtual void linkEnded(const QString &address) = 0;
};

// Turns a connected serial link (a socket the system's backend is handed)
// into a port the main program opens by its COM number. The worker owns it.
class ISppLinkPublisher
{
public:
    virtual ~ISppLinkPublisher() = default;
    // Takes the socket (closing it on failure); the COM number, or 0 when the
    // link could not be published.
    virtual int publish(const QString &address, int socket) = 0;
    // The link is over; the port goes away.
    virtual void withdraw(const QString &address) = 0;
};

// The environment variable naming a scenario file for the scripted backend.
inline constexpr char kBluetoothScenarioEnv[] = "TL_BLUETOOTH_SCENARIO";

// The scripted backend when kBluetoothScenarioEnv names a file, otherwise the
// system's. Timers of the scripted backend run on the scheduler.
std::unique_ptr<IBluetooth> createBluetooth(IScheduler &scheduler);

} // namespace tl::platform
