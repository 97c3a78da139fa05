/*
 * Drives the BlueZ daemon over D-Bus for discovery, pairing, serial ports and a single client
 * link. Queries and short requests block in callService, while Pair and ConnectProfile go out
 * asynchronously, because BlueZ calls back into our agent or profile object before it answers
 * them. Those objects hand their calls to the backend, which checks the sender and matches the
 * device against the state that pair, openPort or connectClient stored before calling. Outcomes of
 * the asynchronous requests are reported through m_events, which may be null.
 */
#include "tl/platform/bluezbluetooth.h"

#include "tl/platform/scheduler.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QDBusVirtualObject>

#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tl::platform {

namespace {

const QString kService = QStringLiteral("org.bluez");
const QString kAdapterIface = QStringLiteral("org.bluez.Adapter1");
const QString kDeviceIface = QStringLiteral("org.bluez.Device1");
const QString kAgentIface = QStringLiteral("org.bluez.Agent1");
const QString kPropsIface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kObjectManagerIface = QStringLiteral("org.freedesktop.DBus.ObjectManager");
// The error name with which the agent and both profiles turn down a request, whether for a wrong
// sender, a wrong device or a socket that could not be taken over.
const QString kRejected = QStringLiteral("org.bluez.Error.Rejected");
// Pairing waits for the user of the remote device at worst; BlueZ itself
// gives up earlier.
constexpr int kPairTimeoutMs = 60000;

using InterfaceMap = QMap<QString, QVariantMap>;
using ManagedObjects = QMap<QDBusObjectPath, InterfaceMap>;

// QtDBus can unpack the nested maps of GetManagedObjects only after their types are registered.
// The static makes repeated calls cheap, so managedObjects can call this again without relying on
// the constructor.
void registerTypes()
{
    static const bool once = [] {
        qDBusRegisterMetaType<InterfaceMap>();
        qDBusRegisterMetaType<ManagedObjects>();
        return true;
    }();
    Q_UNUSED(once);
}

// "/org/bluez/hci0/dev_00_11_22_33_44_55" -> "(00:11:22:33:44:55)"
QString addressOfPath(const QString &path)
{
    // The search runs from the end, and the 5 skipped below is the length of "/dev_". A path
    // without that part, such as an adapter's "/org/bluez/hci0", gives an empty address, which
    // callers treat as no device.
    const int at = path.lastIndexOf(QLatin1String("/dev_"));
    if (at < 0)
        return {};
    return btAddressFromBare(path.mid(at + 5).replace(QLatin1Char('_'), QLatin1Char(':')));
}

} // namespace

