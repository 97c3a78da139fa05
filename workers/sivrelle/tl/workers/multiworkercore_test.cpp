/*
 * Drives the whole worker against a scripted Bluetooth backend in virtual time and checks what it
 * leaves in its ini files, its status and memo texts, the list rows and the recorded backend
 * calls. WorkerFixture builds a temporary program folder; a test adjusts the scenario, calls
 * start(), and then moves the clock with runTo(). Many of the times rest on the same schedule:
 * discovery begins at 5 s, ends at 13 s, and the request or the walk follows 100 ms later. The
 * last long test replaces the script with random timing over 200 seeds and checks rules instead of
 * fixed results. One test stands apart and compares the language files with the built-in texts.
 */
#include "tl/workers/multiworkercore.h"

#include "tl/platform/fakebluetooth.h"
#include "tl/platform/virtualscheduler.h"
#include "tl/workerfiles.h"
#include "tl/workers/sivrelletexts.h"

#include "testfiles.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <random>

#include <gtest/gtest.h>

using namespace tl::workers;
using namespace tl::platform;
namespace wf = tl::workerfiles;

using tl::testing::put;
using tl::testing::readAll;

namespace {

// The number is padded to two digits, so addressOf(2) ends in 02 and each device of a test has its
// own address.
QString addressOf(int n) { return QStringLiteral("(00:11:22:33:44:%1)").arg(n, 2, 10, QLatin1Char('0')); }

// The port number follows from n: device 2 opens COM 42, which is how the tests tell whose link
// sits in a slot. An unpaired device expects the PIN that the fixture writes to btdefaults.ini, so
// pairing succeeds unless a test changes one of the two.
FakeBtDevice device(int n, const QString &name, bool paired = false)
{
    FakeBtDevice d;
    d.address = addressOf(n);
    d.name = name;
    d.paired = paired;
    d.pin = paired ? QString() : QStringLiteral("9427");
    d.com = 40 + n;
    return d;
}

bool isEmpty(const wf::DeviceEntry &e) { return e.device.isEmpty() && e.com == 0 && e.address.isEmpty(); }

// A program folder with the shipped PIN, the scripted backend in virtual
// time and the worker.
// A folder in memory where there is one: the many seeds below write the
// worker's files thousands of times and each write waits for the disk.
QString memoryFolder()
{
    return QFileInfo(QStringLiteral("/dev/shm")).isWritable()
               ? QStringLiteral("/dev/shm/tl_sivrelle_XXXXXX")
               : QDir::tempPath() + QStringLiteral("/tl_sivrelle_XXXXXX");
}

// Changes to scenario belong between construction and start(), which hands it to the backend;
// later ones go through bt->setScenario(). The constructor only writes files, so a test can also
// add or replace ini files before the worker reads them.
struct WorkerFixture {
    explicit WorkerFixture(QList<FakeBtDevice> devices, QByteArray btd = "[BDT]\r\nDevName=OXI\r\n",
                           const QString &folderTemplate = {})
        : dir(folderTemplate.isEmpty() ? QDir::tempPath() + QStringLiteral("/tl_sivrelle_XXXXXX") : folderTemplate)
    {
        put(path("lan/btdefaults.ini"), "[parameter]\r\nPrpass=9427\r\n");
        // A null btd leaves the file out, while an empty one would still write an empty file.
        if (!btd.isNull())
            put(path("BTD.ini"), btd);
        scenario.devices = std::move(devices);
        scenario.discoveryMs = 8000;
    }
    QString path(const char *name) const { return dir.path() + QLatin1Char('/') + QLatin1String(name); }
    MultiWorkerCore &start()
    {
        // The backend has to exist before the worker, which takes a reference to it and registers
        // for its events.
        bt = std::make_unique<FakeBluetooth>(scheduler, scenario);
        // Stands in for the test-open of a COM port: it notes the number and answers by
        // portUsable, read at the moment of the call, so a test can set the flag after building
        // the fixture.
        MultiWorkerEnvironment env{scheduler, *bt, [this](int com) {
                                       tested << com;
                                       return portUsable ? PortTest::Opened : PortTest::Failed;
                                   }};
        // The worker's clock runs with the scheduler, so times it takes from here agree with the
        // virtual time a test has advanced.
        env.now = [this] { return QDateTime(QDate(2026, 12, 17), QTime(10, 0)).addMSecs(scheduler.nowMs()); };
        core = std::make_unique<MultiWorkerCore>(dir.path(), env);
        // Connected before core->start(), so the statuses and memo lines of the start steps are
        // caught as well.
        QObject::connect(core.get(), &MultiWorkerCore::statusChanged, [this](const QString &s) { statuses << s; });
        QObject::connect(core.get(), &MultiWorkerCore::memoChanged, [this] {
            // Clearing the memo may announce a change too, and last() on an empty list is not
            // allowed. Each line is kept with its virtual time, from which the walk test measures
            // its gaps.
            if (!core->memo().isEmpty())
                memo << qMakePair(scheduler.nowMs(), core->memo().last());
        });
        core->start();
        return *core;
    }
    // The first discovery completes at 13 s; a served request opens its
    // port about 2.6 s later.
    void runTo(qint64 ms) { scheduler.advance(ms - scheduler.nowMs()); }
    // Compares the whole recorded text, so "pair" with an address does not also count the "unpair"
    // call for that address.
    int count(const QString &call) const { return int(bt->calls().count(call)); }
    wf::OpenSlots openList() const { return wf::readOpenSlots(path("BTOpenDev.ini")); }
    wf::AddrSelection answer() const { return wf::readAddrSelection(path("BTAddrSel.ini")); }
    void request(int n, const QString &name, int selPort = -1)
    {
        // An ASSERT in a helper leaves only the helper: the test itself goes on after a failed
        // write, with the failure recorded.
        ASSERT_TRUE(wf::writeConnectRequest(path("BTAddrSel.ini"), addressOf(n), name));
        // The request is written with selPort=-1, meaning the first free slot; this swaps in a
        // named slot such as selPort=2 by replacing the text.
        if (selPort != -1)
            put(path("BTAddrSel.ini"),
                readAll(path("BTAddrSel.ini")).replace("selPort=-1", "selPort=" + QByteArray::number(selPort)));
    }
    QStringList memoLines(const QString &prefix) const
    {
        QStringList out;
        for (const auto &[ms, line] : memo)
            if (line.startsWith(prefix))
                out << line;
        return out;
    }

