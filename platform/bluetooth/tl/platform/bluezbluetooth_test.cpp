#include "tl/platform/bluezbluetooth.h"
#include "tl/platform/mockbluez.h"
#include "tl/platform/scheduler.h"

#include <QCoreApplication>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace tl::platform;

namespace {

const QString kBareA = QStringLiteral("00:11:22:33:44:01"); // new, in range
const QString kBareB = QStringLiteral("00:11:22:33:44:02"); // remembered, in range, paired
const QString kBareC = QStringLiteral("00:11:22:33:44:03"); // remembered, out of range
const QString kBareD = QStringLiteral("00:11:22:33:44:04"); // new, out of range
const QString kBareE = QStringLiteral("00:11:22:33:44:05"); // remembered, no name
const QString kBareG = QStringLiteral("00:11:22:33:44:07"); // paired, refuses serial links

// Event lines and publisher keys carry addresses in this form, with parentheses as in
// (00:1A:7D:DA:71:13), so expected texts must be built through it. The mock is asked by bare
// address.
QString full(const QString &bare) { return btAddressFromBare(bare); }

// Turns an event into one line of text, so a test checks kind, order and arguments with a single
// list comparison. The error is written as its btErrorCode number, 0 for success. discoveryStarted
// is not overridden and therefore leaves no line.
class BluezEvents final : public IBluetoothEvents
{
public:
    void discoveryComplete(BtError error, const QStringList &addresses) override
    {
        log.append(QStringLiteral("complete %1 %2").arg(btErrorCode(error)).arg(addresses.join(QLatin1Char(' '))));
    }
    void pairingFinished(const QString &address, BtError error) override
    {
        log.append(QStringLiteral("paired %1 %2").arg(address).arg(btErrorCode(error)));
    }
    void portOpened(const QString &address, int com, BtError error) override
    {
        log.append(QStringLiteral("opened %1 COM%2 %3").arg(address).arg(com).arg(btErrorCode(error)));
    }
    void portClosing(const QString &address, int com) override
    {
        log.append(QStringLiteral("closing %1 COM%2").arg(address).arg(com));
    }
    void clientConnected(const QString &address, BtError error) override
    {
        log.append(QStringLiteral("client %1 %2").arg(address).arg(btErrorCode(error)));
    }
    // The address is dropped because one client link exists at a time; five bytes give "client
    // data 5".
    void clientReceived(const QString &, int bytes) override
    {
        log.append(QStringLiteral("client data %1").arg(bytes));
    }
    void clientDisconnected(const QString &address) override { log.append(QStringLiteral("client end ") + address); }
    QStringList log;
};

// Runs the event loop until the condition holds or a generous limit passes.
bool waitFor(const std::function<bool()> &condition)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is tried before the loop turns, so one that already holds returns without
    // handling further events. The check after the loop still counts a change made in the final
    // round.
    while (!condition() && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    return condition();
}

// The second of the two flags after the PIN decides whether a discovery finds the device: it is
// set for kBareA, kBareB, kBareE and 00:11:22:33:44:06, the four addresses the discovery test
// expects. The flag before it marks devices the service already knows; kBareA lacks it, so a
// discovery has to run before it can be paired. The last column is the error a serial link is
// refused with.
QList<MockBtDevice> devices()
{
    const QString none;
    return {
        {kBareA, true, QStringLiteral("NAME:1234"), false, QStringLiteral("1234"), false, true, none},
        {kBareB, true, QStringLiteral("NAME"), true, none, true, true, none},
        {kBareC, true, QStringLiteral("GONE"), false, none, true, false, none},
        {kBareD, true, QStringLiteral("FAR"), false, none, false, false, none},
        {kBareE, false, none, false, none, true, true, none},
        {QStringLiteral("00:11:22:33:44:06"), true, QStringLiteral("OPEN"), false, none, true, true, none},
        {kBareG, true, QStringLiteral("REFUSES"), true, none, true, false, QStringLiteral("org.bluez.Error.Failed")},
    };
}

// Stands in for the pty bridge: keeps the socket it is given.
class Publisher final : public ISppLinkPublisher
{
public:
    // Closes the sockets of links that a test left open.
    ~Publisher() override
    {
        for (int fd : std::as_const(sockets))
            ::close(fd);
    }
    // Takes over the socket in both outcomes: it is kept until withdraw, or closed here on
    // refusal, where 0 stands for no COM number. The 12 is what the "COM12" in the expected event
    // lines comes from.
    int publish(const QString &address, int socket) override
    {
        log.append(QStringLiteral("publish ") + address);
        if (refuse) {
            ::close(socket);
            return 0;
        }
        sockets.insert(address, socket);
        return 12;
    }
    void withdraw(const QString &address) override
    {
        // take removes the entry while handing out the descriptor, so the destructor does not
        // close it a second time.
        log.append(QStringLiteral("withdraw ") + address);
        ::close(sockets.take(address));
    }
    bool refuse = false;
    QStringList log;
    QMap<QString, int> sockets;
};

// Makes a single read of at most 64 bytes, so callers write to the other end first. End of stream
// and a read error both come back as an empty array.
QByteArray readSome(int fd)
{
    char buffer[64];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    return n > 0 ? QByteArray(buffer, int(n)) : QByteArray();
}

class BluezBluetoothTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
        // Qt keeps bus connections in a process-wide table by name, so the counter gives the tests
        // separate ones: backend1, backend2 and so on.
        static int n = 0;
        m_name = QStringLiteral("backend%1").arg(++n);
        connection = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(bus.address(), m_name));
        ASSERT_TRUE(connection->isConnected());
    }
    // The backend goes first, while the mock and the connection it uses still exist. Resetting the
    // connection object drops a handle; the named connection itself is closed by
    // disconnectFromBus.
    void TearDown() override
    {
        bt.reset();
        mock.reset();
        connection.reset();
        QDBusConnection::disconnectFromBus(m_name);
    }
    // Tests that need the service call this themselves, so that they can choose the adapter's
    // power state or, as in noServiceMeansNoStack, run with no service on the bus.
    void start(bool powered = true)
    {
        mock = std::make_unique<MockBluez>(bus.address(), devices(), powered);
        ASSERT_TRUE(mock->isReady());
        bt = std::make_unique<BluezBluetooth>(*connection, scheduler);
        bt->setEvents(&events);
        bt->setLinkPublisher(&publisher);
    }

    // Declared first and so destroyed last: the bus daemon outlives the members that talk over it.
    // The scheduler, events and publisher likewise outlive the backend that holds pointers or
    // references to them.
    PrivateBus bus;
    QtScheduler scheduler;
    BluezEvents events;
    Publisher publisher;
    std::unique_ptr<QDBusConnection> connection;
    std::unique_ptr<MockBluez> mock;
    std::unique_ptr<BluezBluetooth> bt;

