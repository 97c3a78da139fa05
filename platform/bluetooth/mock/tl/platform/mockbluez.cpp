/*
 * Plays the BlueZ service over D-Bus: MockBluez owns a thread, and a MockBluezObject created on it
 * receives each message in handleMessage(), which either holds it or passes it to serve(). Pairing
 * with a PIN and connecting a profile call back into the client's agent or profile object, and the
 * original call is answered only when that call finishes. The test thread reads the call log,
 * device flags and link descriptors directly, so these are written under m_mutex. Actions that
 * send messages are instead handed to the service thread through m_context.
 */
#include "tl/platform/mockbluez.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDBusUnixFileDescriptor>
#include <QMutexLocker>

#include <sys/socket.h>
#include <unistd.h>

#include <utility>

namespace tl::platform {

namespace {

using InterfaceMap = QMap<QString, QVariantMap>;
using ManagedObjects = QMap<QDBusObjectPath, InterfaceMap>;

const QString kAdapter = QStringLiteral("/org/bluez/hci0");
const QString kDeviceIface = QStringLiteral("org.bluez.Device1");
const QString kAdapterIface = QStringLiteral("org.bluez.Adapter1");

// Maps "00:11:22:33:44:55" to "/org/bluez/hci0/dev_00_11_22_33_44_55". Paths are compared as plain
// text, so the letter case of a scripted address must match what the client uses.
QString pathOf(const QString &bare) { return kAdapter + QStringLiteral("/dev_") + QString(bare).replace(':', '_'); }

} // namespace

PrivateBus::PrivateBus()
{
    m_daemon.setProgram(QStringLiteral("dbus-daemon"));
    // With --nofork the daemon stays the direct child of m_daemon, so the destructor's terminate()
    // reaches it. Its address is printed to descriptor 1, standard output, where the constructor
    // reads it.
    m_daemon.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                           QStringLiteral("--address=unix:path=") + m_dir.filePath(QStringLiteral("bus"))});
    m_daemon.start();
    if (!m_daemon.waitForStarted(10000))
        return;
    // Waits for a whole line, since output may arrive in pieces. The loop also ends when a wait
    // times out or the daemon exits; readLine() then has no address to give and m_address stays
    // empty.
    while (!m_daemon.canReadLine() && m_daemon.waitForReadyRead(10000)) { }
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
}

PrivateBus::~PrivateBus()
{
    // The daemon gets 5 s to end by itself before it is killed. m_dir is declared before m_daemon
    // and so is removed after it, once the socket is no longer in use.
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(5000)) {
            m_daemon.kill();
            m_daemon.waitForFinished(5000);
        }
    }
}

class MockBluezObject final : public QDBusVirtualObject
{
public:
    // The connection name is shared by the whole process, so only one such object may exist at a
    // time. The map types must be registered before managedObjects() or an InterfacesAdded signal
    // can be marshalled.
    MockBluezObject(const QString &busAddress, QList<MockBtDevice> devices, bool powered)
        : m_bus(QDBusConnection::connectToBus(busAddress, QStringLiteral("mockbluez"))), m_devices(std::move(devices)),
          m_powered(powered)
    {
        qDBusRegisterMetaType<InterfaceMap>();
        qDBusRegisterMetaType<ManagedObjects>();
    }
    ~MockBluezObject() override
    {
        for (int fd : std::as_const(m_remote))
            ::close(fd);
        QDBusConnection::disconnectFromBus(QStringLiteral("mockbluez"));
    }

    bool start()
    {
        // SubPath sends calls for every path below "/" to this one object, so devices need no
        // objects of their own. The service name is claimed last: a client that sees org.bluez on
        // the bus finds the tree in place.
        return m_bus.registerVirtualObject(QStringLiteral("/"), this, QDBusConnection::SubPath)
               && m_bus.registerService(QStringLiteral("org.bluez"));
    }