    // Members are destroyed from the bottom up: the worker goes first, and its destructor still
    // calls the backend; the backend goes before the scheduler, and the folder goes last.
    QTemporaryDir dir;
    VirtualScheduler scheduler;
    FakeBtScenario scenario;
    bool portUsable = true;
    QList<int> tested;
    QStringList statuses;
    QList<QPair<qint64, QString>> memo;
    std::unique_ptr<FakeBluetooth> bt;
    std::unique_ptr<MultiWorkerCore> core;
};

} // namespace

TEST(MultiWorkerCore, startClearsTheOpenListRunsDiscoveryAndListsAcceptedNames)
{
    WorkerFixture f({device(1, QStringLiteral("OXI:12")), device(2, QStringLiteral("PHONE")),
                     device(3, QStringLiteral(" OXI")), device(4, QStringLiteral("OXI"))});
    // Index 1 is device 2, whose name query will fail; it has to be set before start() passes the
    // scenario on.
    f.scenario.devices[1].nameFails = true;
    put(f.path("BTOpenDev.ini"), "[System]\r\nDEVICE1=stale\r\nCOM1=9\r\n");
    put(f.path("BTStop.ini"), "[System]\r\nEndFlag=1\r\n");
    MultiWorkerCore &core = f.start();
    // No virtual time has passed yet, so these checks see what start() itself did: the stale slot
    // file is gone and the stop flag is cleared.
    EXPECT_FALSE(QFile::exists(f.path("BTOpenDev.ini")));
    EXPECT_FALSE(wf::readStopFlag(f.path("BTStop.ini")));
    EXPECT_EQ(core.pin(), QStringLiteral("9427"));
    // LinkState=1 marks the request as served already, which keeps the worker from walking the
    // list.
    put(f.path("BTAddrSel.ini"), "[System]\r\nLinkState=1\r\n");
    f.runTo(13000);
    EXPECT_EQ(f.count(QStringLiteral("startDiscovery 8000")), 1);
    // Exact names and names before ":"; a leading blank or a failed query is not listed.
    const auto listed = wf::readScanList(f.path("BTScanDev.ini"));
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(listed[0], (wf::ScannedDevice{QStringLiteral("OXI:12"), addressOf(1)}));
    EXPECT_EQ(listed[1], (wf::ScannedDevice{QStringLiteral("OXI"), addressOf(4)}));
    ASSERT_EQ(core.devices().rowCount(), 2);

    // "All Device": every device, an unnamed one as "Error " and its code.
    core.setAllDevice(true);
    // The clock stands still here, so the rows come from the discovery already made. The list
    // keeps the order found: index 1 is the device without a name, index 2 the one with the
    // leading blank.
    ASSERT_EQ(core.devices().rowCount(), 4);
    EXPECT_EQ(core.devices().rows()[1].name, QStringLiteral("Error 4"));
    EXPECT_EQ(core.devices().rows()[1].paired, QStringLiteral("No"));
    EXPECT_EQ(core.devices().rows()[2].name, QStringLiteral(" OXI"));
    core.setAllDevice(false);
    EXPECT_EQ(core.devices().rowCount(), 2);
}

// The discovery ends at 13 s, the request is served at 13.1 s and the port opens at about 15.7 s,
// so 17 s leaves some room. Device 1 is accepted as well but must stay unpaired, because a pending
// request takes the place of the walk.
TEST(MultiWorkerCore, aRequestGoesToTheFirstFreeSlotAndIsAnswered)
{
    WorkerFixture f({device(1, QStringLiteral("OXI:12")), device(2, QStringLiteral("OXI:34"))});
    MultiWorkerCore &core = f.start();
    f.request(2, QStringLiteral("OXI:34"));
    f.runTo(17000);
    EXPECT_TRUE(f.bt->calls().contains(QStringLiteral("agent answered ") + addressOf(2)));
    EXPECT_EQ(f.count(QStringLiteral("pair ") + addressOf(1)), 0);
    const wf::AddrSelection a = f.answer();
    EXPECT_TRUE(a.linkState);
    EXPECT_EQ(a.device, QStringLiteral("OXI:34"));
    EXPECT_EQ(a.com, 42);
    EXPECT_EQ(a.address, addressOf(2)); // the request's own keys stay
    const wf::OpenSlots table = f.openList();
    EXPECT_EQ(table[0].device, QStringLiteral("OXI:34"));
    EXPECT_EQ(table[0].address, addressOf(2));
    EXPECT_EQ(table[0].com, 42);
    // The table counts from 0 and the slots from 1, so these are slots 2 to 7. currentSlot() below
    // counts from 1.
    for (int n = 1; n < 7; ++n)
        EXPECT_EQ(table[n].com, 0);
    // One entry proves that the port was test-opened once, and that no other port was tried.
    EXPECT_EQ(f.tested, QList<int>{42});
    EXPECT_EQ(core.devices().rows()[1].com, QStringLiteral("42"));
    EXPECT_EQ(core.devices().rows()[1].paired, QStringLiteral("Yes"));
    EXPECT_FALSE(core.discovering());
    EXPECT_EQ(core.currentSlot(), 1);

    // A request already served (LinkState 1) connects nothing more.
    f.runTo(40000);
    EXPECT_EQ(f.count(QStringLiteral("openPort ") + addressOf(2)), 1);
    EXPECT_EQ(f.count(QStringLiteral("openPort ") + addressOf(1)), 0);
}