private:
    QString m_name;
};

TEST(BtErrorFromDBus, mapsTheServiceErrors)
{
    // Two service errors share AuthFailed, and the last row shows the fallback: a name the mapping
    // does not know becomes Failed.
    const struct {
        const char *name;
        BtError error;
    } cases[] = {
        {"org.bluez.Error.AuthenticationFailed", BtError::AuthFailed},
        {"org.bluez.Error.AuthenticationRejected", BtError::AuthFailed},
        {"org.bluez.Error.AlreadyExists", BtError::AlreadyPaired},
        {"org.bluez.Error.InProgress", BtError::Busy},
        {"org.bluez.Error.NotReady", BtError::NoRadio},
        {"org.bluez.Error.DoesNotExist", BtError::NotFound},
        {"org.freedesktop.DBus.Error.NoReply", BtError::Timeout},
        {"org.freedesktop.DBus.Error.ServiceUnknown", BtError::NoStack},
        {"org.bluez.Error.SomethingNew", BtError::Failed},
    };
    for (const auto &c : cases)
        EXPECT_EQ(btErrorFromDBus(QString::fromLatin1(c.name)), c.error) << c.name;
}

TEST_F(BluezBluetoothTest, noServiceMeansNoStack)
{
    // Built without start(), so nobody on this bus owns the service's name. Discovery must report
    // the absence as NoStack; for the name query any error will do.
    BluezBluetooth alone(*connection, scheduler);
    EXPECT_FALSE(alone.stackStatus().present);
    EXPECT_TRUE(alone.radios().isEmpty());
    EXPECT_EQ(alone.startDiscovery(100), BtError::NoStack);
    QString name;
    EXPECT_NE(alone.deviceName(full(kBareA), &name), BtError::None);
}

