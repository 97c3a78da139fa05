/*
 * Runs TavroskServer against a scripted Bluetooth backend in virtual time and judges it by what it
 * leaves behind: the files in a temporary folder, the log, the status texts, the device rows and
 * the backend's recorded calls. ServerFixture gathers the scenario, builds backend and server from
 * it in start(), and time then moves only when a test advances the scheduler. Scenario changes
 * must therefore come before start(), while the outcome of the test-open can still be changed
 * later.
 */
#include "tl/workers/tavroskserver.h"

#include "tl/platform/fakebluetooth.h"
#include "tl/platform/virtualscheduler.h"
#include "tl/workerfiles.h"

#include "testfiles.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tl::workers;
using namespace tl::platform;
namespace wf = tl::workerfiles;

using tl::testing::put;
using tl::testing::readAll;

namespace {

// The parentheses are part of the address: files, log lines and recorded calls carry them exactly
// like this.
const QString kA = QStringLiteral("(00:11:22:33:44:01)");
const QString kB = QStringLiteral("(00:11:22:33:44:02)");

// COM 41 is the port unless a test sets another; the PIN and the faults keep the backend's
// defaults.
FakeBtDevice device(const QString &address, const QString &name, bool paired = false)
{
    FakeBtDevice d;
    d.address = address;
    d.name = name;
    d.paired = paired;
    d.com = 41;
    return d;
}

// A worker folder, the scripted backend in virtual time and the server.
struct ServerFixture {
    // A null btd leaves BTD.ini out altogether, whereas an empty but non-null one would still
    // write a file.
    explicit ServerFixture(QList<FakeBtDevice> devices, QByteArray btd = "[BDT]\r\nDevName=NAME\r\nPrpass=9427\r\n")
    {
        if (!btd.isNull())
            put(path("BTD.ini"), btd);
        scenario.devices = std::move(devices);
        scenario.discoveryMs = 8000;
    }
    QString path(const char *name) const { return dir.path() + QLatin1Char('/') + QLatin1String(name); }
    // Can be called again for a later run in the same folder: the clock goes on and the new
    // backend starts from the current scenario. The old server must be destroyed before that,
    // because the backend it was given is replaced first.
    TavroskServer &start()
    {
        bt = std::make_unique<FakeBluetooth>(scheduler, scenario);
        // Both members are read at each test-open. A port in failingComs fails whatever portTest
        // says, so one device can be broken while the others open.
        TavroskEnvironment env{scheduler, *bt, [this](int com) {
                                   tested << com;
                                   return failingComs.contains(com) ? PortTest::Failed : portTest;
                               }};
        // The wall clock follows the virtual one from 10:00 on, so after 20000 ms the server reads
        // 10:00:20 and log times do not depend on the machine.
        env.now = [this] { return QDateTime(QDate(2026, 12, 17), QTime(10, 0)).addMSecs(scheduler.nowMs()); };
        server = std::make_unique<TavroskServer>(dir.path(), env);
        // Connected before start(), so that texts sent during the start are collected too.
        QObject::connect(server.get(), &TavroskServer::statusChanged, [this](const QString &s) { statuses << s; });
        QString error;
        EXPECT_TRUE(server->start(&error)) << error.toStdString();
        return *server;
    }
    // Compares whole entries, so "pair (…)" does not match a recorded "unpair (…)" and the
    // arguments must be spelled out.
    bool called(const QString &call) const { return bt->calls().contains(call); }
    int count(const QString &call) const { return int(bt->calls().count(call)); }
    QByteArray log() { return readAll(server->log().path()); }
    // The presence of dev.ini is what the tests take as a finished report.
    bool reported() const { return QFile::exists(path("dev.ini")); }

    // Members are destroyed in reverse order: the server goes first, then the backend, and only
    // then the scheduler and the folder they were built on. Moving server or bt up would break
    // that.
    QTemporaryDir dir;
    VirtualScheduler scheduler;
    FakeBtScenario scenario;
    PortTest portTest = PortTest::Opened;
    QList<int> failingComs; // ports whose test-open fails
    QList<int> tested;
    QStringList statuses;
    std::unique_ptr<FakeBluetooth> bt;
    std::unique_ptr<TavroskServer> server;
};

// Start tick 2 s, discovery 8 s, pairing 1 s, open tick 1 s, open 0.5 s,
// report 3 s: one run reports well within 20 s.
constexpr int kOneRunMs = 20000;

} // namespace