// One writer spells the request file "BTaddrSel.ini": it is the same file.
TEST(MultiWorkerCore, aRequestSpeltInAnotherCaseIsServedAndAnsweredInPlace)
{
    WorkerFixture f({device(1, QStringLiteral("OXI:12")), device(2, QStringLiteral("OXI:34"))});
    ASSERT_TRUE(wf::writeConnectRequest(f.path("BTaddrSel.ini"), addressOf(2), QStringLiteral("OXI:34")));
    f.start();
    f.runTo(17000);
    EXPECT_EQ(f.count(QStringLiteral("pair ") + addressOf(1)), 0);
    EXPECT_EQ(f.openList()[0].address, addressOf(2));
    const wf::AddrSelection a = wf::readAddrSelection(f.path("BTaddrSel.ini"));
    EXPECT_TRUE(a.linkState);
    EXPECT_EQ(a.com, 42);
    // This check needs a file system that tells upper and lower case apart; it proves that the
    // answer went into the file the request came in, not into a second one.
    EXPECT_FALSE(QFile::exists(f.path("BTAddrSel.ini")));
}

// Each stretch between two requests is at least 17 s. From an idle cycle the worst case is 5 s to
// the next tick, 8 s of discovery, 0.1 s of delay and about 2.6 s to connect, 15.7 s in all.
TEST(MultiWorkerCore, aRepeatedRequestTakesNoSlotAndIsAnsweredOnlyFromTheSlotUsedLast)
{
    WorkerFixture f({device(1, QStringLiteral("OXI:1")), device(2, QStringLiteral("OXI:2"))});
    f.start();
    f.request(1, QStringLiteral("OXI:1"));
    f.runTo(17000);
    ASSERT_TRUE(f.answer().linkState);
    f.request(2, QStringLiteral("OXI:2"));
    f.runTo(35000);
    ASSERT_TRUE(f.answer().linkState);
    ASSERT_EQ(f.openList()[1].address, addressOf(2));

    // Device 1 again: already open in slot 1, while slot 2 was used last.
    f.request(1, QStringLiteral("OXI:1"));
    f.runTo(52000);
    // Writing the request put LinkState back to 0, and it stays 0: the device is open in slot 1,
    // but the last slot used is 2. The worker says so in a status instead and opens nothing.
    EXPECT_FALSE(f.answer().linkState);
    EXPECT_EQ(f.count(QStringLiteral("openPort ") + addressOf(1)), 1);
    EXPECT_TRUE(f.statuses.contains(QStringLiteral("Already open selected device COM 41 , Address : ") + addressOf(1)));
    // Device 2 again: it sits in the slot used last, so the answer comes.
    f.request(2, QStringLiteral("OXI:2"));
    f.runTo(70000);
    EXPECT_TRUE(f.answer().linkState);
    EXPECT_EQ(f.answer().com, 42);
    EXPECT_EQ(f.count(QStringLiteral("openPort ") + addressOf(2)), 1);
}

// An attempt takes about 2.6 s and the pause after it at most 1 s, so 4 s a device is enough: nine
// devices are checked at 48 s, three at 24 s, just ahead of the cycle's tick at 25 s.
TEST(MultiWorkerCore, withoutARequestTheListIsWalkedOneDeviceASecondAfterTheLast)
{
    // Nine accepted devices: slot 7 ends the walk; three: the last row does.
    for (const int devices : {9, 3}) {
        QList<FakeBtDevice> list;
        for (int n = 1; n <= devices; ++n)
            list << device(n, QStringLiteral("OXI:%1").arg(n));
        WorkerFixture f(list);
        MultiWorkerCore &core = f.start();
        f.runTo(12000 + devices * 4000); // before the next discovery
        const int opened = std::min(devices, 7);
        const wf::OpenSlots table = f.openList();
        // Slot n holds device n because the walk follows the list and takes the first free slot.
        // With three devices slots 4 to 7 must show 0; with nine, devices 8 and 9 find no slot and
        // are not even paired.
        for (int n = 1; n <= 7; ++n)
            EXPECT_EQ(table[n - 1].com, n <= opened ? 40 + n : 0) << devices << " slot " << n;
        for (int n = opened + 1; n <= devices; ++n)
            EXPECT_EQ(f.count(QStringLiteral("pair ") + addressOf(n)), 0) << n;
        // Each attempt begins at most one second after the previous one ended.
        QList<qint64> ends, begins;
        // The memo lines mark both ends of an attempt; their count has to match the opened ports
        // before the gaps are compared, or the indexes below would pair the wrong attempts.
        for (const auto &[ms, line] : f.memo) {
            if (line.startsWith(QStringLiteral("connectDevice ")))
                begins << ms;
            if (line.contains(QStringLiteral("PortAfterOpen ok")))
                ends << ms;
        }
        ASSERT_EQ(begins.size(), opened);
        ASSERT_EQ(ends.size(), opened);
        for (int i = 1; i < opened; ++i) {
            // Strictly greater: the next attempt may not start in the same millisecond in which
            // the last one ended, so two attempts never overlap.
            EXPECT_GT(begins[i], ends[i - 1]);
            EXPECT_LE(begins[i] - ends[i - 1], 1000);
        }
        EXPECT_TRUE(core.controls().pairOpenAll);
        // With slot 7 open and current, no further discovery starts.
        f.runTo(f.scheduler.nowMs() + 30000);
        // Nine devices leave slot 7 filled and used last, which stops the cycle after its first
        // discovery; three leave it running.
        if (devices == 9)
            EXPECT_EQ(f.count(QStringLiteral("startDiscovery 8000")), 1);
        else
            EXPECT_GT(f.count(QStringLiteral("startDiscovery 8000")), 1);
    }
}