    QString introspect(const QString &) const override { return {}; }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        {
            // The lock ends before serve() runs, because record() and other steps there take the
            // same non-recursive mutex and would deadlock.
            QMutexLocker lock(&m_mutex);
            if (!m_answering) {
                // A service that hangs: the call waits for its answer until
                // the service answers again (or the caller gives up).
                m_held.append(message);
                // Returning true claims the message, so Qt sends no error reply and the caller
                // keeps waiting.
                return true;
            }
        }
        return serve(message, connection);
    }

    void setAnswering(bool answering)
    {
        QList<QDBusMessage> held;
        {
            // The held calls are moved out under the lock and served after it, in order of
            // arrival, since serving takes the mutex again.
            QMutexLocker lock(&m_mutex);
            m_answering = answering;
            if (answering)
                held = std::exchange(m_held, {});
        }
        for (const QDBusMessage &message : std::as_const(held))
            serve(message, m_bus);
    }

private:
    // Dispatches on the member name alone, without looking at the interface. Calls that are logged
    // are logged before their reply goes out, so a test that has seen the reply finds the entry in
    // calls(); GetManagedObjects and Get leave no entry. The false result for an unknown member
    // leaves the error reply to Qt.
    bool serve(const QDBusMessage &message, const QDBusConnection &)
    {
        const QString member = message.member();
        const QString path = message.path();
        const auto args = message.arguments();
        if (member == QLatin1String("GetManagedObjects")) {
            reply(message, message.createReply(QVariant::fromValue(managedObjects())));
        } else if (member == QLatin1String("Get") && args.size() == 2) {
            get(message, args[0].toString(), args[1].toString());
        } else if (member == QLatin1String("SetDiscoveryFilter")) {
            QVariantMap filter;
            // A string-to-variant map arrives still marshalled, as a QDBusArgument, and has to be
            // streamed out before its keys can be read.
            args.value(0).value<QDBusArgument>() >> filter;
            record(QStringLiteral("SetDiscoveryFilter Transport=")
                   + filter.value(QStringLiteral("Transport")).toString());
            reply(message, message.createReply());
        } else if (member == QLatin1String("StartDiscovery")) {
            record(QStringLiteral("StartDiscovery"));
            // The reply goes first, so the client knows that discovery has started before the
            // device signals reach it.
            reply(message, message.createReply());
            discover();
        } else if (member == QLatin1String("StopDiscovery")) {
            record(QStringLiteral("StopDiscovery"));
            reply(message, message.createReply());
        } else if (member == QLatin1String("RemoveDevice")) {
            const QString device = args.value(0).value<QDBusObjectPath>().path();
            record(QStringLiteral("RemoveDevice ") + device);
            // Removal only clears flags; the entry stays in m_devices. If the device is in range,
            // the next discovery therefore announces it as new. A device that is not known counts
            // as missing here.
            MockBtDevice *d = find(device);
            if (d) {
                QMutexLocker lock(&m_mutex);
                d->paired = false;
                d->known = false;
            }
            reply(message, d ? message.createReply()
                             : message.createErrorReply(QStringLiteral("org.bluez.Error.DoesNotExist"), QString()));
        } else if (member == QLatin1String("RegisterAgent")) {
            // For a received message, service() is the sender's unique bus name, which is where
            // askAgent() later sends its request.
            m_agentOwner = message.service();
            m_agentPath = args.value(0).value<QDBusObjectPath>().path();
            record(QStringLiteral("RegisterAgent ") + m_agentPath + QLatin1Char(' ') + args.value(1).toString());
            reply(message, message.createReply());
        } else if (member == QLatin1String("UnregisterAgent")) {
            record(QStringLiteral("UnregisterAgent"));
            reply(message, message.createReply());
        } else if (member == QLatin1String("Pair")) {
            pair(message);
        } else if (member == QLatin1String("RegisterProfile")) {
            m_profileOwner = message.service();
            m_profilePath = args.value(0).value<QDBusObjectPath>().path();
            // Keys are lower-cased here and at lookup, so the case of a UUID does not matter.
            // m_profilePath keeps the latest path as the fallback for a UUID without an entry.
            m_profilePaths.insert(args.value(1).toString().toLower(), m_profilePath);
            QVariantMap options;
            args.value(2).value<QDBusArgument>() >> options;
            record(QStringLiteral("RegisterProfile %1 %2 Role=%3")
                       .arg(m_profilePath, args.value(1).toString(), options.value(QStringLiteral("Role")).toString()));
            reply(message, message.createReply());
        } else if (member == QLatin1String("UnregisterProfile")) {
            record(QStringLiteral("UnregisterProfile"));
            reply(message, message.createReply());
        } else if (member == QLatin1String("ConnectProfile")) {
            connectProfile(message, args.value(0).toString());
        } else if (member == QLatin1String("DisconnectProfile")) {
            record(QStringLiteral("DisconnectProfile ") + path);
            closeRemote(path);
            reply(message, message.createReply());
        } else {
            return false;
        }
        return true;
    }