TEST_F(BluezBluetoothTest, radiosAndAnUnpoweredAdapter)
{
    start(false);
    const BtStackStatus status = bt->stackStatus();
    EXPECT_TRUE(status.present);
    EXPECT_TRUE(status.apiLoaded);
    const QList<BtRadio> radios = bt->radios();
    ASSERT_EQ(radios.size(), 1);
    EXPECT_EQ(radios[0].address, QStringLiteral("(00:1A:7D:DA:71:13)"));
    EXPECT_EQ(radios[0].name, QStringLiteral("hci0"));
    EXPECT_FALSE(radios[0].powered);
    // The adapter is listed although it is off, yet discovery is refused, and the next check shows
    // that the refusal came before a StartDiscovery was sent.
    EXPECT_EQ(bt->startDiscovery(100), BtError::NoRadio);
    EXPECT_FALSE(mock->calls().contains(QStringLiteral("StartDiscovery")));
}

TEST_F(BluezBluetoothTest, discoveryFiltersClassicDevicesAndListsOnlyThoseSeenNow)
{
    start();
    ASSERT_EQ(bt->startDiscovery(300), BtError::None);
    // Refused while the first run is going on. The exact call list at the end also proves that
    // this second request sent nothing to the service.
    EXPECT_EQ(bt->startDiscovery(300), BtError::Busy);
    ASSERT_TRUE(waitFor([&] { return !events.log.isEmpty(); }));
    EXPECT_EQ(events.log, QStringList{QStringLiteral("complete 0 %1 %2 %3 %4")
                                          .arg(full(kBareA), full(kBareB), full(kBareE),
                                               full(QStringLiteral("00:11:22:33:44:06")))})
        << "remembered devices out of range and devices never seen are left out";
    // The order matters: the filter has to be in place before discovery starts, or other
    // transports could be reported too.
    EXPECT_EQ(mock->calls(), QStringList({"SetDiscoveryFilter Transport=bredr", "StartDiscovery", "StopDiscovery"}));
}

TEST_F(BluezBluetoothTest, aStoppedDiscoveryEndsWithoutAResultAndANewOneStarts)
{
    start();
    // A minute is far longer than waitFor's 10 s limit, so the first run cannot end by itself and
    // the single event must come from the second.
    ASSERT_EQ(bt->startDiscovery(60000), BtError::None);
    bt->stopDiscovery();
    // Checked without turning the event loop: StopDiscovery has reached the service by the time
    // stopDiscovery returns.
    EXPECT_EQ(mock->calls(), QStringList({"SetDiscoveryFilter Transport=bredr", "StartDiscovery", "StopDiscovery"}));
    ASSERT_EQ(bt->startDiscovery(200), BtError::None);
    ASSERT_TRUE(waitFor([&] { return !events.log.isEmpty(); }));
    EXPECT_EQ(events.log.size(), 1) << "only the second discovery reports";
}

TEST_F(BluezBluetoothTest, aClientLinkThroughItsOwnProfileCountsDataAndEnds)
{
    start();
    // Differs from kSerialPortUuid on purpose, so that the last check can tell a client
    // registration from one of the serial profile.
    const QString dialUp = QStringLiteral("00001103-0000-1000-8000-00805f9b34fb");
    // None here means that the attempt was accepted; whether the device connected arrives later as
    // a "client" line. Until then, and while connected, the one client slot is taken.
    ASSERT_EQ(bt->connectClient(full(kBareB), dialUp, 20000), BtError::None);
    EXPECT_EQ(bt->connectClient(full(kBareB), dialUp, 20000), BtError::Busy);
    ASSERT_TRUE(waitFor([&] { return events.log.contains(QStringLiteral("client ") + full(kBareB) + " 0"); }))
        << events.log.join('|').toStdString();
    EXPECT_TRUE(
        mock->calls().contains(QStringLiteral("RegisterProfile /org/tessaloom/client ") + dialUp + " Role=client"));
    const int remote = mock->remoteEnd(kBareB);
    ASSERT_GE(remote, 0);
    // Written at the device's end of the link; the backend reports it as a count of 5 bytes.
    ASSERT_EQ(::write(remote, "hello", 5), 5);
    ASSERT_TRUE(waitFor([&] { return events.log.contains(QStringLiteral("client data 5")); }));
    // The end is reported before disconnectClient returns, so the log is checked directly.
    // DisconnectProfile reaches the mock later and has to be waited for.
    bt->disconnectClient();
    EXPECT_TRUE(events.log.contains(QStringLiteral("client end ") + full(kBareB)));
    ASSERT_TRUE(waitFor([&] { return mock->calls().filter(QStringLiteral("DisconnectProfile")).size() == 1; }));
    // The serial profile is not involved.
    EXPECT_TRUE(mock->calls().filter(QStringLiteral("00001101")).isEmpty());
}