// Listing and pairing are checked apart because they apply different name rules; each case gets
// its own folder, server and single device.
TEST(TavroskServer, acceptanceOfDiscoveredNames)
{
    const struct {
        const char *name; // nullptr: the name query fails
        const char *btd;
        bool listed;
        bool paired;
    } cases[] = {
        {"NAME", nullptr, true, true},
        {"NAME:1234", nullptr, true, true},
        {"XNAME", nullptr, false, false},
        {" NAME", nullptr, false, true}, // listed only by an exact name, paired when trimmed
        {nullptr, nullptr, false, false},
        {"", nullptr, false, false},
        {"", "[BDT]\r\nPrpass=9427\r\n", true, false}, // one empty entry: listed, never paired
        {"NAME", "[AppW]\r\nAppNum=1\r\n", false, false},
    };
    for (const auto &c : cases) {
        FakeBtDevice d = device(kA, QString::fromUtf8(c.name ? c.name : ""));
        // Keeps a failed name query apart from a name that was read and is empty, since both give
        // the device an empty name here.
        d.nameFails = c.name == nullptr;
        // The same PIN as Prpass in the default BTD.ini, so that an accepted name is not held up
        // by the pairing.
        d.pin = QStringLiteral("9427");
        ServerFixture f({d}, c.btd ? QByteArray(c.btd) : QByteArray("[BDT]\r\nDevName=NAME\r\nPrpass=9427\r\n"));
        f.start();
        f.scheduler.advance(kOneRunMs);
        const auto listed = wf::readScanList(f.path("BTScanDev.ini"));
        // gtest prints a null name as (null), so the case without a name can be streamed like the
        // others.
        EXPECT_EQ(listed.size(), c.listed ? 1 : 0) << c.name;
        // EXPECT_EQ above does not end the test, so the size is checked again before the first
        // entry is read.
        if (c.listed && !listed.isEmpty()) {
            EXPECT_EQ(listed[0].devName, QString::fromUtf8(c.name));
            EXPECT_EQ(listed[0].address, kA);
        }
        EXPECT_EQ(f.called("pair " + kA), c.paired) << c.name;
        // Nothing else is wrong with the device, so being paired and being reported must go
        // together.
        EXPECT_EQ(f.reported(), c.paired) << c.name;
    }
}

TEST(TavroskServer, aHundredAndFiftyDevicesListUpToTheHundredAndFirstAcceptance)
{
    QList<FakeBtDevice> devices;
    // The index becomes the last two address bytes in hex, which keeps all addresses distinct:
    // device 126 gets (00:00:00:00:00:7E).
    for (int i = 1; i <= 150; ++i)
        devices << device(QStringLiteral("(00:00:00:00:%1:%2)")
                              .arg(i >> 8, 2, 16, QLatin1Char('0'))
                              .arg(i & 0xff, 2, 16, QLatin1Char('0'))
                              .toUpper(),
                          i % 5 == 0 ? QStringLiteral("OTHER") : QStringLiteral("NAME:%1").arg(i));
    ServerFixture f(devices);
    TavroskServer &server = f.start();
    server.scan(); // a listing only: nothing is paired
    // One second more than the 8000 ms discovery, which leaves time for the steps that follow its
    // end.
    f.scheduler.advance(9000);
    const auto listed = wf::readScanList(f.path("BTScanDev.ini"));
    // Among the first 125 devices 25 are named OTHER, which leaves 100 acceptances.
    ASSERT_EQ(listed.size(), 101);
    // Every fifth device has another name: device 126 makes the 101st acceptance.
    EXPECT_EQ(server.devices().rowCount(), 126);
    // Item numbers count from 1, so the last one equals the number of rows.
    EXPECT_EQ(server.devices().rows().last().itemNo, 126);
    // The list counts from 0, so index 125 is device 126.
    EXPECT_EQ(listed.last().address, devices[125].address);
    EXPECT_TRUE(f.called("devicePaired " + devices.last().address)); // the second pass walks all
    for (const QString &call : f.bt->calls())
        EXPECT_FALSE(call.startsWith("pair ")) << call.toStdString();
}