public:
    // Must run on the service thread. The call is asynchronous, so other messages are served while
    // the agent decides. done runs on this object's thread and also receives error replies, so it
    // has to check the message type.
    void askAgent(const QString &devicePath, std::function<void(const QDBusMessage &)> done)
    {
        auto call = QDBusMessage::createMethodCall(m_agentOwner, m_agentPath, QStringLiteral("org.bluez.Agent1"),
                                                   QStringLiteral("RequestPinCode"))
                    << QVariant::fromValue(QDBusObjectPath(devicePath));
        auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, this, [done](QDBusPendingCallWatcher *w) {
            w->deleteLater();
            done(w->reply());
        });
    }

    QStringList calls() const
    {
        QMutexLocker lock(&m_mutex);
        return m_calls;
    }
    // Returns a copy, so the caller can read it without the lock. Unlike find(), it also sees
    // devices not yet known; an address outside the script gives a default device, neither paired
    // nor known.
    MockBtDevice device(const QString &bare) const
    {
        QMutexLocker lock(&m_mutex);
        for (const MockBtDevice &d : m_devices) {
            if (d.bare == bare)
                return d;
        }
        return {};
    }
    void record(const QString &call)
    {
        QMutexLocker lock(&m_mutex);
        m_calls.append(call);
    }