// The name with the leading blank fails the rule of the accepted list, so the walk passes device 1
// over and device 2 gets slot 1. A request names its device directly and does not pass that rule,
// so device 1 then gets slot 2.
TEST(MultiWorkerCore, aBlankLedNameIsNotWalkedButARequestConnectsIt)
{
    WorkerFixture f({device(1, QStringLiteral(" OXI")), device(2, QStringLiteral("OXI"))});
    f.start();
    f.runTo(20000);
    EXPECT_EQ(f.count(QStringLiteral("pair ") + addressOf(1)), 0);
    EXPECT_EQ(f.openList()[0].address, addressOf(2));
    f.request(1, QStringLiteral(" OXI"));
    f.runTo(40000);
    EXPECT_TRUE(f.answer().linkState);
    EXPECT_EQ(f.openList()[1].address, addressOf(1));
    // The blank is part of the name and has to reach the file unchanged.
    EXPECT_TRUE(readAll(f.path("BTOpenDev.ini")).contains("\nDEVICE2= OXI\n"));
}

TEST(MultiWorkerCore, aFullTableOrAnOccupiedSlotIsRefusedAndNoLinkIsTakenOver)
{
    // The first case has no free slot at all; the second has five, but the request names one that
    // is taken. Both must be refused without moving the device that holds the slot.
    const struct {
        int devicesOpen;
        int selPort;
        const char *status;
    } cases[] = {
        {7, -1, "All 7 port slots are in use."},
        {2, 2, "Port slot 2 is in use by another device."},
    };
    for (const auto &c : cases) {
        QList<FakeBtDevice> devices;
        for (int n = 1; n <= c.devicesOpen; ++n)
            devices << device(n, QStringLiteral("OXI:%1").arg(n));
        devices << device(8, QStringLiteral("OTHER"));
        WorkerFixture f(devices);
        MultiWorkerCore &core = f.start();
        if (c.selPort < 0) {
            // The walk fills all seven; the connect of an eighth by hand.
            f.runTo(13000 + 7 * 4000);
            ASSERT_EQ(f.bt->openPorts().size(), 7);
            // With slot 7 used last the cycle no longer discovers and would not serve this file.
            // It is written so that the later check can show it stays unanswered, while
            // connectPort() makes the attempt.
            f.request(8, QStringLiteral("OTHER"));
            core.setRequestFields(addressOf(8), QStringLiteral("OTHER"));
            core.connectPort();
        } else {
            for (int n = 1; n <= c.devicesOpen; ++n) {
                // Each device asks for its own slot by number, so slot 2 is sure to hold device 2
                // when device 8 asks for it.
                f.request(n, QStringLiteral("OXI:%1").arg(n), n);
                const qint64 limit = f.scheduler.nowMs() + 30000;
                // Steps of half a second, with a limit of 30 s so that an unanswered request fails
                // the test rather than looping for ever.
                while (!f.answer().linkState && f.scheduler.nowMs() < limit)
                    f.scheduler.advance(500);
                ASSERT_TRUE(f.answer().linkState) << n;
            }
            f.request(8, QStringLiteral("OTHER"), c.selPort);
        }
        const QByteArray before = readAll(f.path("BTOpenDev.ini"));
        f.runTo(f.scheduler.nowMs() + 20000);
        EXPECT_TRUE(f.statuses.contains(QString::fromLatin1(c.status))) << c.status;
        EXPECT_FALSE(f.answer().linkState);
        // No pair call for device 8: the refusal comes before pairing, so nothing is left behind
        // on the device.
        EXPECT_EQ(f.count(QStringLiteral("pair ") + addressOf(8)), 0);
        EXPECT_EQ(f.bt->openPorts().size(), c.devicesOpen);
        EXPECT_EQ(readAll(f.path("BTOpenDev.ini")), before);
        EXPECT_TRUE(core.controls().pairOpen);
    }
}

// The close check runs at 27 s and again at 30 s. The first sees the request and only sets the
// pause; the second closes the port, unpairs, clears the request and rewrites the slots. The
// request is written at 26 s, in the middle of a discovery, to show that the close does not wait
// for it to end.
TEST(MultiWorkerCore, closeRequestPausesFirstThenClosesUnpairsAndDiscoversOnce)
{
    WorkerFixture f({device(1, QStringLiteral("OXI:1")), device(2, QStringLiteral("OXI:2"))});
    MultiWorkerCore &core = f.start();
    f.runTo(21000);
    ASSERT_EQ(f.openList()[1].com, 42);
    // The next discovery runs (started at 25 s) when slot 2 is asked to close.
    f.runTo(26000);
    ASSERT_TRUE(core.discovering());
    ASSERT_TRUE(wf::writeCloseSlot(f.path("BTCloseDev.ini"), 2, true));
    f.runTo(27000); // close check at 27 s: pause only
    EXPECT_TRUE(wf::readStopFlag(f.path("BTStop.ini")));
    EXPECT_EQ(f.bt->openPorts().size(), 2);
    EXPECT_EQ(f.count(QStringLiteral("unpair ") + addressOf(2)), 0);
    // Counted before the close, so the one extra discovery that follows can be told apart from
    // those of the cycle.
    const int discoveries = f.count(QStringLiteral("startDiscovery 8000"));
    f.runTo(30000); // the next tick closes
    EXPECT_EQ(f.bt->openPorts(), QList<int>{41});
    EXPECT_EQ(f.count(QStringLiteral("unpair ") + addressOf(2)), 1);
    // Index 1 is slot 2; the flag must be taken back, or the next check would close the slot
    // again.
    EXPECT_FALSE(wf::readCloseSlots(f.path("BTCloseDev.ini"))[1]);
    EXPECT_EQ(f.openList()[1].com, 0);
    EXPECT_EQ(f.openList()[1].address, QString());
    EXPECT_EQ(f.openList()[0].com, 41);
    EXPECT_TRUE(f.memoLines(QStringLiteral("BTCloseDev.ini close index 2")).size() == 1);
    f.runTo(31000); // one discovery 1 s later, though paused
    EXPECT_EQ(f.count(QStringLiteral("startDiscovery 8000")), discoveries + 1);
    f.runTo(60000);
    // The pause still holds after the close, so half a minute later the count has not moved.
    EXPECT_EQ(f.count(QStringLiteral("startDiscovery 8000")), discoveries + 1);
}