TEST(TavroskServer, reportsThreeSecondsAfterTheTestOpenAndThenStopsDiscovering)
{
    FakeBtDevice d = device(kA, QStringLiteral("NAME:77"), true);
    d.com = 61;
    ServerFixture f({d});
    TavroskServer &server = f.start();
    // Steps of 10 ms pin the moment down: if the line is logged at t, the loop ends less than 10
    // ms later. Another 2990 ms is then still short of t + 3000, and the 10 ms after that reach
    // it. The time limit keeps a missing line from looping for ever.
    while (!f.log().contains("after open OK") && f.scheduler.nowMs() < kOneRunMs)
        f.scheduler.advance(10);
    ASSERT_EQ(f.tested, QList<int>{61});
    EXPECT_TRUE(server.largePort());
    f.scheduler.advance(2990);
    EXPECT_FALSE(f.reported());
    f.scheduler.advance(10);
    ASSERT_TRUE(f.reported());
    // The whole content is compared, so the order of the keys and the plain line feeds are held as
    // well.
    EXPECT_EQ(readAll(f.path("dev.ini")), "[System]\nDEVICE=NAME:77\nCOM=61\nADDRESS=(00:11:22:33:44:01)\n");
    EXPECT_EQ(readAll(f.path("BTaddr.ini")), "[System]\nADDRESS=(00:11:22:33:44:01)\nDevName=NAME:77\nLinkState=1\n");
    EXPECT_EQ(f.statuses.last(), "Device Name : NAME:77 , Address : (00:11:22:33:44:01) ,  port created : COM 61");
    EXPECT_TRUE(f.log().contains("addr_cnt  = 1 COM: 61 , NAME:77 , (00:11:22:33:44:01) , standard BT End at : "));
    EXPECT_EQ(server.devices().rows().first().com, 61);

    // Deleting dev.ini by hand does not start discovering again.
    QFile::remove(f.path("dev.ini"));
    // Counted before the wait, which at 30 s is much longer than a start tick and a discovery
    // together; an unchanged count shows that none began.
    const int discoveries = f.count("startDiscovery 8000");
    f.scheduler.advance(30000);
    EXPECT_FALSE(server.discoveryTimerActive());
    EXPECT_EQ(f.count("startDiscovery 8000"), discoveries);
    EXPECT_FALSE(f.reported());
}

// One device meets one fault per case. The first run is checked through the number of open calls,
// and a second run shows whether the server goes on searching.
TEST(TavroskServer, failuresOfPairingOpeningAndTesting)
{
    enum Fault { OpenCallFails, OpenReportsError, TestOpenFails, TestOpenBusy, Renamed, Skipped, WrongPin };
    const struct {
        Fault fault;
        bool reported;
        int openCalls; // in the first run (before the second discovery ends)
    } cases[] = {
        {OpenCallFails, false, 2}, {OpenReportsError, false, 1}, {TestOpenFails, false, 1}, {TestOpenBusy, true, 1},
        {Renamed, false, 0},       {Skipped, false, 0},          {WrongPin, false, 0},
    };
    for (const auto &c : cases) {
        FakeBtDevice d = device(kA, QStringLiteral("NAME"));
        d.pin = QStringLiteral("9427");
        d.openFails = c.fault == OpenCallFails;
        // Here the open call goes through and the error arrives afterwards, unlike openFails,
        // where the call itself fails. That is why the table expects one call in this case and two
        // in the other.
        d.openError = c.fault == OpenReportsError ? int(BtError::Timeout) : 0;
        d.renamed = c.fault == Renamed ? QStringLiteral("OTHER") : QString();
        d.pin = c.fault == WrongPin ? QStringLiteral("0000") : d.pin;
        ServerFixture f({d});
        // Written before start(), so that the address is already excluded when the first discovery
        // ends.
        if (c.fault == Skipped)
            put(f.path("BTaddrErr.ini"), "[System]\r\nADDR_ERR0=" + kA.toLatin1() + "\r\n");
        // A busy port counts as a working one: TestOpenBusy is the only case in the table that is
        // reported.
        f.portTest = c.fault == TestOpenFails  ? PortTest::Failed
                     : c.fault == TestOpenBusy ? PortTest::Busy
                                               : PortTest::Opened;
        f.start();
        // Up to the end of the second discovery: the first run's outcome and a new cycle.
        while (f.count("startDiscovery 8000") < 2 && f.scheduler.nowMs() < 60000)
            f.scheduler.advance(100);
        const int fault = int(c.fault);
        EXPECT_EQ(f.count("openPort " + kA), c.openCalls) << fault;
        // A report ends the discoveries, so that case runs on to the 60 s limit with a single one.
        // The others leave the loop once the second discovery begins, which keeps openCalls
        // limited to the first run.
        EXPECT_EQ(f.count("startDiscovery 8000"), c.reported ? 1 : 2) << fault;
        // Gives the second run time to reach its own open; the four log lines expected below also
        // show that a third has not got that far.
        f.scheduler.advance(kOneRunMs);
        EXPECT_EQ(f.reported(), c.reported) << fault;
        switch (c.fault) {
        case OpenCallFails:
            EXPECT_TRUE(f.statuses.contains("Port open error."));
            EXPECT_EQ(f.log().count("timer2, Port open error."), 4); // two per run
            break;
        case TestOpenFails:
            EXPECT_TRUE(f.called("closePort " + kA));
            EXPECT_TRUE(f.log().contains("Port 41 after open ERROR at : "));
            break;
        // The name is accepted at discovery and the device paired, but the table expects no open
        // call, so it is given up between the two steps.
        case Renamed:
            EXPECT_TRUE(f.called("unpair " + kA)); // we paired it: it goes
            break;
        case Skipped:
            // BTaddrErr.ini keeps a device from being paired, not from being listed.
            EXPECT_EQ(wf::readScanList(f.path("BTScanDev.ini")).size(), 1); // listed all the same
            EXPECT_FALSE(f.called("pair " + kA));
            break;
        case WrongPin:
            EXPECT_TRUE(f.called("pair " + kA));
            EXPECT_FALSE(f.called("unpair " + kA)); // never paired
            break;
        default:
            break;
        }
    }
}