private:
    void reply(const QDBusMessage &, const QDBusMessage &answer) { m_bus.send(answer); }

    // Finds known devices only and is meant for the service thread. The pointer stays valid
    // because m_devices never changes its length after construction; flags behind it may be
    // written only under m_mutex, as the test thread reads them.
    MockBtDevice *find(const QString &path)
    {
        for (MockBtDevice &d : m_devices) {
            if (pathOf(d.bare) == path && d.known)
                return &d;
        }
        return nullptr;
    }

    QVariantMap deviceProperties(const MockBtDevice &d) const
    {
        QVariantMap props{{QStringLiteral("Address"), d.bare}, {QStringLiteral("Paired"), d.paired}};
        // A nameless device lacks the property altogether rather than having an empty one, so a
        // Get for Name ends in InvalidArgs.
        if (d.hasName)
            props.insert(QStringLiteral("Name"), d.name);
        return props;
    }

    ManagedObjects managedObjects() const
    {
        ManagedObjects objects;
        objects.insert(QDBusObjectPath(kAdapter), {{kAdapterIface,
                                                    {{QStringLiteral("Address"), QStringLiteral("00:1A:7D:DA:71:13")},
                                                     {QStringLiteral("Powered"), m_powered}}}});
        for (const MockBtDevice &d : m_devices) {
            if (d.known)
                objects.insert(QDBusObjectPath(pathOf(d.bare)), {{kDeviceIface, deviceProperties(d)}});
        }
        return objects;
    }

    void get(const QDBusMessage &message, const QString &iface, const QString &name)
    {
        const MockBtDevice *d = find(message.path());
        if (!d || iface != kDeviceIface) {
            reply(message,
                  message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"), QString()));
            return;
        }
        const QVariantMap props = deviceProperties(*d);
        if (!props.contains(name)) {
            reply(message,
                  message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"), QString()));
            return;
        }
        // Properties.Get is declared to return a variant, so the value needs the QDBusVariant
        // wrapper; without it the reply would carry the bare type.
        reply(message, message.createReply(QVariant::fromValue(QDBusVariant(props.value(name)))));
    }

    void discover()
    {
        // New devices appear as objects; remembered ones in range report a
        // fresh signal strength; remembered ones out of range stay silent.
        for (MockBtDevice &d : m_devices) {
            if (!d.inRange)
                continue;
            const QString path = pathOf(d.bare);
            if (!d.known) {
                {
                    QMutexLocker lock(&m_mutex);
                    // Marked before the signal is sent, so a client that reacts by querying the
                    // new object finds it.
                    d.known = true;
                }
                m_bus.send(QDBusMessage::createSignal(QStringLiteral("/"),
                                                      QStringLiteral("org.freedesktop.DBus.ObjectManager"),
                                                      QStringLiteral("InterfacesAdded"))
                           << QVariant::fromValue(QDBusObjectPath(path))
                           << QVariant::fromValue(InterfaceMap{{kDeviceIface, deviceProperties(d)}}));
            } else {
                // BlueZ declares RSSI as a signed 16-bit value, hence the explicit qint16; a plain
                // int would travel as a different D-Bus type.
                m_bus.send(QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("PropertiesChanged"))
                           << kDeviceIface << QVariantMap{{QStringLiteral("RSSI"), QVariant::fromValue(qint16(-60))}}
                           << QStringList());
            }
        }
    }

    // Unknown and already paired devices fail at once, and one without a PIN pairs at once.
    // Otherwise the reply waits for the agent: with the PIN "1234", the answer "1234" pairs the
    // device, while "0000" or an error reply gives AuthenticationFailed.
    void pair(const QDBusMessage &message)
    {
        MockBtDevice *d = find(message.path());
        record(QStringLiteral("Pair ") + message.path());
        if (!d) {
            reply(message, message.createErrorReply(QStringLiteral("org.bluez.Error.DoesNotExist"), QString()));
            return;
        }
        if (d->paired) {
            reply(message, message.createErrorReply(QStringLiteral("org.bluez.Error.AlreadyExists"), QString()));
            return;
        }
        if (d->pin.isEmpty()) {
            setPaired(*d);
            reply(message, message.createReply());
            return;
        }
        const QString path = message.path();
        askAgent(path, [this, message, path](const QDBusMessage &answer) {
            // Looked up again rather than captured, because RemoveDevice may have been served
            // while the agent was deciding; the pairing then fails.
            MockBtDevice *dev = find(path);
            if (dev && answer.type() == QDBusMessage::ReplyMessage
                && answer.arguments().value(0).toString() == dev->pin) {
                setPaired(*dev);
                reply(message, message.createReply());
            } else {
                reply(message,
                      message.createErrorReply(QStringLiteral("org.bluez.Error.AuthenticationFailed"), QString()));
            }
        });
    }

    // Builds a socket pair as the serial link: ends[1] travels to the client's profile in
    // NewConnection, ends[0] stays here as the device's side. ConnectProfile is answered only
    // after the profile has accepted or refused. A scripted connectError ends the call before any
    // socket is made.
    void connectProfile(const QDBusMessage &message, const QString &uuid)
    {
        const QString path = message.path();
        record(QStringLiteral("ConnectProfile %1 %2").arg(path, uuid));
        MockBtDevice *d = find(path);
        if (!d || !d->connectError.isEmpty()) {
            reply(message, message.createErrorReply(
                               d ? d->connectError : QStringLiteral("org.bluez.Error.DoesNotExist"), QString()));
            return;
        }
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
            reply(message, message.createErrorReply(QStringLiteral("org.bluez.Error.Failed"), QString()));
            return;
        }
        auto call =
            QDBusMessage::createMethodCall(m_profileOwner, m_profilePaths.value(uuid.toLower(), m_profilePath),
                                           QStringLiteral("org.bluez.Profile1"), QStringLiteral("NewConnection"))
            << QVariant::fromValue(QDBusObjectPath(path)) << QVariant::fromValue(QDBusUnixFileDescriptor(ends[1]))
            << QVariantMap();
        ::close(ends[1]); // the message holds its own copy
        auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
        const int remote = ends[0];
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, this,
                         [this, message, path, remote](QDBusPendingCallWatcher *w) {
                             w->deleteLater();
                             // When the profile refuses, nobody else will close the kept end, so
                             // it is closed here before the caller is told.
                             if (w->isError()) {
                                 record(QStringLiteral("NewConnection refused"));
                                 ::close(remote);
                                 reply(message,
                                       message.createErrorReply(QStringLiteral("org.bluez.Error.Failed"), QString()));
                                 return;
                             }
                             {
                                 // Stored before the reply, so remoteEnd() already gives the
                                 // descriptor when the client learns of the success.
                                 QMutexLocker lock(&m_mutex);
                                 m_remote.insert(path, remote);
                             }
                             reply(message, message.createReply());
                         });
    }

    void closeRemote(const QString &path)
    {
        QMutexLocker lock(&m_mutex);
        // take() removes the entry and yields 0 when there is none, so 0 means "no link" and
        // nothing is closed. Closing this end lets the client's side read end of file.
        const int fd = m_remote.take(path);
        if (fd > 0)
            ::close(fd);
    }