TEST(MultiWorkerCore, pauseStopsDiscoveryAndRequestsButKeepsOpenSlots)
{
    WorkerFixture f({device(1, QStringLiteral("OXI:1")), device(2, QStringLiteral("OXI:2"))});
    // Device 2 is out of range at first, so the walk ends with one open slot and a device is left
    // over for the request.
    f.scenario.devices[1].seen = false;
    MultiWorkerCore &core = f.start();
    f.runTo(17000);
    ASSERT_EQ(f.bt->openPorts(), QList<int>{41});
    core.stopDiscovery();
    EXPECT_TRUE(wf::readStopFlag(f.path("BTStop.ini")));
    const int discoveries = f.count(QStringLiteral("startDiscovery 8000"));
    // Copies the scenario and brings device 2 into range, so that from here on only the pause can
    // keep it from being connected.
    f.bt->setScenario([&] {
        FakeBtScenario s = f.scenario;
        s.devices[1].seen = true;
        return s;
    }());
    f.request(2, QStringLiteral("OXI:2"));
    f.runTo(60000);
    // Eight or so ticks of the cycle pass without a discovery, and as requests are served after
    // one, the file waits as well. The open port stays as it is.
    EXPECT_EQ(f.count(QStringLiteral("startDiscovery 8000")), discoveries);
    EXPECT_EQ(f.count(QStringLiteral("pair ") + addressOf(2)), 0);
    EXPECT_EQ(f.openList()[0].com, 41);
    core.startDiscovery();
    EXPECT_FALSE(wf::readStopFlag(f.path("BTStop.ini")));
    // The waiting request is served without being written again: 25 s cover the next tick, the
    // discovery and the connect.
    f.runTo(85000);
    EXPECT_GT(f.count(QStringLiteral("startDiscovery 8000")), discoveries);
    EXPECT_TRUE(f.answer().linkState);
}

// The device is called NEW while the file accepts OXI, so the first scan list is empty. The file
// is then changed between discoveries, and the worker takes the new names and PIN without a
// restart.
TEST(MultiWorkerCore, aChangedBtdAppliesAtTheNextDiscovery)
{
    WorkerFixture f({device(1, QStringLiteral("NEW"))});
    MultiWorkerCore &core = f.start();
    put(f.path("BTAddrSel.ini"), "[System]\r\nLinkState=1\r\n");
    f.runTo(13000);
    EXPECT_EQ(wf::readScanList(f.path("BTScanDev.ini")).size(), 0);
    // Names are separated by commas and the blank after the comma does not count, since NEW is
    // accepted. Prpass here wins over the one in btdefaults.ini.
    put(f.path("BTD.ini"), "[BDT]\r\nDevName=OXI, NEW\r\nPrpass=1111\r\n");
    f.runTo(28000);
    EXPECT_EQ(wf::readScanList(f.path("BTScanDev.ini")).size(), 1);
    EXPECT_EQ(core.pin(), QStringLiteral("1111"));
    // A PIN the user typed stays while BTD.ini gives none.
    put(f.path("BTD.ini"), "[BDT]\r\nDevName=NEW\r\n");
    // Typed after the file lost its Prpass; the following discovery reads the file again and must
    // leave this PIN in place.
    core.setPin(QStringLiteral("2222"));
    f.runTo(43000);
    EXPECT_EQ(core.pin(), QStringLiteral("2222"));
}

TEST(MultiWorkerCore, watchdogEndsAHungDiscoveryAndTheSlotSevenGuardHolds)
{
    WorkerFixture f({device(1, QStringLiteral("OXI"))});
    f.scenario.discoveryMs = 10'000'000; // never completes
    MultiWorkerCore &core = f.start();
    f.runTo(6000);
    ASSERT_TRUE(core.discovering());
    // The first watchdog tick comes 5 s after the discovery began at 5 s, so at 6 s the count
    // still stands at zero.
    EXPECT_EQ(core.searchCount(), QStringLiteral("0s"));
    // One millisecond before the 31st tick: 30 ticks of 5 s have passed, which shows as 150s, and
    // the limit of 30 is reached but not yet exceeded.
    f.runTo(5000 + 155000 - 1);
    EXPECT_TRUE(core.discovering());
    EXPECT_EQ(core.searchCount(), QStringLiteral("150s"));
    EXPECT_EQ(f.count(QStringLiteral("startDiscovery 8000")), 1);
    f.runTo(5000 + 155000); // the 31st tick
    EXPECT_FALSE(core.discovering());
    EXPECT_EQ(f.count(QStringLiteral("stopDiscovery")), 1);
    // The next tick of the cycle, 5 s after the watchdog let go.
    f.runTo(5000 + 160000);
    // The service accepted the new discovery: the old one was stopped.
    EXPECT_EQ(f.count(QStringLiteral("startDiscovery 8000")), 2);
    EXPECT_TRUE(core.discovering());
}