// A broken device in range (not in BTaddrErr.ini) is the first accepted one
// of every discovery: after three failed opens in a row it is passed over for
// the rest of the run, and the working device after it is reached.
TEST(TavroskServer, aDeviceWhoseOpenKeepsFailingIsPassedOverAndTheNextOneReached)
{
    enum Fault { OpenCallFails, OpenReportsError, TestOpenFails };
    const struct {
        Fault fault;
        int openCalls; // of the broken device: two calls per failed open when the call itself fails
    } cases[] = {{OpenCallFails, 6}, {OpenReportsError, 3}, {TestOpenFails, 3}};
    for (const auto &c : cases) {
        // Both devices are paired beforehand, so no PIN is involved and only the opening can go
        // wrong.
        FakeBtDevice broken = device(kA, QStringLiteral("NAME"), true);
        broken.openFails = c.fault == OpenCallFails;
        broken.openError = c.fault == OpenReportsError ? int(BtError::Timeout) : 0;
        FakeBtDevice good = device(kB, QStringLiteral("NAME:77"), true);
        // A port of its own, so that failing COM 41 below hits the broken device alone.
        good.com = 42;
        ServerFixture f({broken, good});
        if (c.fault == TestOpenFails)
            f.failingComs = {41};
        TavroskServer &server = f.start();
        // Passing over takes several rounds, so this waits for the report itself, with 120 s of
        // virtual time as the limit.
        while (!f.reported() && f.scheduler.nowMs() < 120000)
            f.scheduler.advance(100);
        const int fault = int(c.fault);
        ASSERT_TRUE(f.reported()) << fault;
        const wf::DeviceEntry dev = wf::readDevice(f.path("dev.ini"));
        EXPECT_EQ(dev.address, kB) << fault;
        EXPECT_EQ(dev.device, QStringLiteral("NAME:77")) << fault;
        EXPECT_EQ(dev.com, 42) << fault;
        // Three failed opens at two calls each make 6 when the call itself fails, and three at one
        // call each make 3 otherwise. A higher count would mean that the device was tried again
        // after being passed over.
        EXPECT_EQ(f.count("openPort " + kA), c.openCalls) << fault;
        EXPECT_EQ(server.passedOver(), QStringList{kA}) << fault;
        EXPECT_EQ(f.log().count("Port open failed 3 times, passed over : " + kA.toLatin1()), 1) << fault;
        EXPECT_EQ(wf::readScanList(f.path("BTScanDev.ini")).size(), 2) << fault; // still listed
    }
}

TEST(TavroskServer, aClosingPortDeletesDevIniAndClearsTheRow)
{
    FakeBtDevice d = device(kA, QStringLiteral("NAME"), true);
    // The drop falls between the two checks: at 20 s the device is reported and still open, at 30
    // s its port is gone.
    d.dropAfterMs = 10000;
    ServerFixture f({d});
    TavroskServer &server = f.start();
    f.scheduler.advance(kOneRunMs);
    ASSERT_TRUE(f.reported());
    f.scheduler.advance(10000);
    EXPECT_FALSE(f.reported());
    EXPECT_EQ(f.statuses.last(), kA + " Port Destroyed...");
    // A COM number of 0 in a row stands for no open port.
    EXPECT_EQ(server.devices().rows().first().com, 0);
    EXPECT_FALSE(server.devices().rows().first().paired);
}

