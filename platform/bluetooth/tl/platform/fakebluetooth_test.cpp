/*
 * Drives the scripted Bluetooth backend through discovery, pairing and port opening in virtual
 * time and compares the exact event and call logs it leaves. A test loads an INI scenario from a
 * temporary folder, makes its calls, then advances the scheduler. The event receiver turns each
 * callback into a text line stamped with the virtual time, so one string comparison checks order,
 * timing, address and error code. The clock keeps running across several loads within one test, so
 * expected times are absolute and add up from earlier steps.
 */
#include "tl/platform/fakebluetooth.h"
#include "tl/platform/virtualscheduler.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstring>

#include <gtest/gtest.h>

using namespace tl::platform;

namespace {

// Addresses are in the parenthesised form in which the backend stores and reports them; scenarios
// may also give them bare.
const QString kA = QStringLiteral("(00:11:22:33:44:01)");
const QString kB = QStringLiteral("(00:11:22:33:44:02)");
const QString kC = QStringLiteral("(00:11:22:33:44:03)");

// What the owner sees, with the virtual time of each event.
class Events final : public IBluetoothEvents
{
public:
    explicit Events(VirtualScheduler &scheduler) : m_scheduler(scheduler) { }

    void discoveryStarted() override { add(QStringLiteral("started")); }
    void discoveryComplete(BtError error, const QStringList &addresses) override
    {
        // With no addresses the second placeholder leaves a trailing space, which trimmed()
        // removes, so an empty result reads "complete 0".
        add(QStringLiteral("complete %1 %2").arg(btErrorCode(error)).arg(addresses.join(QLatin1Char(' '))).trimmed());
    }
    void pairingFinished(const QString &address, BtError error) override
    {
        add(QStringLiteral("paired %1 %2").arg(address).arg(btErrorCode(error)));
    }
    void portOpened(const QString &address, int com, BtError error) override
    {
        add(QStringLiteral("opened %1 COM%2 %3").arg(address).arg(com).arg(btErrorCode(error)));
    }
    void portClosing(const QString &address, int com) override
    {
        add(QStringLiteral("closing %1 COM%2").arg(address).arg(com));
        // Runs inside the closing callback, after the event is logged, so a test can look at the
        // backend's state while the link is still going down.
        if (onClosing)
            onClosing();
    }