TEST_F(BluezBluetoothTest, nameAndPairedQueries)
{
    start();
    QString name;
    EXPECT_EQ(bt->deviceName(full(kBareB), &name), BtError::None);
    EXPECT_EQ(name, QStringLiteral("NAME"));
    // Filled beforehand to prove that a failed query empties the output instead of leaving the old
    // name. The call also passes the bare address, which the backend accepts like the full form.
    name = QStringLiteral("stale");
    EXPECT_EQ(bt->deviceName(kBareE, &name), BtError::Failed) << "a device without a name is a failed query";
    EXPECT_TRUE(name.isEmpty());
    // kBareD was neither remembered nor found by a discovery, and "junk" is no address; both give
    // the same NotFound.
    EXPECT_EQ(bt->deviceName(full(kBareD), &name), BtError::NotFound);
    EXPECT_EQ(bt->deviceName(QStringLiteral("junk"), &name), BtError::NotFound);
    bool paired = false;
    EXPECT_EQ(bt->devicePaired(full(kBareB), &paired), BtError::None);
    EXPECT_TRUE(paired);
    // A remembered device that is out of range can still be asked for its pairing state.
    EXPECT_EQ(bt->devicePaired(full(kBareC), &paired), BtError::None);
    EXPECT_FALSE(paired);
}

TEST_F(BluezBluetoothTest, pairingWithThePin)
{
    start();
    ASSERT_EQ(bt->startDiscovery(50), BtError::None); // brings kBareA in
    ASSERT_TRUE(waitFor([&] { return !events.log.isEmpty(); }));
    events.log.clear();

    // The rows run in order on one backend and build on each other: kBareA stays unpaired after a
    // wrong and an empty PIN, then pairs with 1234. The last device has no PIN in devices(), so
    // 9427 does not matter there.
    const struct {
        QString bare;
        const char *pin;
        BtError error;
        bool pairedAfter;
    } cases[] = {
        {kBareA, "4321", BtError::AuthFailed, false},
        {kBareA, "", BtError::AuthFailed, false},
        {kBareA, "1234", BtError::None, true},
        {kBareB, "1234", BtError::AlreadyPaired, true},
        {QStringLiteral("00:11:22:33:44:06"), "9427", BtError::None, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bare.toStdString() + " " + c.pin);
        events.log.clear();
        ASSERT_EQ(bt->pair(full(c.bare), QString::fromLatin1(c.pin)), BtError::None);
        // The first request is still pending because the event loop has not turned since, so a
        // second one is refused.
        EXPECT_EQ(bt->pair(full(c.bare), QString::fromLatin1(c.pin)), BtError::Busy);
        ASSERT_TRUE(waitFor([&] { return !events.log.isEmpty(); }));
        EXPECT_EQ(events.log.first(), QStringLiteral("paired %1 %2").arg(full(c.bare)).arg(btErrorCode(c.error)));
        // Compares the service's own state with what the backend reads back over the bus; after a
        // failed pairing both must still say unpaired.
        EXPECT_EQ(mock->paired(c.bare), c.pairedAfter);
        bool paired = false;
        EXPECT_EQ(bt->devicePaired(full(c.bare), &paired), BtError::None);
        EXPECT_EQ(paired, c.pairedAfter);
    }
    // Five accepted pairings went through the same agent object.
    EXPECT_EQ(mock->calls().filter(QStringLiteral("RegisterAgent")),
              QStringList{QStringLiteral("RegisterAgent /org/tessaloom/agent KeyboardDisplay")})
        << "the agent is registered once";
}