// Folds D-Bus error names into the few results callers tell apart. A name not in the table,
// including the empty name of a reply that is no error, becomes Failed, so this must be called
// only once a request is known to have gone wrong.
BtError btErrorFromDBus(const QString &errorName)
{
    static const QHash<QString, BtError> table = {
        {QStringLiteral("org.bluez.Error.AuthenticationFailed"), BtError::AuthFailed},
        {QStringLiteral("org.bluez.Error.AuthenticationRejected"), BtError::AuthFailed},
        {QStringLiteral("org.bluez.Error.AuthenticationCanceled"), BtError::AuthFailed},
        {QStringLiteral("org.bluez.Error.AuthenticationTimeout"), BtError::Timeout},
        {QStringLiteral("org.bluez.Error.ConnectionAttemptFailed"), BtError::Failed},
        {QStringLiteral("org.bluez.Error.AlreadyExists"), BtError::AlreadyPaired},
        {QStringLiteral("org.bluez.Error.InProgress"), BtError::Busy},
        {QStringLiteral("org.bluez.Error.NotReady"), BtError::NoRadio},
        {QStringLiteral("org.bluez.Error.DoesNotExist"), BtError::NotFound},
        {QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"), BtError::NotFound},
        {QStringLiteral("org.freedesktop.DBus.Error.NoReply"), BtError::Timeout},
        {QStringLiteral("org.freedesktop.DBus.Error.Timeout"), BtError::Timeout},
        {QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown"), BtError::NoStack},
        {QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner"), BtError::NoStack},
    };
    return table.value(errorName, BtError::Failed);
}

// Our Agent1 on the bus; every request goes to the backend, which answers
// only for the device being paired.
class BluezBluetooth::Agent final : public QDBusVirtualObject
{
public:
    explicit Agent(BluezBluetooth &owner) : m_owner(owner) { }

    QString introspect(const QString &) const override
    {
        return QStringLiteral("<interface name=\"org.bluez.Agent1\"/>");
    }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &) override
    {
        // Returning false leaves the message to QtDBus as unhandled. This covers calls to standard
        // interfaces such as Properties on the same object path.
        if (message.interface() != kAgentIface)
            return false;
        m_owner.handleAgentCall(message);
        return true;
    }

private:
    BluezBluetooth &m_owner;
};

// Our Profile1: BlueZ hands the connected RFCOMM socket to NewConnection.
class BluezBluetooth::Profile final : public QDBusVirtualObject
{
public:
    explicit Profile(BluezBluetooth &owner) : m_owner(owner) { }

    QString introspect(const QString &) const override
    {
        return QStringLiteral("<interface name=\"org.bluez.Profile1\"/>");
    }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &) override
    {
        if (message.interface() != QLatin1String("org.bluez.Profile1"))
            return false;
        m_owner.handleProfileCall(message);
        return true;
    }

private:
    BluezBluetooth &m_owner;
};

BluezBluetooth::BluezBluetooth(QDBusConnection bus, IScheduler &scheduler, QObject *parent)
    : QObject(parent), m_bus(std::move(bus)), m_scheduler(scheduler)
{
    // Must come before the first reply or signal that carries an interface map is unpacked.
    registerTypes();
    m_discoveryTimer = m_scheduler.createTimer([this] { finishDiscovery(); });
    m_discoveryTimer->setSingleShot(true);
    // The empty path subscribes to the signal from every object of the service. New devices
    // announce themselves through InterfacesAdded, while devices BlueZ already knows only show up
    // through PropertiesChanged, so discovery needs both.
    m_bus.connect(kService, QString(), kObjectManagerIface, QStringLiteral("InterfacesAdded"), this,
                  SLOT(onInterfacesAdded(QDBusMessage)));
    m_bus.connect(kService, QString(), kPropsIface, QStringLiteral("PropertiesChanged"), this,
                  SLOT(onPropertiesChanged(QDBusMessage)));
}

BluezBluetooth::~BluezBluetooth()
{
    // The last words to the service are sent without waiting for its
    // answers: the program is ending (often on a close request), and the
    // service drops a discovery, an agent and a profile of ours by itself
    // when our connection goes.
    endClient(false);
    if (m_discovering)
        m_bus.call(QDBusMessage::createMethodCall(kService, m_adapter, kAdapterIface, QStringLiteral("StopDiscovery")),
                   QDBus::NoBlock);
    if (m_agentRegistered) {
        m_bus.call(QDBusMessage::createMethodCall(kService, QStringLiteral("/org/bluez"),
                                                  QStringLiteral("org.bluez.AgentManager1"),
                                                  QStringLiteral("UnregisterAgent"))
                       << QVariant::fromValue(QDBusObjectPath(QString::fromLatin1(kAgentPath))),
                   QDBus::NoBlock);
    }
    if (m_agentObject)
        m_bus.unregisterObject(QString::fromLatin1(kAgentPath));
    // A port number above 0 means the publisher holds this link, so it has to be withdrawn. No
    // portClosing event is raised here, unlike in endLink.
    for (auto it = m_links.cbegin(); it != m_links.cend(); ++it) {
        if (it->com > 0 && m_publisher)
            m_publisher->withdraw(it.key());
    }
    if (m_profileRegistered) {
        m_bus.call(QDBusMessage::createMethodCall(kService, QStringLiteral("/org/bluez"),
                                                  QStringLiteral("org.bluez.ProfileManager1"),
                                                  QStringLiteral("UnregisterProfile"))
                       << QVariant::fromValue(QDBusObjectPath(QString::fromLatin1(kProfilePath))),
                   QDBus::NoBlock);
    }
    if (m_profileObject)
        m_bus.unregisterObject(QString::fromLatin1(kProfilePath));
}

// Sends a blocking request, but stops a silent service from costing the full wait on every call.
// If a call times out at time T, calls before T + kServiceWaitMs get a made-up NoReply error at
// once, without touching the bus. Callers need no special case, since that error maps to Timeout
// like a real one.
QDBusMessage BluezBluetooth::callService(const QDBusMessage &message)
{
    static const QString noReply = QStringLiteral("org.freedesktop.DBus.Error.NoReply");
    if (m_quietUntilMs >= 0 && m_scheduler.nowMs() < m_quietUntilMs)
        return message.createErrorReply(noReply, QStringLiteral("the service did not answer a call just before"));
    const QDBusMessage reply = m_bus.call(message, QDBus::Block, kServiceWaitMs);
    const bool unanswered =
        reply.type() == QDBusMessage::ErrorMessage
        && (reply.errorName() == noReply || reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.Timeout"));
    // Any answer, even another kind of error, proves that the service is alive and lifts the quiet
    // period; -1 stands for none. The early return above skips this line, so refused calls do not
    // prolong the period.
    m_quietUntilMs = unanswered ? m_scheduler.nowMs() + kServiceWaitMs : -1;
    return reply;
}

// Fetches the whole object tree of the service in one call. On failure it returns false and leaves
// the output untouched, so an empty tree and a missing answer remain distinguishable here.
bool BluezBluetooth::managedObjects(ManagedObjects *objects)
{
    registerTypes();
    const QDBusReply<ManagedObjects> reply = callService(QDBusMessage::createMethodCall(
        kService, QStringLiteral("/"), kObjectManagerIface, QStringLiteral("GetManagedObjects")));
    if (!reply.isValid())
        return false;
    *objects = reply.value();
    return true;
}

// A received message carries the sender's unique bus name, so it is compared with the unique name
// that currently owns org.bluez. The owner is asked for each time because it changes when the
// daemon restarts. Without a bus interface nothing counts as coming from the service.
bool BluezBluetooth::fromService(const QDBusMessage &message)
{
    return m_bus.interface() && message.service() == m_bus.interface()->serviceOwner(kService).value();
}

// The two flags separate a name that is registered on the bus from a service that also answers. A
// hung daemon gives present true and apiLoaded false; with no bus connection the status keeps its
// defaults.
BtStackStatus BluezBluetooth::stackStatus()
{
    BtStackStatus status;
    if (!m_bus.isConnected() || !m_bus.interface())
        return status;
    status.present = m_bus.interface()->isServiceRegistered(kService).value();
    ManagedObjects objects;
    status.apiLoaded = status.present && managedObjects(&objects);
    return status;
}

QList<BtRadio> BluezBluetooth::radios()
{
    QList<BtRadio> list;
    ManagedObjects objects;
    if (!managedObjects(&objects))
        return list;
    // QMap keeps paths sorted, so hci0 comes first.
    for (auto it = objects.cbegin(); it != objects.cend(); ++it) {
        const auto adapter = it.value().constFind(kAdapterIface);
        if (adapter == it.value().cend())
            continue;
        // The radio's name is the last part of its path, so "/org/bluez/hci0" gives "hci0".
        list.append({btAddressFromBare(adapter->value(QStringLiteral("Address")).toString()),
                     it.key().path().section(QLatin1Char('/'), -1),
                     adapter->value(QStringLiteral("Powered")).toBool()});
    }
    return list;
}

// Picks the first adapter in path order, the same one that radios lists first. The powered output
// is written only when an adapter is found, so callers must initialise it. An empty result can
// mean either no adapter or no answer.
QString BluezBluetooth::adapterPath(bool *powered)
{
    ManagedObjects objects;
    if (!managedObjects(&objects))
        return {};
    for (auto it = objects.cbegin(); it != objects.cend(); ++it) {
        const auto adapter = it.value().constFind(kAdapterIface);
        if (adapter != it.value().cend()) {
            if (powered)
                *powered = adapter->value(QStringLiteral("Powered")).toBool();
            return it.key().path();
        }
    }
    return {};
}

// Builds the object path from the address without asking whether the device exists; an unknown
// device shows only in the error of the call that uses the path. With adapter "/org/bluez/hci0",
// the address "(00:1a:7D:da:71:0F)" becomes "/org/bluez/hci0/dev_00_1A_7D_DA_71_0F". It is empty
// for a malformed address or when no adapter can be found.
QString BluezBluetooth::devicePath(const QString &address)
{
    const QString bare = btBareAddress(address);
    if (bare.isEmpty())
        return {};
    // The adapter is looked up once and then remembered, so most calls avoid fetching the object
    // tree. startDiscovery replaces the remembered path with a fresh one.
    if (m_adapter.isEmpty())
        m_adapter = adapterPath();
    if (m_adapter.isEmpty())
        return {};
    return m_adapter + QStringLiteral("/dev_") + QString(bare).replace(QLatin1Char(':'), QLatin1Char('_'));
}

BtError BluezBluetooth::startDiscovery(int durationMs)
{
    if (m_discovering)
        return BtError::Busy;
    bool powered = false;
    const QString adapter = adapterPath(&powered);
    // adapterPath cannot say why it found nothing, so the stack is asked once more. If it answers,
    // there is simply no adapter. If the first call timed out, the quiet period in callService
    // makes this second question return at once.
    if (adapter.isEmpty())
        return stackStatus().apiLoaded ? BtError::NoRadio : BtError::NoStack;
    if (!powered)
        return BtError::NoRadio;
    m_adapter = adapter;

    // Classic devices only: the oximeters speak the Serial Port profile.
    QVariantMap filter{{QStringLiteral("Transport"), QStringLiteral("bredr")}};
    QDBusMessage reply = callService(
        QDBusMessage::createMethodCall(kService, adapter, kAdapterIface, QStringLiteral("SetDiscoveryFilter"))
        << filter);
    if (reply.type() == QDBusMessage::ErrorMessage)
        return btErrorFromDBus(reply.errorName());
    reply =
        callService(QDBusMessage::createMethodCall(kService, adapter, kAdapterIface, QStringLiteral("StartDiscovery")));
    if (reply.type() == QDBusMessage::ErrorMessage)
        return btErrorFromDBus(reply.errorName());

    // State changes only after StartDiscovery has succeeded, so the early returns above have
    // nothing to undo. The flag must be set before control returns to the event loop, since
    // noteSeen ignores signals while it is false.
    m_discovering = true;
    m_seen.clear();
    m_discoveryTimer->start(durationMs);
    if (m_events)
        m_events->discoveryStarted();
    return BtError::None;
}

// Abandons a running discovery: the addresses found so far are dropped and discoveryComplete is
// not raised. The timer is stopped first so that finishDiscovery does not run for a cancelled
// search. Local state is reset whatever the service answers.
void BluezBluetooth::stopDiscovery()
{
    if (!m_discovering)
        return;
    m_discoveryTimer->stop();
    callService(QDBusMessage::createMethodCall(kService, m_adapter, kAdapterIface, QStringLiteral("StopDiscovery")));
    m_discovering = false;
    m_seen.clear();
}

// Collects each address once, in the order of first sight. The slash added to the adapter path
// matters: with adapter "/org/bluez/hci1", a device under "/org/bluez/hci10" would otherwise pass
// the prefix test.
void BluezBluetooth::noteSeen(const QString &path)
{
    if (!m_discovering || !path.startsWith(m_adapter + QLatin1Char('/')))
        return;
    const QString address = addressOfPath(path);
    if (!address.isEmpty() && !m_seen.contains(address))
        m_seen.append(address);
}

// The arguments are the new object's path and a map from its interfaces to their properties. Only
// objects that carry Device1 count, as BlueZ announces other kinds of objects through the same
// signal.
void BluezBluetooth::onInterfacesAdded(const QDBusMessage &message)
{
    if (message.arguments().size() < 2)
        return;
    const QString path = message.arguments().at(0).value<QDBusObjectPath>().path();
    InterfaceMap interfaces;
    message.arguments().at(1).value<QDBusArgument>() >> interfaces;
    if (interfaces.contains(kDeviceIface))
        noteSeen(path);
}

void BluezBluetooth::onPropertiesChanged(const QDBusMessage &message)
{
    // A remembered device shows that it is in range by a fresh signal strength.
    if (message.arguments().size() < 2 || message.arguments().at(0).toString() != kDeviceIface)
        return;
    QVariantMap changed;
    message.arguments().at(1).value<QDBusArgument>() >> changed;
    if (changed.contains(QStringLiteral("RSSI")))
        noteSeen(message.path());
}

// Runs when the discovery timer expires, and is the only place that reports the result. The flag
// and the list are cleared before the event, so a handler can start the next discovery at once
// without getting Busy or mixing the two results.
void BluezBluetooth::finishDiscovery()
{
    callService(QDBusMessage::createMethodCall(kService, m_adapter, kAdapterIface, QStringLiteral("StopDiscovery")));
    m_discovering = false;
    const QStringList seen = std::exchange(m_seen, {});
    if (m_events)
        m_events->discoveryComplete(BtError::None, seen);
}

// Reads one property through the standard Properties interface. The value is written only on
// success. An empty path, as devicePath returns for a bad address or a missing adapter, gives
// NotFound without a bus call.
BtError BluezBluetooth::getProperty(const QString &path, const QString &iface, const QString &name, QVariant *value)
{
    if (path.isEmpty())
        return BtError::NotFound;
    const QDBusMessage reply = callService(
        QDBusMessage::createMethodCall(kService, path, kPropsIface, QStringLiteral("Get")) << iface << name);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        // A device without the property (a name never received) is a
        // failed query, not an unknown device.
        if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.InvalidArgs"))
            return BtError::Failed;
        return btErrorFromDBus(reply.errorName());
    }
    *value = reply.arguments().at(0).value<QDBusVariant>().variant();
    return BtError::None;
}

BtError BluezBluetooth::deviceName(const QString &address, QString *name)
{
    // Cleared up front so that a failed query leaves an empty name and not an old one.
    name->clear();
    QVariant value;
    const BtError error = getProperty(devicePath(address), kDeviceIface, QStringLiteral("Name"), &value);
    if (error == BtError::None)
        *name = value.toString();
    return error;
}

BtError BluezBluetooth::devicePaired(const QString &address, bool *paired)
{
    *paired = false;
    QVariant value;
    const BtError error = getProperty(devicePath(address), kDeviceIface, QStringLiteral("Paired"), &value);
    if (error == BtError::None)
        *paired = value.toBool();
    return error;
}

// Sets up the agent on first use. The object has to be on the bus before RegisterAgent, so that
// BlueZ finds something to call. If only the registration fails, the object is kept and the next
// call repeats just that step.
bool BluezBluetooth::ensureAgent()
{
    if (m_agentRegistered)
        return true;
    if (!m_agentObject) {
        m_agentObject = std::make_unique<Agent>(*this);
        if (!m_bus.registerVirtualObject(QString::fromLatin1(kAgentPath), m_agentObject.get())) {
            m_agentObject.reset();
            return false;
        }
    }
    const QDBusMessage reply = callService(
        QDBusMessage::createMethodCall(kService, QStringLiteral("/org/bluez"),
                                       QStringLiteral("org.bluez.AgentManager1"), QStringLiteral("RegisterAgent"))
        << QVariant::fromValue(QDBusObjectPath(QString::fromLatin1(kAgentPath))) << QStringLiteral("KeyboardDisplay"));
    m_agentRegistered = reply.type() == QDBusMessage::ReplyMessage;
    return m_agentRegistered;
}

// Starts pairing with one device at a time. A result of None only means that the request was sent;
// the outcome comes later through pairingFinished. A second call before then gets Busy, since
// m_agent holds the address and PIN of a single pairing.
BtError BluezBluetooth::pair(const QString &address, const QString &pin)
{
    if (!m_pairing.isEmpty())
        return BtError::Busy;
    const QString path = devicePath(address);
    if (path.isEmpty())
        return BtError::NotFound;
    if (!ensureAgent())
        return BtError::Failed;
    const QString ours = btAddressFromBare(address);
    m_pairing = ours;
    // The agent must know the device and PIN before Pair goes out, because BlueZ asks for them
    // while that call is still open. A blocking call would keep the event loop from delivering
    // those questions, and pairing would stall.
    m_agent.begin(ours, pin);
    const QDBusPendingCall call = m_bus.asyncCall(
        QDBusMessage::createMethodCall(kService, path, kDeviceIface, QStringLiteral("Pair")), kPairTimeoutMs);
    auto *watcher = new QDBusPendingCallWatcher(call, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, ours](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const BtError error = w->isError() ? btErrorFromDBus(w->error().name()) : BtError::None;
        // The agent stops answering and the pairing slot is freed before the event, so a handler
        // can begin another pairing straight away.
        m_agent.end();
        m_pairing.clear();
        if (m_events)
            m_events->pairingFinished(ours, error);
    });
    return BtError::None;
}