public:
    // The descriptor stays owned by this object, which closes it on DisconnectProfile or
    // destruction; callers only borrow it.
    int remoteEnd(const QString &path) const
    {
        QMutexLocker lock(&m_mutex);
        return m_remote.value(path, -1);
    }

private:
    void setPaired(MockBtDevice &d)
    {
        QMutexLocker lock(&m_mutex);
        d.paired = true;
    }

    QDBusConnection m_bus;
    mutable QMutex m_mutex; // guards m_calls, the devices' flags read by the test thread, m_answering and m_held
    QList<MockBtDevice> m_devices;
    bool m_powered;
    QStringList m_calls;
    QMap<QString, int> m_remote; // device path -> its end of the link
    QString m_profileOwner;
    QString m_profilePath;
    QMap<QString, QString> m_profilePaths; // by UUID
    QString m_agentOwner;
    QString m_agentPath;
    bool m_answering = true;
    QList<QDBusMessage> m_held; // calls waiting while the service does not answer
};

// Blocks until the object has been built on the service thread. That is why the lambda may capture
// the arguments by reference and why isReady() is final on return. The thread has to be started
// first, or the blocking call would never be run.
MockBluez::MockBluez(const QString &busAddress, QList<MockBtDevice> devices, bool powered)
{
    m_context.moveToThread(&m_thread);
    m_thread.start();
    QMetaObject::invokeMethod(
        &m_context,
        [&] {
            // Made on the service's thread so that its messages arrive there.
            m_object = new MockBluezObject(busAddress, std::move(devices), powered);
            m_ready = m_object->start();
        },
        Qt::BlockingQueuedConnection);
}

MockBluez::~MockBluez()
{
    // The object is deleted on its own thread while that event loop still runs. Quitting first
    // would leave this blocking call waiting forever.
    QMetaObject::invokeMethod(
        &m_context, [this] { delete m_object; }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

QStringList MockBluez::calls() const { return m_object->calls(); }

bool MockBluez::paired(const QString &bare) const { return m_object->device(bare).paired; }

// Links are stored by object path, so the address is converted first.
int MockBluez::remoteEnd(const QString &bare) const { return m_object->remoteEnd(pathOf(bare)); }

bool MockBluez::exists(const QString &bare) const { return m_object->device(bare).known; }

void MockBluez::setAnswering(bool answering)
{
    // Blocks until the switch is done and, when answering resumes, the held calls have been
    // served. A held call that waits for an agent or profile can still finish later.
    QMetaObject::invokeMethod(
        &m_context, [this, answering] { m_object->setAnswering(answering); }, Qt::BlockingQueuedConnection);
}

void MockBluez::askAgentForPin(const QString &bare)
{
    // Queued rather than blocking, so this returns before the agent has answered and leaves the
    // calling thread free to run it. The outcome shows up in calls() some time later.
    QMetaObject::invokeMethod(
        &m_context,
        [this, bare] {
            m_object->askAgent(pathOf(bare), [this, bare](const QDBusMessage &answer) {
                m_object->record(answer.type() == QDBusMessage::ReplyMessage
                                     ? QStringLiteral("agent answered ") + answer.arguments().value(0).toString()
                                     : QStringLiteral("agent refused ") + bare);
            });
        },
        Qt::QueuedConnection);
}

} // namespace tl::platform