TEST(MultiWorkerCore, exitLeavesSevenEmptySlotsAndUnpairsOnlyWhatThisRunPaired)
{
    // Device 1 was the user's own pairing; device 2 is paired by the worker.
    WorkerFixture f({device(1, QStringLiteral("OXI:1"), true), device(2, QStringLiteral("OXI:2")),
                     device(3, QStringLiteral("HEADSET"), true)});
    MultiWorkerCore &core = f.start();
    f.runTo(25000);
    ASSERT_EQ(f.bt->openPorts().size(), 2);
    f.request(2, QStringLiteral("OXI:2"));
    // Turns the waiting request into an answered one by hand, with no time passing, so that exit()
    // has an answer to withdraw.
    put(f.path("BTAddrSel.ini"), readAll(f.path("BTAddrSel.ini")).replace("LinkState=0", "LinkState=1") + "COM=42\n");
    core.exit();
    // The second call must do nothing; the unpair count of 1 below would show a repeat.
    core.exit();
    EXPECT_TRUE(f.bt->openPorts().isEmpty());
    EXPECT_EQ(f.count(QStringLiteral("unpair ") + addressOf(2)), 1);
    EXPECT_EQ(f.count(QStringLiteral("unpair ") + addressOf(1)), 0);
    EXPECT_EQ(f.count(QStringLiteral("unpair ") + addressOf(3)), 0);
    for (const wf::DeviceEntry &entry : f.openList())
        EXPECT_TRUE(isEmpty(entry));
    // One COM key for each of the seven slots: the empty ones are written out, not left out.
    EXPECT_EQ(readAll(f.path("BTOpenDev.ini")).count("COM"), 7);
    EXPECT_FALSE(f.answer().linkState);
    EXPECT_EQ(f.answer().com, 0);
    // Withdrawing clears the link state and the port but leaves the address the request came with.
    EXPECT_EQ(f.answer().address, addressOf(2));
    const int calls = int(f.bt->calls().size());
    // No backend call in the time after exit: a timer left running would show up here as a new
    // discovery or close.
    f.runTo(60000);
    EXPECT_EQ(f.bt->calls().size(), calls);
}

// Device 1 fails in a different way in each case, while device 2 is sound and comes next in the
// walk. This shows that a failure ends one attempt and not the walk.
TEST(MultiWorkerCore, failuresEndTheAttemptAndFreeTheSlot)
{
    const struct {
        const char *what;
        std::function<void(FakeBtDevice &)> setUp;
        bool usable;
        // The beginning of the expected status; the rest may carry an address or an error text.
        const char *status;
    } cases[] = {
        {"wrong PIN", [](FakeBtDevice &d) { d.pin = QStringLiteral("0000"); }, true, "Except Fail to pair : "},
        {"open refused", [](FakeBtDevice &d) { d.openFails = true; }, true, "Port open error."},
        {"open error", [](FakeBtDevice &d) { d.openError = 4; }, true, "Port open error."},
        {"test-open fails", [](FakeBtDevice &) {}, false, " close 41"},
    };
    for (const auto &c : cases) {
        FakeBtDevice d = device(1, QStringLiteral("OXI"));
        c.setUp(d);
        WorkerFixture f({d, device(2, QStringLiteral("OXI"))});
        f.portUsable = c.usable;
        MultiWorkerCore &core = f.start();
        f.runTo(24000); // both attempts over, the next discovery not yet begun
        EXPECT_TRUE(std::any_of(f.statuses.begin(), f.statuses.end(), [&](const QString &s) {
            return s.startsWith(QLatin1String(c.status));
        })) << c.what;
        EXPECT_EQ(f.count(QStringLiteral("unpair ") + addressOf(1)), 0) << c.what; // nothing of ours to undo
        // Device 2 opens in the first three cases. In the last one the test-open fails for both
        // devices, and each port is closed again.
        EXPECT_TRUE(f.bt->openPorts().size() == (c.usable ? 1 : 0)) << c.what;
        // Slot 1 has to be given up by device 1; device 2 may have taken it since.
        EXPECT_NE(f.openList()[0].address, addressOf(1)) << c.what;
        EXPECT_TRUE(core.controls().pairOpen) << c.what;
        // The walk ended and cleared its flag: the cycle discovered again.
        EXPECT_EQ(f.count(QStringLiteral("startDiscovery 8000")), 2) << c.what;
    }
}

// The port opens at about 15.7 s and drops 3 s later. The checks on both sides of 18.7 s see the
// slot filled and then empty.
TEST(MultiWorkerCore, aDeviceThatDropsItsLinkFreesItsSlot)
{
    FakeBtDevice d = device(1, QStringLiteral("OXI"));
    d.dropAfterMs = 3000;
    WorkerFixture f({d});
    put(f.path("BTAddrSel.ini"), "[System]\r\nLinkState=1\r\n");
    MultiWorkerCore &core = f.start();
    f.runTo(13200);
    core.stopDiscovery(); // the list stays as it is
    core.setSelectedRow(0);
    core.pairOpen();
    f.runTo(16000);
    ASSERT_EQ(f.openList()[0].com, 41);
    ASSERT_EQ(core.devices().rows()[0].com, QStringLiteral("41"));
    f.runTo(19500); // dropped at 18.7 s
    EXPECT_TRUE(isEmpty(f.openList()[0]));
    // The row stays in the list when the link goes; only its port text is cleared.
    ASSERT_EQ(core.devices().rowCount(), 1);
    EXPECT_EQ(core.devices().rows()[0].com, QString());
    EXPECT_EQ(f.memoLines(QStringLiteral("Com 41 closed by the device")).size(), 1);
}