// Answers BlueZ's questions during a pairing. The device path is the first argument of each
// request that is checked here, and m_agent decides by its address. A missing or unreadable path
// gives an empty address, which the agent refuses.
void BluezBluetooth::handleAgentCall(const QDBusMessage &message)
{
    // Only the Bluetooth service itself may ask us for a PIN.
    if (!fromService(message)) {
        m_bus.send(message.createErrorReply(kRejected, QString()));
        return;
    }
    const QString member = message.member();
    const auto args = message.arguments();
    const QString device = args.isEmpty() ? QString() : addressOfPath(args.at(0).value<QDBusObjectPath>().path());
    QDBusMessage reply;
    if (member == QLatin1String("RequestPinCode")) {
        const auto pin = m_agent.pinFor(device);
        reply = pin ? message.createReply(*pin) : message.createErrorReply(kRejected, QString());
    } else if (member == QLatin1String("RequestPasskey")) {
        const auto passkey = m_agent.passkeyFor(device);
        // The passkey has to travel as an unsigned 32-bit number, while a PIN code is sent as
        // text. The PIN "0042" therefore goes out unchanged as a PIN code, but as 42 when a
        // passkey is asked for.
        reply = passkey ? message.createReply(QVariant::fromValue(*passkey))
                        : message.createErrorReply(kRejected, QString());
    } else if (member == QLatin1String("RequestConfirmation") || member == QLatin1String("RequestAuthorization")
               || member == QLatin1String("AuthorizeService") || member == QLatin1String("DisplayPinCode")
               || member == QLatin1String("DisplayPasskey")) {
        // These calls carry no secret back; an empty reply is consent. Confirmation and
        // authorisation are thus granted without asking the user, but only for the device being
        // paired.
        reply = m_agent.accepts(device) ? message.createReply() : message.createErrorReply(kRejected, QString());
    } else {
        reply = message.createReply(); // Release, Cancel
    }
    m_bus.send(reply);
}