    QStringList log;
    std::function<void()> onClosing;

private:
    // Every event passes through here, which is why each expected log line begins with the virtual
    // millisecond of its callback.
    void add(const QString &event) { log.append(QStringLiteral("%1 %2").arg(m_scheduler.nowMs()).arg(event)); }
    VirtualScheduler &m_scheduler;
};

class FakeBluetoothTest : public ::testing::Test
{
protected:
    // Writes a scenario file and loads it.
    void load(const char *text)
    {
        // Each load in a test reuses this one path; Truncate keeps the text of a longer earlier
        // scenario from surviving behind a shorter one.
        const QString path = m_dir.filePath(QStringLiteral("scenario.ini"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        file.close();
        QString error;
        // A fatal assertion returns only from this helper, not from the calling test, which runs
        // on after a failed load.
        ASSERT_TRUE(bt.loadScenario(path, &error)) << error.toStdString();
    }

    QTemporaryDir m_dir;
    // Must stay declared before the backend and the event receiver: both take a reference to it on
    // construction, and members are built in declaration order and destroyed in reverse.
    VirtualScheduler scheduler;
    FakeBluetooth bt{scheduler};
    Events events{scheduler};

    // Registered once, before any scenario is loaded; the tests rely on the receiver staying in
    // place across later loads.
    void SetUp() override { bt.setEvents(&events); }
};

TEST_F(FakeBluetoothTest, scenarioFileReadsEveryDeviceFieldAndBulkDevices)
{
    // The second device is written before the first on purpose, to show that the section number
    // sets the list order. The 150 bulk devices follow the two numbered ones, which gives 152.
    load("[stack]\npresent=true\napi=true\nradios=2\npowered=false\ndiscoveryError=true\npairMs=300\n"
         "[device2]\naddress=00:11:22:33:44:02\nname=NAME:1234\npaired=true\n"
         "[device1]\naddress=(00:11:22:33:44:01)\nnameError=true\nseen=false\npin=1234\nrenamed=OTHER\n"
         "pairError=4\nopenFails=true\nopenDelayMs=70\nopenError=7\ncom=12\ndropAfterMs=900\npinRequestAtMs=5\n"
         "[bulk]\ncount=150\nname=NAME%1\n");
    const FakeBtScenario &s = bt.scenario();
    EXPECT_EQ(s.radios, 2);
    EXPECT_FALSE(s.powered);
    EXPECT_TRUE(s.discoveryFails);
    EXPECT_EQ(s.pairMs, 300);
    ASSERT_EQ(s.devices.size(), 152);
    const FakeBtDevice &a = s.devices[0];
    EXPECT_EQ(a.address, kA) << "devices follow their numbers, not the file's order";
    EXPECT_TRUE(a.nameFails);
    EXPECT_FALSE(a.seen);
    EXPECT_EQ(a.pin, QStringLiteral("1234"));
    EXPECT_EQ(a.renamed, QStringLiteral("OTHER"));
    EXPECT_EQ(a.pairError, 4);
    EXPECT_TRUE(a.openFails);
    EXPECT_EQ(a.openDelayMs, 70);
    EXPECT_EQ(a.openError, 7);
    EXPECT_EQ(a.com, 12);
    EXPECT_EQ(a.dropAfterMs, 900);
    EXPECT_EQ(a.pinRequestAtMs, 5);
    EXPECT_EQ(s.devices[1].address, kB) << "a bare address is stored in the workers' form";
    EXPECT_EQ(s.devices[1].name, QStringLiteral("NAME:1234"));
    EXPECT_TRUE(s.devices[1].paired);
    EXPECT_EQ(s.devices[2].address, QStringLiteral("(00:00:00:00:00:01)"));
    EXPECT_EQ(s.devices[2].name, QStringLiteral("NAME1"));
    // Index 151 is bulk device 150, and the address carries that number in hexadecimal: 150 is
    // 0x96.
    EXPECT_EQ(s.devices[151].address, QStringLiteral("(00:00:00:00:00:96)"));
    EXPECT_EQ(s.devices[151].name, QStringLiteral("NAME150"));
}

TEST_F(FakeBluetoothTest, brokenScenarioLeavesAMachineWithoutBluetooth)
{
    const QString bad = m_dir.filePath(QStringLiteral("bad.ini"));
    QFile file(bad);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The address has three bytes instead of six, so the file opens but its content is rejected;
    // the other path in the loop does not exist at all.
    file.write("[device1]\naddress=00:11:22\n");
    file.close();
    for (const QString &path : {bad, m_dir.filePath(QStringLiteral("missing.ini"))}) {
        QString error;
        EXPECT_FALSE(bt.loadScenario(path, &error));
        EXPECT_FALSE(error.isEmpty());
        // The default scenario has a stack, so its absence here shows that a failed load replaces
        // the scenario rather than keeping the earlier one.
        EXPECT_FALSE(bt.stackStatus().present);
        EXPECT_EQ(bt.startDiscovery(8000), BtError::NoStack);
    }
}

TEST_F(FakeBluetoothTest, stackAndRadioStates)
{
    // The radio count is what the backend reports, not what the scenario holds: with the API not
    // loaded the default single radio is hidden. A radio without power is still listed, yet
    // discovery answers NoRadio.
    const struct {
        const char *stack;
        bool present, api;
        int radios;
        BtError discovery;
    } cases[] = {
        {"present=false", false, false, 0, BtError::NoStack}, {"api=false", true, false, 0, BtError::NoStack},
        {"radios=0", true, true, 0, BtError::NoRadio},        {"powered=false", true, true, 1, BtError::NoRadio},
        {"radios=2", true, true, 2, BtError::None},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stack);
        load(QByteArray("[stack]\n").append(c.stack).append('\n').constData());
        const BtStackStatus status = bt.stackStatus();
        EXPECT_EQ(status.present, c.present);
        EXPECT_EQ(status.apiLoaded, c.api);
        const QList<BtRadio> radios = bt.radios();
        ASSERT_EQ(radios.size(), c.radios);
        if (!radios.isEmpty()) {
            EXPECT_EQ(radios[0].powered, std::strcmp(c.stack, "powered=false") != 0);
        }
        EXPECT_EQ(bt.startDiscovery(8000), c.discovery);
    }
}

TEST_F(FakeBluetoothTest, discoveryListsOnlyDevicesSeenInThisRunAfterItsTime)
{
    load("[device1]\naddress=00:11:22:33:44:01\nname=A\n"
         "[device2]\naddress=00:11:22:33:44:02\nname=B\nseen=false\npaired=true\n"
         "[device3]\naddress=00:11:22:33:44:03\nname=C\n");
    ASSERT_EQ(bt.startDiscovery(8000), BtError::None);
    EXPECT_EQ(bt.startDiscovery(8000), BtError::Busy);
    // Stops one millisecond short of the requested 8000, so that the completion is pinned to its
    // exact time by the next step.
    scheduler.advance(7999);
    EXPECT_EQ(events.log, QStringList({"0 started"}));
    scheduler.advance(1);
    EXPECT_EQ(events.log.last(), QStringLiteral("8000 complete 0 %1 %2").arg(kA, kC));

    QString name;
    // Being out of range affects the name query but not the pairing state: the same device still
    // answers as paired below.
    EXPECT_EQ(bt.deviceName(kB, &name), BtError::NotFound) << "a remembered device out of range has no name";
    bool paired = false;
    EXPECT_EQ(bt.devicePaired(kB, &paired), BtError::None);
    EXPECT_TRUE(paired);
    EXPECT_EQ(bt.startDiscovery(8000), BtError::None) << "a new discovery may start once one completed";
}

TEST_F(FakeBluetoothTest, discoveryErrorAndNothingFound)
{
    // The scenario's own duration of 100 ms wins over the 8000 ms the caller asks for. The start
    // still succeeds; the error arrives only with the completion.
    load("[stack]\ndiscoveryError=true\ndiscoveryMs=100\n[device1]\naddress=00:11:22:33:44:01\nname=A\n");
    ASSERT_EQ(bt.startDiscovery(8000), BtError::None);
    scheduler.advance(100);
    EXPECT_EQ(events.log.last(), QStringLiteral("100 complete 4"));

    load("[stack]\n");
    events.log.clear();
    ASSERT_EQ(bt.startDiscovery(8000), BtError::None);
    scheduler.advance(8000);
    // The clock stood at 100 when this discovery began, and the new scenario has no duration of
    // its own, so the caller's 8000 applies: 100 + 8000 = 8100.
    EXPECT_EQ(events.log.last(), QStringLiteral("8100 complete 0"));
}

TEST_F(FakeBluetoothTest, nameQueriesReportFailuresAndTheNameAfterOurPairing)
{
    load("[device1]\naddress=00:11:22:33:44:01\nname=NAME\nrenamed=RENAMED\n"
         "[device2]\naddress=00:11:22:33:44:02\nnameError=true\n");
    QString name = QStringLiteral("stale");
    EXPECT_EQ(bt.deviceName(kB, &name), BtError::Failed);
    EXPECT_TRUE(name.isEmpty()) << "a failed query leaves no old value behind";
    EXPECT_EQ(bt.deviceName(QStringLiteral("junk"), &name), BtError::NotFound);
    // A bare address finds the same device as the parenthesised form.
    EXPECT_EQ(bt.deviceName(QStringLiteral("00:11:22:33:44:01"), &name), BtError::None);
    EXPECT_EQ(name, QStringLiteral("NAME"));

    ASSERT_EQ(bt.pair(kA, QString()), BtError::None);
    // The default pairing time is 1000 ms; the new name is reported once the pairing has finished.
    scheduler.advance(1000);
    EXPECT_EQ(bt.deviceName(kA, &name), BtError::None);
    EXPECT_EQ(name, QStringLiteral("RENAMED"));
}

TEST_F(FakeBluetoothTest, pairingOutcomes)
{
    // A device without a required PIN accepts any; one that has a PIN fails with AuthFailed on a
    // wrong or empty one; a forced pairing error is reported even though no PIN is required.
    const struct {
        const char *device;
        const char *pin;
        BtError error;
    } cases[] = {
        {"", "9427", BtError::None},
        {"pin=1234", "1234", BtError::None},
        {"pin=1234", "4321", BtError::AuthFailed},
        {"pin=1234", "", BtError::AuthFailed},
        {"pairError=8", "9427", BtError::Timeout},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.device);
        SCOPED_TRACE(c.pin);
        load(QByteArray("[device1]\naddress=00:11:22:33:44:01\nname=A\n").append(c.device).append('\n').constData());
        events.log.clear();
        // The clock is not reset between rows, so the expected time is relative: the first row
        // ends at 1000, the second starts there and ends at 2000.
        const qint64 start = scheduler.nowMs();
        ASSERT_EQ(bt.pair(kA, QString::fromLatin1(c.pin)), BtError::None);
        EXPECT_EQ(bt.pair(kA, QString::fromLatin1(c.pin)), BtError::Busy);
        scheduler.advance(1000);
        // Comparing the whole log also proves that the second call, refused as Busy, produces no
        // event of its own.
        EXPECT_EQ(events.log,
                  QStringList{QStringLiteral("%1 paired %2 %3").arg(start + 1000).arg(kA).arg(btErrorCode(c.error))});
        bool paired = false;
        EXPECT_EQ(bt.devicePaired(kA, &paired), BtError::None);
        EXPECT_EQ(paired, c.error == BtError::None);
        EXPECT_FALSE(bt.requestPin(kA)) << "the agent stops answering when the pairing ends";
        for (const QString &call : bt.calls()) {
            // The first test skips the row with an empty PIN, because every string contains the
            // empty string. A PIN added to the table must not be part of the address, or this
            // check would fail without a leak.
            EXPECT_FALSE(*c.pin && call.contains(QString::fromLatin1(c.pin))) << "a PIN was recorded";
        }
    }
    EXPECT_EQ(bt.pair(kC, QStringLiteral("1")), BtError::NotFound);
}

TEST_F(FakeBluetoothTest, agentRefusesOtherDevicesWhilePairing)
{
    load("[device1]\naddress=00:11:22:33:44:01\npin=1234\n"
         "[device2]\naddress=00:11:22:33:44:02\npinRequestAtMs=500\n"
         "[device3]\naddress=00:11:22:33:44:03\npinRequestAtMs=2000\n");
    ASSERT_EQ(bt.pair(kA, QStringLiteral("1234")), BtError::None);
    scheduler.advance(3000);
    // The second device asks at 500, during the pairing, and is refused because the agent answers
    // only for the device being paired. The third asks at 2000, after the pairing ended at 1000,
    // and is refused too.
    EXPECT_EQ(bt.calls(),
              QStringList({"pair " + kA, "agent refused " + kB, "agent answered " + kA, "agent refused " + kC}));
    EXPECT_EQ(events.log, QStringList({"1000 paired " + kA + " 0"}));
}

TEST_F(FakeBluetoothTest, unpairingForgetsThePairingAndClosesTheLink)
{
    load("[device1]\naddress=00:11:22:33:44:01\npaired=true\ncom=7\nopenDelayMs=0\n");
    ASSERT_EQ(bt.openPort(kA), BtError::None);
    // Lets the open with zero delay be reported while the clock stays at 0.
    scheduler.advance(0);
    EXPECT_EQ(bt.unpair(kA), BtError::None);
    bool paired = true;
    EXPECT_EQ(bt.devicePaired(kA, &paired), BtError::None);
    EXPECT_FALSE(paired);
    // Unpairing announces the closing of the open link itself, without a closePort call.
    EXPECT_EQ(events.log, QStringList({"0 opened " + kA + " COM7 0", "0 closing " + kA + " COM7"}));
    EXPECT_TRUE(bt.openPorts().isEmpty());
    EXPECT_EQ(bt.unpair(kB), BtError::NotFound);
}

TEST_F(FakeBluetoothTest, portOpenOutcomes)
{
    load("[device1]\naddress=00:11:22:33:44:01\npaired=true\ncom=12\nopenDelayMs=300\n"
         "[device2]\naddress=00:11:22:33:44:02\npaired=true\nopenError=4\n"
         "[device3]\naddress=00:11:22:33:44:03\nopenFails=true\npaired=true\n"
         "[device4]\naddress=00:11:22:33:44:04\n");
    const QString d = QStringLiteral("(00:11:22:33:44:04)");
    ASSERT_EQ(bt.openPort(kA), BtError::None);
    EXPECT_EQ(bt.openPort(kA), BtError::Busy);
    ASSERT_EQ(bt.openPort(kB), BtError::None);
    // A refused call returns its error at once and leaves no event, so this device is missing from
    // the log below.
    EXPECT_EQ(bt.openPort(kC), BtError::Failed) << "the call itself is refused";
    ASSERT_EQ(bt.openPort(d), BtError::None);
    scheduler.advance(1000);
    // Opens of different devices run side by side, each with its own delay: 300 as scripted, 500
    // by default. A failed open reports COM0 with its error code.
    EXPECT_EQ(events.log, QStringList({"300 opened " + kA + " COM12 0", "500 opened " + kB + " COM0 4",
                                       "500 opened " + d + " COM0 5"}))
        << "an unpaired device refuses the link";
    EXPECT_EQ(bt.openPorts(), QList<int>{12});
}

TEST_F(FakeBluetoothTest, closeAndRemoteDropAreAnnouncedBeforeThePortGoes)
{
    load("[device1]\naddress=00:11:22:33:44:01\npaired=true\ncom=5\nopenDelayMs=100\ndropAfterMs=2000\n");
    QList<int> openDuringEvent;
    events.onClosing = [&] { openDuringEvent = bt.openPorts(); };

    ASSERT_EQ(bt.openPort(kA), BtError::None);
    scheduler.advance(2100);
    EXPECT_EQ(events.log, QStringList({"100 opened " + kA + " COM5 0", "2100 closing " + kA + " COM5"}));
    // The port is still listed while the closing event is delivered, and is gone once the callback
    // has returned.
    EXPECT_EQ(openDuringEvent, QList<int>{5});
    EXPECT_TRUE(bt.openPorts().isEmpty());

    // A link closed by us is not dropped again later, and its drop timer does
    // not reach the next link.
    events.log.clear();
    ASSERT_EQ(bt.openPort(kA), BtError::None);
    scheduler.advance(100);
    bt.closePort(kA);
    ASSERT_EQ(bt.openPort(kA), BtError::None);
    // The link closed at 2200 would have dropped at 4200. This advance ends at 4250, past that
    // time but before the new link's own drop at 2300 + 2000 = 4300, so a stale timer would show
    // up as an extra event.
    scheduler.advance(2050);
    EXPECT_EQ(events.log, QStringList({"2200 opened " + kA + " COM5 0", "2200 closing " + kA + " COM5",
                                       "2300 opened " + kA + " COM5 0"}));
    scheduler.advance(100);
    EXPECT_EQ(events.log.last(), "4300 closing " + kA + " COM5");

    // Closing while the open is under way: no open event follows.
    events.log.clear();
    ASSERT_EQ(bt.openPort(kA), BtError::None);
    bt.closePort(kA);
    // Far beyond the open delay of 100 and the drop time of 2000, so neither an open nor a closing
    // event can still be pending.
    scheduler.advance(5000);
    EXPECT_TRUE(events.log.isEmpty());
}

TEST_F(FakeBluetoothTest, everyCallIsRecorded)
{
    load("[device1]\naddress=00:11:22:33:44:01\npaired=true\n");
    QString name;
    bool paired = false;
    bt.stackStatus();
    bt.radios();
    bt.startDiscovery(8000);
    bt.deviceName(kA, &name);
    bt.devicePaired(kA, &paired);
    bt.pair(kA, QStringLiteral("9427"));
    bt.openPort(kA);
    bt.closePort(kA);
    bt.unpair(kA);
    // Time never advances here, so the list holds only the direct calls in order, without agent
    // answers; the pair entry carries the address but not the PIN.
    EXPECT_EQ(bt.calls(),
              QStringList({"stackStatus", "radios", "startDiscovery 8000", "deviceName " + kA, "devicePaired " + kA,
                           "pair " + kA, "openPort " + kA, "closePort " + kA, "unpair " + kA}));
}

TEST_F(FakeBluetoothTest, createBluetoothPicksTheScenarioNamedInTheEnvironment)
{
    const QString path = m_dir.filePath(QStringLiteral("env.ini"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[stack]\nradios=3\nrecord=calls.txt\n");
    file.close();
    qputenv(kBluetoothScenarioEnv, path.toUtf8());
    auto fromEnv = createBluetooth(scheduler);
    // The variable is needed only during creation; clearing it at once keeps it from steering
    // backends created later in the same process.
    qunsetenv(kBluetoothScenarioEnv);
    EXPECT_EQ(fromEnv->radios().size(), 3);
    bool paired = true;
    EXPECT_EQ(fromEnv->devicePaired(kA, &paired), BtError::NotFound);

    QFile calls(m_dir.filePath(QStringLiteral("calls.txt")));
    ASSERT_TRUE(calls.open(QIODevice::ReadOnly));
    // The file is read while the backend still exists, so each call must have reached the disk by
    // now and not only at destruction. The failed query is recorded as well.
    EXPECT_EQ(calls.readAll(), "radios\ndevicePaired " + kA.toUtf8() + "\n")
        << "a program on this backend leaves its calls beside the scenario";
}

} // namespace