TEST(SivrelleTexts, everyShippedLanguageGivesEveryKeyAndEnglishKeepsTheProgramsOwnTexts)
{
    const SivrelleTexts defaults;
    const SivrelleTexts english = loadSivrelleTexts(QStringLiteral(TL_LAN_SOURCE "/English.ini"));
    EXPECT_EQ(english.chkAllDevice, defaults.chkAllDevice);
    EXPECT_EQ(english.noBluetoothApi, defaults.noBluetoothApi);
    EXPECT_EQ(english.btnPairOpenAll, defaults.btnPairOpenAll);
    for (const char *file :
         {"English.ini", "Chinese.ini", "Tw.ini", "German.ini", "French.ini", "Italiano.ini", "Portuguese.ini"}) {
        QFile f(QStringLiteral(TL_LAN_SOURCE "/") + QLatin1String(file));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << file;
        const QString text = QString::fromUtf8(f.readAll());
        // Cuts out the text from the section's heading to the next line that starts with a
        // bracket, so a key in another section does not count.
        const QString section = text.section(QStringLiteral("[frmBT_n]"), 1).section(QStringLiteral("\n["), 0, 0);
        for (const QString &key : sivrelleTextKeys())
            EXPECT_TRUE(section.contains(QStringLiteral("\n") + key + QLatin1Char('=')))
                << file << " " << key.toStdString();
    }
}

// Random devices, delays, failures, drops, requests and close requests over
// many seeds: the slots never hold a link that is gone, never leak one that
// is open, never hold one device twice, and the cycle never stalls.
TEST(MultiWorkerCore, randomTimingKeepsTheSlotsTrueAndTheCycleAlive)
{
    for (unsigned seed = 1; seed <= 200; ++seed) {
        // A seed gives the same run again with the same standard library, as the distribution's
        // results may differ between libraries. The draws share one sequence, so a pick added or
        // moved changes what follows it for every seed.
        std::mt19937 random(seed);
        const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
        QList<FakeBtDevice> list;
        const int count = pick(1, 9);
        for (int n = 1; n <= count; ++n) {
            // The rough odds for a device: one in five already paired, one in ten with a wrong
            // PIN, one in ten with an open error, one in twenty refusing to open, and one in three
            // dropping its link after 1 to 30 s.
            FakeBtDevice d = device(n, QStringLiteral("OXI:%1").arg(n), pick(0, 4) == 0);
            if (pick(0, 9) == 0)
                d.pin = QStringLiteral("0000");
            d.openDelayMs = pick(10, 3000);
            d.openError = pick(0, 9) == 0 ? 4 : 0;
            d.openFails = pick(0, 19) == 0;
            d.dropAfterMs = pick(0, 2) == 0 ? pick(1000, 30000) : 0;
            list << d;
        }
        WorkerFixture f(list, "[BDT]\r\nDevName=OXI\r\n", memoryFolder());
        f.scenario.discoveryMs = pick(500, 12000);
        f.scenario.pairMs = pick(50, 3000);
        f.portUsable = pick(0, 5) != 0;
        MultiWorkerCore &core = f.start();
        // Compares the slot file with the ports the backend holds open. Equal sorted lists rule
        // out both a slot with a dead link and an open port without a slot; the address check
        // finds a device held twice.
        const auto check = [&] {
            const wf::OpenSlots table = f.openList();
            QList<int> held;
            QStringList addresses;
            for (const wf::DeviceEntry &slot : table) {
                if (slot.com <= 0)
                    continue;
                held << slot.com;
                EXPECT_FALSE(addresses.contains(slot.address)) << "seed " << seed;
                addresses << slot.address;
            }
            QList<int> open = f.bt->openPorts();
            std::sort(held.begin(), held.end());
            std::sort(open.begin(), open.end());
            // A link opened a moment ago is in no slot until its test-open is done.
            EXPECT_EQ(held, open) << "seed " << seed << " at " << f.scheduler.nowMs();
        };
        for (qint64 t = 1000; t <= 100000; t += 1000) {
            // There is no slot file until the worker writes one, since start() removes it.
            f.runTo(t);
            if (QFile::exists(f.path("BTOpenDev.ini")))
                check();
            // New requests stop at 70 s, so those still open have time to settle before the cycle
            // is judged. One in four names a slot, which may well be taken.
            if (t < 70000 && pick(0, 20) == 0)
                f.request(pick(1, count), QStringLiteral("OXI"), pick(0, 3) == 0 ? pick(1, 7) : -1);
            if (t < 70000 && pick(0, 30) == 0) {
                ASSERT_TRUE(wf::writeCloseSlot(f.path("BTCloseDev.ini"), pick(1, 7), true));
            }
            // A close request pauses the worker; without this the cycle would stay still after the
            // first one and the rest of the run would test nothing.
            if (t % 10000 == 0) // the connection window lets a paused worker go on
                wf::writeStopFlag(f.path("BTStop.ini"), false);
            // Stops at the first failing second, so the reported seed and time point to where it
            // began and no later seed hides it.
            if (::testing::Test::HasFailure())
                return;
        }
        // The cycle goes on unless slot 7, used last, holds a device.
        const bool guard = core.currentSlot() == 7 && core.portSlots().at(7).com > 0;
        const int before = f.count(QStringLiteral("startDiscovery 8000"));
        // Another 100 s without new requests; the pause was last cleared at 100 s, so a live cycle
        // must discover again.
        f.runTo(100000 + 100000);
        if (!guard) {
            EXPECT_GT(f.count(QStringLiteral("startDiscovery 8000")), before) << "seed " << seed;
        }
    }
}