BtError BluezBluetooth::unpair(const QString &address)
{
    // Checked separately because devicePath returns the same empty string for a bad address and
    // for a missing adapter, and these lead to different results here.
    if (btBareAddress(address).isEmpty())
        return BtError::NotFound;
    if (m_adapter.isEmpty()) {
        m_adapter = adapterPath();
        if (m_adapter.isEmpty())
            return BtError::Timeout; // no answer, or no adapter: nothing was removed
    }
    const QString path = devicePath(address);
    if (path.isEmpty())
        return BtError::NotFound;
    // Removal is a method of the adapter that takes the device path, not a method of the device.
    const QDBusMessage reply =
        callService(QDBusMessage::createMethodCall(kService, m_adapter, kAdapterIface, QStringLiteral("RemoveDevice"))
                    << QVariant::fromValue(QDBusObjectPath(path)));
    return reply.type() == QDBusMessage::ErrorMessage ? btErrorFromDBus(reply.errorName()) : BtError::None;
}

// Registers the serial port profile on first use, with the same order and the same retry as
// ensureAgent. With AutoConnect off, connections are made only when openPort asks for them.
bool BluezBluetooth::ensureProfile()
{
    if (m_profileRegistered)
        return true;
    if (!m_profileObject) {
        m_profileObject = std::make_unique<Profile>(*this);
        if (!m_bus.registerVirtualObject(QString::fromLatin1(kProfilePath), m_profileObject.get())) {
            m_profileObject.reset();
            return false;
        }
    }
    const QVariantMap options{{QStringLiteral("Role"), QStringLiteral("client")},
                              {QStringLiteral("Name"), QStringLiteral("Tessaloom serial link")},
                              {QStringLiteral("AutoConnect"), false}};
    const QDBusMessage reply = callService(QDBusMessage::createMethodCall(kService, QStringLiteral("/org/bluez"),
                                                                          QStringLiteral("org.bluez.ProfileManager1"),
                                                                          QStringLiteral("RegisterProfile"))
                                           << QVariant::fromValue(QDBusObjectPath(QString::fromLatin1(kProfilePath)))
                                           << QString::fromLatin1(kSerialPortUuid) << options);
    m_profileRegistered = reply.type() == QDBusMessage::ReplyMessage;
    return m_profileRegistered;
}