TEST_F(BluezBluetoothTest, agentRefusesEveryDeviceButTheOneBeingPaired)
{
    start();
    ASSERT_EQ(bt->startDiscovery(50), BtError::None);
    ASSERT_TRUE(waitFor([&] { return !events.log.isEmpty(); }));
    events.log.clear();

    // A nearby device asking before any pairing of ours, and one asking while
    // we pair another.
    ASSERT_EQ(bt->pair(full(QStringLiteral("00:11:22:33:44:06")), QStringLiteral("9427")), BtError::None);
    ASSERT_TRUE(waitFor([&] { return !events.log.isEmpty(); })); // registers the agent
    // No pairing is under way now: the previous one has reported, and its PIN must not be given
    // out any more.
    mock->askAgentForPin(kBareC);
    ASSERT_TRUE(waitFor([&] { return mock->calls().contains("agent refused " + kBareC); }));

    events.log.clear();
    ASSERT_EQ(bt->pair(full(kBareA), QStringLiteral("1234")), BtError::None);
    // kBareB asks while kBareA's pairing is pending. It must be refused without disturbing that
    // pairing, which still ends with 0.
    mock->askAgentForPin(kBareB);
    ASSERT_TRUE(waitFor([&] { return !events.log.isEmpty(); }));
    EXPECT_EQ(events.log.first(), QStringLiteral("paired %1 0").arg(full(kBareA)));
    ASSERT_TRUE(waitFor([&] { return mock->calls().contains("agent refused " + kBareB); }));
    EXPECT_TRUE(mock->calls().filter(QStringLiteral("agent answered")).isEmpty());

    // Another program on the bus asking our agent for the PIN of the device
    // being paired gets nothing either.
    const QString rogueName = QStringLiteral("rogue");
    // A second connection gets a bus name of its own, so the agent can tell its calls from those
    // of the service.
    QDBusConnection rogue = QDBusConnection::connectToBus(bus.address(), rogueName);
    events.log.clear();
    // unpair removes kBareA from the service altogether, so another discovery has to find it
    // before it can be paired again.
    ASSERT_EQ(bt->unpair(full(kBareA)), BtError::None);
    ASSERT_EQ(bt->startDiscovery(50), BtError::None);
    ASSERT_TRUE(waitFor([&] { return !events.log.isEmpty(); }));
    events.log.clear();
    ASSERT_EQ(bt->pair(full(kBareA), QStringLiteral("1234")), BtError::None);
    // The call names the very device being paired, so checking the address alone would give out
    // the PIN; the sender has to be checked as well.
    const QDBusPendingCall call = rogue.asyncCall(
        QDBusMessage::createMethodCall(connection->baseService(), QString::fromLatin1(BluezBluetooth::kAgentPath),
                                       QStringLiteral("org.bluez.Agent1"), QStringLiteral("RequestPinCode"))
        << QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/bluez/hci0/dev_00_11_22_33_44_01"))));
    QDBusPendingCallWatcher watcher(call);
    // Waits for both the reply to the foreign call and the end of the pairing, as either may come
    // first.
    ASSERT_TRUE(waitFor([&] { return watcher.isFinished() && !events.log.isEmpty(); }));
    EXPECT_TRUE(watcher.isError());
    EXPECT_EQ(watcher.error().name(), QStringLiteral("org.bluez.Error.Rejected"));
    QDBusConnection::disconnectFromBus(rogueName);
}

TEST_F(BluezBluetoothTest, unpairRemovesTheDevice)
{
    start();
    EXPECT_EQ(bt->unpair(full(kBareB)), BtError::None);
    EXPECT_FALSE(mock->exists(kBareB));
    EXPECT_TRUE(mock->calls().contains(QStringLiteral("RemoveDevice /org/bluez/hci0/dev_00_11_22_33_44_02")));
    // Removal takes the device out of the service, so a second unpair no longer finds it.
    EXPECT_EQ(bt->unpair(full(kBareB)), BtError::NotFound);
    EXPECT_EQ(bt->unpair(QStringLiteral("junk")), BtError::NotFound);
}

// A service that hangs: a call gives up (the workers go on and can be
// closed), the calls right after it are not even sent, and the service still
// removes the device it was asked to once it answers again.
TEST_F(BluezBluetoothTest, callsGiveUpOnAServiceThatHangs)
{
    start();
    bool paired = false;
    ASSERT_EQ(bt->devicePaired(full(kBareB), &paired), BtError::None); // the adapter is known, as in any run
    mock->setAnswering(false);
    // This call is sent and runs into the kServiceWaitMs limit of 3000 ms. The calls below fall
    // into the quiet time that follows and fail without being sent.
    EXPECT_EQ(bt->unpair(full(kBareB)), BtError::Timeout);
    EXPECT_EQ(bt->unpair(full(kBareE)), BtError::Timeout);
    QString name;
    EXPECT_EQ(bt->deviceName(full(kBareA), &name), BtError::Timeout);
    EXPECT_TRUE(mock->exists(kBareB));
    mock->setAnswering(true);
    // The mock held the RemoveDevice for kBareB and carries it out now. The one for kBareE never
    // left the backend, so that device stays.
    EXPECT_FALSE(mock->exists(kBareB));
    EXPECT_TRUE(mock->exists(kBareE)) << "asked once, not once per call";
    EXPECT_EQ(mock->calls().filter(QStringLiteral("RemoveDevice")),
              QStringList{QStringLiteral("RemoveDevice /org/bluez/hci0/dev_00_11_22_33_44_02")});
}

TEST_F(BluezBluetoothTest, serialLinkReachesThePublisherAndCloses)
{
    start();
    const QString b = full(kBareB);
    ASSERT_EQ(bt->openPort(b), BtError::None);
    EXPECT_EQ(bt->openPort(b), BtError::Busy);
    ASSERT_TRUE(waitFor([&] { return !events.log.isEmpty(); }));
    // 12 is the number Publisher::publish returned, and 0 the success code.
    EXPECT_EQ(events.log, QStringList{"opened " + b + " COM12 0"});
    const QString uuid = QString::fromLatin1(BluezBluetooth::kSerialPortUuid);
    EXPECT_TRUE(mock->calls().contains("RegisterProfile /org/tessaloom/spp " + uuid + " Role=client"));
    EXPECT_TRUE(mock->calls().contains("ConnectProfile /org/bluez/hci0/dev_00_11_22_33_44_02 " + uuid));

    // Bytes both ways between the device's end and the published socket.
    const int device = mock->remoteEnd(kBareB);
    ASSERT_GE(device, 0);
    ASSERT_TRUE(publisher.sockets.contains(b));
    // Bytes at 0x80 and above show that the link carries raw data and does not alter it as text.
    ASSERT_EQ(::write(device, "\x01\x80\xfe", 3), 3);
    EXPECT_EQ(readSome(publisher.sockets[b]), QByteArray("\x01\x80\xfe", 3));
    ASSERT_EQ(::write(publisher.sockets[b], "SPP", 3), 3);
    EXPECT_EQ(readSome(device), QByteArray("SPP"));

    // The closing event and the withdrawal are finished when closePort returns, while the
    // DisconnectProfile call arrives at the mock later.
    bt->closePort(b);
    EXPECT_EQ(events.log.last(), "closing " + b + " COM12");
    EXPECT_EQ(publisher.log, QStringList({"publish " + b, "withdraw " + b}));
    ASSERT_TRUE(
        waitFor([&] { return mock->calls().contains("DisconnectProfile /org/bluez/hci0/dev_00_11_22_33_44_02"); }));

    // The device hangs up: the publisher says so and the port goes.
    events.log.clear();
    ASSERT_EQ(bt->openPort(b), BtError::None);
    ASSERT_TRUE(waitFor([&] { return !events.log.isEmpty(); }));
    // Called by the test in the publisher's place. The port closes with the same event as after
    // closePort.
    bt->linkEnded(b);
    EXPECT_EQ(events.log, QStringList({"opened " + b + " COM12 0", "closing " + b + " COM12"}));
}

TEST_F(BluezBluetoothTest, serialLinkFailures)
{
    start();
    // The device refuses the link.
    ASSERT_EQ(bt->openPort(full(kBareG)), BtError::None);
    ASSERT_TRUE(waitFor([&] { return !events.log.isEmpty(); }));
    // The request itself was accepted, so the refusal arrives as an event, with COM0 because no
    // port came about.
    EXPECT_EQ(events.log, QStringList{"opened " + full(kBareG) + " COM0 4"});

    // The link comes, but cannot be published.
    events.log.clear();
    // From here on publish closes the socket and returns 0. The backend must pass this on twice:
    // to the caller as a failed open, and to the service as a refused NewConnection.
    publisher.refuse = true;
    ASSERT_EQ(bt->openPort(full(kBareB)), BtError::None);
    ASSERT_TRUE(waitFor([&] { return !events.log.isEmpty(); }));
    EXPECT_EQ(events.log, QStringList{"opened " + full(kBareB) + " COM0 4"});
    EXPECT_TRUE(mock->calls().contains(QStringLiteral("NewConnection refused")));

    // Without a publisher nothing is attempted.
    bt->setLinkPublisher(nullptr);
    // Fails at once and not through an event. The next line shows that the address is checked
    // before the publisher is.
    EXPECT_EQ(bt->openPort(full(kBareB)), BtError::Failed);
    EXPECT_EQ(bt->openPort(QStringLiteral("junk")), BtError::NotFound);
}

} // namespace