TEST(MultiWorkerCore, theDialUpClientConnectsCountsAndDisconnects)
{
    WorkerFixture f({device(1, QStringLiteral("OXI"), true), device(2, QStringLiteral("OXI:2"), true)});
    // Device 2 refuses the link with code 5, which the status has to repeat.
    f.scenario.devices[1].openError = 5;
    put(f.path("BTAddrSel.ini"), "[System]\r\nLinkState=1\r\n"); // no walk
    MultiWorkerCore &core = f.start();
    core.connectClient();
    EXPECT_EQ(core.status(), QStringLiteral("Select device."));
    f.runTo(13200);
    core.stopDiscovery();
    core.setSelectedRow(0);
    core.connectClient();
    // The UUID is the standard Bluetooth service class for dial-up networking.
    EXPECT_TRUE(f.bt->calls().contains(QStringLiteral("connectClient (00:11:22:33:44:01) "
                                                      "00001103-0000-1000-8000-00805f9b34fb 20000")));
    // No time has passed since the first call, so the link is still being made; a second connect
    // is turned down already then, not just once connected.
    core.connectClient();
    EXPECT_EQ(core.status(), QStringLiteral("Client is active."));
    f.runTo(14000);
    EXPECT_EQ(core.status(), QStringLiteral("Connected"));
    f.bt->sendToClient(17);
    EXPECT_EQ(core.status(), QStringLiteral("Size = 17"));
    core.disconnectClient();
    EXPECT_EQ(core.status(), QStringLiteral("Disconnected"));
    // A refused link reports its code; without a radio nothing is tried.
    core.setSelectedRow(1);
    core.connectClient();
    f.runTo(15000);
    EXPECT_EQ(core.status(), QStringLiteral("Unable connect. Error: 5"));
    // Starts from the backend's present scenario so that the devices stay and only the radio goes.
    FakeBtScenario off = f.bt->scenario();
    off.radios = 0;
    f.bt->setScenario(off);
    core.connectClient();
    EXPECT_EQ(core.status(), QStringLiteral("No Bluetooth API was found."));
}

TEST(MultiWorkerCore, theStepsByHandPairOpenUnpairAndCopy)
{
    WorkerFixture f({device(1, QStringLiteral("OXI:1")), device(2, QStringLiteral("OXI:2"))});
    put(f.path("BTAddrSel.ini"), "[System]\r\nLinkState=1\r\n"); // no walk
    MultiWorkerCore &core = f.start();
    f.runTo(13200);
    core.stopDiscovery();
    ASSERT_EQ(core.devices().rowCount(), 2);

    // Without a selection.
    core.copySelected();
    EXPECT_EQ(core.status(), QStringLiteral("Select device"));
    core.openPortOfSelected();
    EXPECT_EQ(core.status(), QStringLiteral("Select device!"));
    // The button comes back after a refusal too, or it would stay disabled with no attempt left to
    // enable it.
    EXPECT_TRUE(core.controls().port);
    core.setRequestFields(QString(), QString());
    core.connectPort();
    EXPECT_EQ(core.status(), QStringLiteral("Invalid address !"));

    // "Pair" takes the first free slot and pairs with the PIN field.
    core.setSelectedRow(1);
    core.pairSelected();
    // The status is set at once, while the pairing itself needs the time run below.
    EXPECT_EQ(core.status(), QStringLiteral("to pair"));
    f.runTo(14500);
    EXPECT_EQ(core.devices().rows()[1].paired, QStringLiteral("Yes"));
    EXPECT_EQ(core.portSlots().at(1).address, addressOf(2));
    // Pairing alone reserves the slot: the address is in it and the port is still 0 until "Port"
    // opens one.
    EXPECT_EQ(core.portSlots().at(1).com, 0);
    core.pairSelected();
    EXPECT_EQ(core.status(), QStringLiteral("Already paired"));

    // "Port" opens that slot's port.
    core.openPortOfSelected();
    // The button stays disabled while the port opens, and is back once the attempt has ended.
    EXPECT_FALSE(core.controls().port);
    EXPECT_EQ(core.status(), QStringLiteral("to open port"));
    f.runTo(16500);
    EXPECT_TRUE(core.controls().port);
    EXPECT_EQ(f.openList()[0].com, 42);
    EXPECT_EQ(core.devices().rows()[1].com, QStringLiteral("42"));
    core.openPortOfSelected();
    EXPECT_EQ(core.status(), QStringLiteral("Port already exists."));

    // "Address ->" and "ConnectPort" for an open device.
    core.copySelected();
    EXPECT_EQ(core.addressField(), addressOf(2));
    // The address is open already, so the call reports the port it has and takes no second slot.
    core.connectPort();
    EXPECT_EQ(core.status(), QStringLiteral("Already open 42 , Address : ") + addressOf(2));

    // "Unpair": the link goes, the slot is free, the paired text is read again.
    core.unpairSelected();
    EXPECT_EQ(core.status(), QStringLiteral("Unpair"));
    // The link, the slot and the row's port text are cleared within the call; the paired text
    // waits for the timer.
    EXPECT_TRUE(f.bt->openPorts().isEmpty());
    EXPECT_EQ(f.openList()[0].com, 0);
    EXPECT_EQ(core.devices().rows()[1].com, QString());
    // The paired check runs 500 ms after the unpair at 16.5 s, so its result is there at 17.1 s.
    f.runTo(17100);
    EXPECT_EQ(core.devices().rows()[1].paired, QStringLiteral("No"));
}