// Opens a serial link in two steps that meet in m_links. BlueZ first delivers the socket to
// handleProfileCall, which publishes it and stores the port number; then the answer to
// ConnectProfile arrives below and portOpened is raised. None means only that the attempt has
// started.
BtError BluezBluetooth::openPort(const QString &address)
{
    const QString path = devicePath(address);
    if (path.isEmpty())
        return BtError::NotFound;
    const QString ours = btAddressFromBare(address);
    if (m_links.contains(ours))
        return BtError::Busy;
    if (!m_publisher || !ensureProfile())
        return BtError::Failed;
    // The entry must exist before the call goes out, since NewConnection is refused for a device
    // without one. It also makes a second openPort for the same address return Busy.
    m_links.insert(ours, {});
    const QDBusPendingCall call =
        m_bus.asyncCall(QDBusMessage::createMethodCall(kService, path, kDeviceIface, QStringLiteral("ConnectProfile"))
                            << QString::fromLatin1(kSerialPortUuid),
                        kPairTimeoutMs);
    auto *watcher = new QDBusPendingCallWatcher(call, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, ours](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        auto it = m_links.find(ours);
        if (it == m_links.end() || it->reported)
            return; // closed meanwhile
        BtError error = w->isError() ? btErrorFromDBus(w->error().name()) : BtError::None;
        if (error == BtError::None && it->com <= 0)
            error = BtError::Failed; // connected, but no socket reached us
        // A failed attempt reports port 0, even if a port had already been published. That port is
        // withdrawn and the entry removed, so the address can be opened again.
        const int com = error == BtError::None ? it->com : 0;
        if (error == BtError::None) {
            // From here on endLink owes the listener a portClosing event. Links closed before this
            // point end without one.
            it->reported = true;
        } else {
            if (it->com > 0 && m_publisher)
                m_publisher->withdraw(ours);
            m_links.erase(it);
        }
        if (m_events)
            m_events->portOpened(ours, com, error);
    });
    return BtError::None;
}