TEST(TavroskServer, agentRefusesStrangersAndExitUnpairsOnlyWhatThisRunPaired)
{
    // The chosen device was paired by the user before: it stays paired.
    FakeBtDevice users = device(kA, QStringLiteral("NAME"), true);
    FakeBtDevice stranger = device(kB, QStringLiteral("PHONE"));
    // Falls within the 20 s run, so the request has been dealt with by the time the calls are
    // checked.
    stranger.pinRequestAtMs = 15000;
    {
        ServerFixture f({users, stranger});
        TavroskServer &server = f.start();
        f.scheduler.advance(kOneRunMs);
        ASSERT_TRUE(f.reported());
        EXPECT_TRUE(f.called("agent refused " + kB));
        server.exit();
        // The second call must do nothing; the single "destroy file" line below proves it.
        server.exit();
        EXPECT_TRUE(f.called("closePort " + kA));
        EXPECT_FALSE(f.called("unpair " + kA));
        EXPECT_FALSE(f.reported());
        EXPECT_TRUE(f.log().endsWith("destroy file \r\n"));
        EXPECT_EQ(f.log().count("destroy file"), 1);
    }
    {
        FakeBtDevice ours = device(kA, QStringLiteral("NAME"));
        // Matches Prpass, so the server's own answer pairs the device and the exit has something
        // to undo.
        ours.pin = QStringLiteral("9427");
        ServerFixture f({ours});
        TavroskServer &server = f.start();
        f.scheduler.advance(kOneRunMs);
        ASSERT_TRUE(f.reported());
        EXPECT_TRUE(f.called("agent answered " + kA));
        server.exit();
        EXPECT_EQ(f.count("unpair " + kA), 1);
    }
}

// A run killed before its exit steps leaves what it paired in its folder;
// the next run there unpairs those at its exit, and still not the user's own.
TEST(TavroskServer, aKilledRunLeavesItsPairingsToTheNextRunsExit)
{
    FakeBtDevice ours = device(kA, QStringLiteral("NAME"));
    ours.pin = QStringLiteral("9427");
    const FakeBtDevice users = device(kB, QStringLiteral("OTHER"), true);
    ServerFixture f({ours, users});
    f.start();
    f.scheduler.advance(kOneRunMs);
    ASSERT_TRUE(f.reported());
    f.server.reset(); // killed: no exit steps
    // Only the address this run paired is noted; the user's device was paired beforehand and must
    // not appear, or the next exit would unpair it.
    EXPECT_EQ(readAll(f.path("temp/paired_by_us.txt")), kA.toLatin1() + "\n");

    f.scenario.devices = {users}; // ours is out of range now
    // The new backend begins with an empty call list, so the unpair calls counted below belong to
    // this second run alone.
    TavroskServer &next = f.start();
    // Checked before time is advanced: the note is read during start(), not at the exit.
    EXPECT_TRUE(f.log().contains("paired by an earlier run : " + kA.toLatin1()));
    f.scheduler.advance(kOneRunMs);
    next.exit();
    EXPECT_EQ(f.count("unpair " + kA), 1);
    EXPECT_FALSE(f.called("unpair " + kB));
    // The note is gone once its devices are unpaired, so a later run does not unpair them again.
    EXPECT_FALSE(QFile::exists(f.path("temp/paired_by_us.txt")));
}

TEST(TavroskServer, quitFileEndsTheServerAndNoStackIsReported)
{
    ServerFixture f({device(kA, QStringLiteral("NAME"))});
    // Both faults are set, so both texts must appear, the one about the api last.
    f.scenario.present = false;
    f.scenario.apiLoaded = false;
    TavroskServer &server = f.start();
    int quits = 0;
    QObject::connect(&server, &TavroskServer::quitRequested, [&] { ++quits; });
    // Reaches the first tick, 2 s after the start.
    f.scheduler.advance(2000);
    EXPECT_EQ(f.statuses.last(), "No Bluetooth Device's api!");
    EXPECT_TRUE(f.statuses.contains("No find Bluetooth Device!"));
    put(f.path("BTD_quit.ini"), "[BDT]\r\nclose_flag=1\r\n");
    // The server has to notice the file by itself within 1.5 s.
    f.scheduler.advance(1500);
    EXPECT_EQ(quits, 1);
    // Nothing here calls exit(), so the quit file alone must have led the server through its exit
    // steps.
    EXPECT_TRUE(server.exited());
    EXPECT_FALSE(QFile::exists(f.path("BTD_quit.ini")));
    EXPECT_FALSE(server.discoveryTimerActive());
}