// Receives the calls for both profiles. Those on the client path are passed on before the sender
// check, because handleClientCall makes its own.
void BluezBluetooth::handleProfileCall(const QDBusMessage &message)
{
    if (message.path() == QLatin1String(kClientPath)) {
        handleClientCall(message);
        return;
    }
    const QString member = message.member();
    const auto args = message.arguments();
    const QString device = args.isEmpty() ? QString() : addressOfPath(args.at(0).value<QDBusObjectPath>().path());
    if (!fromService(message)) {
        m_bus.send(message.createErrorReply(kRejected, QString()));
        return;
    }
    if (member == QLatin1String("NewConnection")) {
        auto it = m_links.find(device);
        const int fd = args.size() > 1 ? args.at(1).value<QDBusUnixFileDescriptor>().fileDescriptor() : -1;
        // Only a link we are opening; the descriptor in the message closes
        // with it, so the publisher gets its own copy.
        if (it == m_links.end() || it->com > 0 || fd < 0 || !m_publisher) {
            m_bus.send(message.createErrorReply(kRejected, QString()));
            return;
        }
        // Duplicates to the lowest free descriptor and marks it close-on-exec, so child programs
        // do not inherit the link and keep it open. If this fails, the port number stays 0 and the
        // connection is refused without calling the publisher.
        const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        const int com = copy < 0 ? 0 : m_publisher->publish(device, copy);
        if (com <= 0) {
            // The entry stays in m_links with no port. The answer to ConnectProfile then finds
            // that and removes it.
            m_bus.send(message.createErrorReply(kRejected, QString()));
            return;
        }
        it->com = com;
        m_bus.send(message.createReply());
    } else if (member == QLatin1String("RequestDisconnection")) {
        // Answered before the link is taken down, so BlueZ does not wait while the event handler
        // and the publisher do their work.
        m_bus.send(message.createReply());
        endLink(device);
    } else {
        m_bus.send(message.createReply()); // Release
    }
}

// Takes down one link locally without telling BlueZ. The listener hears portClosing while the port
// is still published, and only then is it withdrawn. An unknown address does nothing, so the ways
// a link can end may overlap.
void BluezBluetooth::endLink(const QString &address)
{
    auto it = m_links.find(address);
    if (it == m_links.end())
        return;
    // Copied, and removed by key at the end, because the event handler may change m_links and
    // leave the iterator invalid.
    const Link link = *it;
    if (link.reported && m_events)
        m_events->portClosing(address, link.com);
    if (link.com > 0 && m_publisher)
        m_publisher->withdraw(address);
    m_links.remove(address);
}

void BluezBluetooth::linkEnded(const QString &address) { endLink(btAddressFromBare(address)); }

void BluezBluetooth::closePort(const QString &address)
{
    const QString ours = btAddressFromBare(address);
    if (!m_links.contains(ours))
        return;
    // Local teardown comes first, so the port is gone even if BlueZ never answers. If the link was
    // still opening, the later answer to ConnectProfile finds no entry and raises no event. The
    // reply to DisconnectProfile is not waited for.
    endLink(ours);
    const QString path = devicePath(ours);
    if (!path.isEmpty()) {
        m_bus.asyncCall(
            QDBusMessage::createMethodCall(kService, path, kDeviceIface, QStringLiteral("DisconnectProfile"))
            << QString::fromLatin1(kSerialPortUuid));
    }
}

// ---- the client link ----------------------------------------------------------------

bool BluezBluetooth::ensureClientProfile(const QString &uuid)
{
    if (!m_clientUuid.isEmpty())
        return m_clientUuid == uuid; // one service per run
    if (!m_clientProfile) {
        m_clientProfile = std::make_unique<Profile>(*this);
        if (!m_bus.registerVirtualObject(QString::fromLatin1(kClientPath), m_clientProfile.get())) {
            m_clientProfile.reset();
            return false;
        }
    }
    const QVariantMap options{{QStringLiteral("Role"), QStringLiteral("client")},
                              {QStringLiteral("Name"), QStringLiteral("Tessaloom client")},
                              {QStringLiteral("RequireAuthentication"), true},
                              {QStringLiteral("AutoConnect"), false}};
    const QDBusMessage reply = callService(
        QDBusMessage::createMethodCall(kService, QStringLiteral("/org/bluez"),
                                       QStringLiteral("org.bluez.ProfileManager1"), QStringLiteral("RegisterProfile"))
        << QVariant::fromValue(QDBusObjectPath(QString::fromLatin1(kClientPath))) << uuid << options);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return false;
    m_clientUuid = uuid;
    return true;
}

// Starts the single client link. A non-empty m_client marks the slot as taken, m_clientFd of 0 or
// more means the socket has arrived, and m_clientUp means the success is about to be or has been
// reported. The result comes through clientConnected.
BtError BluezBluetooth::connectClient(const QString &address, const QString &serviceUuid, int timeoutMs)
{
    const QString path = devicePath(address);
    if (path.isEmpty())
        return BtError::NotFound;
    if (!m_client.isEmpty())
        return BtError::Busy;
    // Lower case makes the comparison with the stored UUID independent of how the caller spells
    // it.
    if (!ensureClientProfile(serviceUuid.toLower()))
        return BtError::Failed;
    const QString ours = btAddressFromBare(address);
    // Has to be set before the call, because handleClientCall accepts a socket only for this
    // address.
    m_client = ours;
    const QDBusPendingCall call = m_bus.asyncCall(
        QDBusMessage::createMethodCall(kService, path, kDeviceIface, QStringLiteral("ConnectProfile")) << m_clientUuid,
        timeoutMs);
    auto *watcher = new QDBusPendingCallWatcher(call, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, ours](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        if (m_client != ours || m_clientUp)
            return; // disconnected meanwhile
        BtError error = w->isError() ? btErrorFromDBus(w->error().name()) : BtError::None;
        if (error == BtError::None && m_clientFd < 0)
            error = BtError::Failed; // connected, but no socket reached us
        // The attempt has already failed on the service's side, so only local state is cleared.
        // This happens before the event, so a handler can try again without getting Busy.
        if (error != BtError::None)
            endClient(false);
        else
            m_clientUp = true;
        if (m_events)
            m_events->clientConnected(ours, error);
    });
    return BtError::None;
}

void BluezBluetooth::handleClientCall(const QDBusMessage &message)
{
    const auto args = message.arguments();
    const QString device = args.isEmpty() ? QString() : addressOfPath(args.at(0).value<QDBusObjectPath>().path());
    if (!fromService(message)) {
        m_bus.send(message.createErrorReply(kRejected, QString()));
        return;
    }
    if (message.member() == QLatin1String("NewConnection")) {
        const int fd = args.size() > 1 ? args.at(1).value<QDBusUnixFileDescriptor>().fileDescriptor() : -1;
        // Only one socket is taken, so a second NewConnection or one for another device is refused
        // and the current link stays as it is.
        if (device != m_client || m_clientFd >= 0 || fd < 0) {
            m_bus.send(message.createErrorReply(kRejected, QString()));
            return;
        }
        // The descriptor in the message closes with it, so the link keeps a copy of its own, which
        // endClient closes.
        m_clientFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (m_clientFd < 0) {
            m_bus.send(message.createErrorReply(kRejected, QString()));
            return;
        }
        m_clientReader = std::make_unique<QSocketNotifier>(m_clientFd, QSocketNotifier::Read);
        connect(m_clientReader.get(), &QSocketNotifier::activated, this, [this] {
            char buffer[4096];
            // The bytes are read to empty the socket and then dropped; listeners learn only how
            // many came. One round takes at most 4096, and the notifier fires again while data
            // remains, so 10000 waiting bytes are reported in several parts. MSG_DONTWAIT keeps a
            // false wake-up from blocking the event loop.
            const ssize_t n = ::recv(m_clientFd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0) {
                if (m_events)
                    m_events->clientReceived(m_client, int(n));
            } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                // Zero bytes mean the remote side closed the link, and errors other than EAGAIN
                // and EINTR end it too. Address and state are copied because endClient clears both
                // before the event needs them.
                const QString address = m_client;
                const bool up = m_clientUp;
                endClient(false);
                if (up && m_events)
                    m_events->clientDisconnected(address);
            }
        });
        m_bus.send(message.createReply());
    } else if (message.member() == QLatin1String("RequestDisconnection")) {
        m_bus.send(message.createReply());
        const QString address = m_client;
        const bool up = m_clientUp;
        // BlueZ is already ending the link, so there is no DisconnectProfile call back to it.
        endClient(false);
        if (up && m_events)
            m_events->clientDisconnected(address);
    } else {
        m_bus.send(message.createReply()); // Release
    }
}

// Resets the client link from any stage, and does no harm when none exists. It raises no event;
// callers do that from values saved beforehand. tellService is true only when the end is our own
// wish.
void BluezBluetooth::endClient(bool tellService)
{
    if (tellService && !m_client.isEmpty()) {
        // Needs m_client, so it has to run before the fields are cleared below.
        const QString path = devicePath(m_client);
        if (!path.isEmpty()) {
            m_bus.asyncCall(
                QDBusMessage::createMethodCall(kService, path, kDeviceIface, QStringLiteral("DisconnectProfile"))
                << m_clientUuid);
        }
    }
    // The notifier goes before its descriptor is closed, since it must not watch a number that the
    // system may hand out again for another file.
    m_clientReader.reset();
    if (m_clientFd >= 0)
        ::close(m_clientFd);
    m_clientFd = -1;
    m_client.clear();
    m_clientUp = false;
}

// Ends the link at our own request. The event is raised only if the connection had been reported
// as up. During an attempt it stays silent, and the pending answer is ignored because m_client no
// longer matches.
void BluezBluetooth::disconnectClient()
{
    const QString address = m_client;
    const bool up = m_clientUp;
    endClient(true);
    if (up && m_events)
        m_events->clientDisconnected(address);
}

} // namespace tl::platform

#include "moc_bluezbluetooth.cpp"
