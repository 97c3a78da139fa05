// The beds of the monitor end to end: each bed's worker program is started
// in its bed folder, and the bed's link takes the port the worker reports,
// identifies the device, polls it, loses and regains the link, and stops.
// The workers are the fake worker (a bedside oximeter behind the pty it
// publishes) and the real server on its scripted Bluetooth backend, whose
// device this test plays behind a local socket. The links and the worker
// life run in virtual time that moves on while the workers' bytes are
// awaited, so the minutes of watchdog ticks pass in seconds.
#include "live/beds/bedlink.h"
#include "live/bedworkers/bedworkers.h"

#include "core/database/beddevices.h"
#include "core/database/testsupport.h"
#include "core/settings/startup.h"

#include <tl/fileops.h>
#include <tl/inifile.h>
#include <tl/platform/fakemessages.h>
#include <tl/platform/localpeers.h>
#include <tl/platform/porttester.h>
#include <tl/platform/processes.h>
#include <tl/platform/publishedports.h>
#include <tl/platform/serialports.h>
#include <tl/platform/serialstream.h>
#include <tl/platform/virtualscheduler.h>
#include <tl/workerfiles.h>

#include "bedsideoximeter.h"
#include "simtransport.h"

#include <tl/platform/scheduler.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

using namespace tl::live;
namespace wf = tl::workerfiles;

namespace {

// What one bed's link told its frame.
struct BedEvents : BedObserver {
    QList<BedConnection> connections;
    QList<bool> losses; // noSignal(reconnecting)
    int frames = 0;
    int stops = 0;
    BedIdentity identity;
    void connected(const BedConnection &c) override { connections << c; }
    void noSignal(bool reconnecting) override { losses << reconnecting; }
    void streamFrame(const tl::frames::DeviceFrame &) override { ++frames; }
    void identityChanged(const BedIdentity &id) override { identity = id; }
    void stopped() override { ++stops; }
};

struct Bed {
    std::unique_ptr<tl::platform::SerialStream> port;
    BedEvents events;
    std::unique_ptr<BedLink> link;
};

// Beds 6 and 7 reach their devices through a serial adapter the worker
// plays; the others through a plain Bluetooth serial link.
bool throughAdapter(int bed) { return bed >= 6; }
QString addressOf(int bed)
{
    return throughAdapter(bed) ? QStringLiteral("C0:00:00:00:00:0%1").arg(bed)
                               : QStringLiteral("(00:00:00:00:00:0%1)").arg(bed);
}

class BedsEndToEndTest : public tl::core::testing::DatabaseTest
{
protected:
    void SetUp() override
    {
        tl::core::testing::DatabaseTest::SetUp();
        ASSERT_TRUE(m_runtime.isValid());
        qputenv("XDG_RUNTIME_DIR", m_runtime.path().toUtf8());
        qputenv("TL_FAKE_WORKER_PARENT", QByteArray::number(qint64(::getpid())));
        peers = std::make_unique<tl::platform::LocalPeers>();
        ports = std::make_unique<tl::platform::PublishedPortSource>();
        catalogue = std::make_unique<tl::platform::SerialPortCatalogue>(paths().comPortsFile(), *ports);
        QDir().mkpath(paths().tempDir());
        ASSERT_TRUE(tl::copyOver(TL_FAKE_WORKER, paths().app("/Tavrosk")));
        wf::writeBtdDevName(paths().app("/BTD.ini"), "TZ-93E");

        BedWorkerEnvironment env;
        env.paths = paths();
        env.processes = &processes;
        env.peers = peers.get();
        env.messages = &messages;
        env.scheduler = &scheduler;
        env.db = &db();
        env.texts = {"connected", "disconnect?", "Close", "Bed", "Info"};
        env.presentPorts = [this] {
            QList<int> numbers;
            for (const auto &e : catalogue->presentPorts())
                numbers << e.number;
            return numbers;
        };
        env.now = [] { return 2.0; };
        env.stopBed = [this](int bed) { beds[size_t(bed - 1)].link->StopBed(); };
        workers = std::make_unique<BedWorkers>(std::move(env));
    }

    void TearDown() override
    {
        qunsetenv("TL_BLUETOOTH_SCENARIO");
        for (int bed = 1; bed <= kBedCount; ++bed)
            workers->StopBedWorker(bed);
        EXPECT_TRUE(pumpUntil([this] {
            for (int bed = 1; bed <= kBedCount; ++bed)
                if (peers->isRunning(tl::core::bedWorkerTitle(bed)))
                    return false;
            return true;
        })) << "a worker outlived its test";
        for (Bed &bed : beds)
            bed.link.reset();
        workers.reset();
        qunsetenv("XDG_RUNTIME_DIR");
    }

    const tl::AppPaths &paths() const { return f.g.paths; }

    // Virtual time moves on while the workers' bytes are served.
    bool pumpUntil(const std::function<bool()> &done, qint64 limitMs = 120'000)
    {
        return tl::sim::pumpVirtualUntil(scheduler, done, limitMs);
    }
    void pump(qint64 ms)
    {
        const qint64 end = scheduler.nowMs() + ms;
        pumpUntil([&] { return scheduler.nowMs() >= end; }, ms + 10);
    }

    void makeLinks()
    {
        for (int n = 1; n <= kBedCount; ++n) {
            Bed &bed = beds[size_t(n - 1)];
            bed.port = std::make_unique<tl::platform::SerialStream>(QString());
            BedEnvironment env;
            env.bedNo = n;
            env.appDir = paths().appDir;
            env.scheduler = &scheduler;
            env.port = bed.port.get();
            tl::platform::SerialStream *port = bed.port.get();
            env.configurePort = [port](const QString &path, qint32 baud) {
                port->setDevicePath(path);
                tl::platform::SerialSettings s = port->settings();
                s.baud = baud;
                port->setSettings(s);
            };
            env.listPorts = [this] { return catalogue->presentPorts(); };
            env.tester = &tester;
            env.registry = &registry;
            env.database = &db();
            env.now = [] { return QDateTime(QDate(2026, 12, 17), QTime(18, 0)); };
            env.mergeWorkerReports = [this] { workers->merge(); };
            env.observer = &bed.events;
            bed.link = std::make_unique<BedLink>(std::move(env));
            bed.link->setAcceptedNames({"TZ-93E"});
        }
    }

    Bed &bed(int n) { return beds[size_t(n - 1)]; }
    void control(int n, const char *key, int value)
    {
        tl::IniFile(paths().bedDir(n) + "/fake_control.ini").writeInteger("Control", key, value);
    }

    QTemporaryDir m_runtime;
    tl::platform::SystemProcesses processes;
    tl::platform::FakeMessages messages;
    tl::platform::VirtualScheduler scheduler;
    tl::platform::SerialPortTester tester;
    BedRegistry registry;
    std::unique_ptr<tl::platform::LocalPeers> peers;
    std::unique_ptr<tl::platform::PublishedPortSource> ports;
    std::unique_ptr<tl::platform::SerialPortCatalogue> catalogue;
    std::unique_ptr<BedWorkers> workers;
    std::array<Bed, kBedCount> beds;
};

} // namespace

TEST_F(BedsEndToEndTest, TakeTheWorkersPortsIdentifyPollLoseAndRegainTheirLinksAndStop)
{
    // The workers: each bed's own copy, its own device.
    QList<wf::DeviceEntry> reports;
    for (int n = 1; n <= kBedCount; ++n) {
        ASSERT_TRUE(prepareBedFolder(paths(), n, {"TZ-93E"}).ok);
        tl::IniFile script(paths().bedDir(n) + "/fake_worker.ini");
        script.writeString("Script", "Address", addressOf(n));
        script.writeInteger("Script", "Adapter", throughAdapter(n) ? 1 : 0);
        ASSERT_TRUE(workers->StartBedWorker(n));
    }
    const auto reported = [this](int n) { return QFileInfo::exists(paths().bedDir(n) + "/dev.ini"); };
    ASSERT_TRUE(pumpUntil([&] {
        for (int n = 1; n <= kBedCount; ++n)
            if (!reported(n))
                return false;
        return true;
    }));
    for (int n = 1; n <= kBedCount; ++n) {
        reports << wf::readDevice(paths().bedDir(n) + "/dev.ini");
        EXPECT_EQ(reports.last().address, addressOf(n));
        EXPECT_TRUE(tl::platform::isPublishedPortPath(catalogue->devicePath(reports.last().com)));
    }
    pump(BedWorkers::kDevIniIntervalMs);
    for (int n = 1; n <= kBedCount; ++n)
        EXPECT_EQ(workers->state(n), WorkerState::Reported) << "bed " << n;
    EXPECT_EQ(tl::db::ListedDeviceRepository(db()).rows().size(), kBedCount) << "every device offered";

    // The links take their workers' ports and identify.
    makeLinks();
    for (Bed &b : beds)
        b.link->prepare(true);
    ASSERT_TRUE(pumpUntil([&] {
        return std::all_of(beds.begin(), beds.end(), [](const Bed &b) { return !b.events.connections.isEmpty(); });
    }));
    tl::db::BedDeviceRepository bt(db());
    for (int n = 1; n <= kBedCount; ++n) {
        const wf::DeviceEntry &dev = reports[n - 1];
        EXPECT_EQ(bed(n).events.connections.first(), (BedConnection{"TZ-93E", dev.com, dev.address, throughAdapter(n)}))
            << "bed " << n;
        const auto row = bt.rowOfBed(n);
        ASSERT_TRUE(row) << "bed " << n;
        EXPECT_EQ(row->portN, dev.com);
        EXPECT_EQ(row->address, dev.address);
        EXPECT_EQ(row->devName, "TZ-93E");
        EXPECT_TRUE(row->connectF);
        EXPECT_EQ(row->sppF, throughAdapter(n));
        const wf::DevOpenEntry open = wf::readDevOpen(paths().bedDir(n) + "/devOpen.ini");
        EXPECT_EQ(open.device, "TZ-93E");
        EXPECT_EQ(open.com, dev.com);
        EXPECT_EQ(open.address, dev.address);
    }
    EXPECT_TRUE(tl::db::ListedDeviceRepository(db()).rows().isEmpty()) << "every device is held";

    // Polling: the streams run, the serial number reaches the table.
    ASSERT_TRUE(pumpUntil([&] {
        for (int n = 1; n <= kBedCount; ++n)
            if (bed(n).events.frames < 20 || bt.rowOfBed(n)->serialN != "SN0001")
                return false;
        return true;
    }));
    for (int n = 1; n <= kBedCount; ++n)
        EXPECT_EQ(bed(n).events.identity.productId, "TZ-93E") << "bed " << n;

    // Bed 2's device hangs; bed 6's adapter loses its radio link.
    control(2, "Silent", 1);
    control(6, "DropLink", 1);
    ASSERT_TRUE(pumpUntil([&] { return !bed(2).events.losses.isEmpty() && !bed(6).events.losses.isEmpty(); }));
    EXPECT_EQ(bed(2).events.losses.first(), false) << "a plain link is hunted again";
    EXPECT_EQ(bed(6).events.losses.first(), true) << "the adapter reconnects";
    EXPECT_TRUE(bt.rowOfBed(6)->connectF) << "the bed stays connected while the adapter reconnects";
    control(2, "Silent", 0);
    const int framesOf6 = bed(6).events.frames;
    ASSERT_TRUE(
        pumpUntil([&] { return bed(2).events.connections.size() == 2 && bed(6).events.frames > framesOf6 + 20; }));
    EXPECT_EQ(bed(2).events.connections.last(), bed(2).events.connections.first()) << "the same device and port again";
    EXPECT_EQ(bed(6).events.connections.size(), 1);
    for (int n : {1, 3, 4, 5, 7})
        EXPECT_TRUE(bed(n).events.losses.isEmpty()) << "bed " << n << " kept its link";
    for (int n = 1; n <= kBedCount; ++n) {
        EXPECT_TRUE(bt.rowOfBed(n)->connectF) << "bed " << n;
        EXPECT_EQ(bt.rowOfBed(n)->portN, reports[n - 1].com) << "bed " << n;
    }

    // Stop: every bed lets its device go; the devices are offered again.
    for (Bed &b : beds)
        b.link->StopBed();
    pump(200);
    for (int n = 1; n <= kBedCount; ++n) {
        EXPECT_EQ(bed(n).events.stops, 1);
        EXPECT_FALSE(bt.rowOfBed(n)->connectF) << "bed " << n;
        EXPECT_FALSE(bed(n).port->isOpen()) << "bed " << n;
        EXPECT_FALSE(QFileInfo::exists(paths().bedDir(n) + "/devOpen.ini")) << "bed " << n;
    }
    QStringList listed;
    for (const auto &row : tl::db::ListedDeviceRepository(db()).rows()) {
        listed << row.address;
        EXPECT_EQ(row.devName, "TZ-93E");
    }
    listed.sort();
    QStringList all;
    for (int n = 1; n <= kBedCount; ++n)
        all << addressOf(n);
    all.sort();
    EXPECT_EQ(listed, all);
}

namespace {

QByteArray fileText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// A monitor bed through the shipped server running as the bed's worker: it
// finds, pairs and opens the device on the scripted backend, publishes the
// link as a Bluetooth port and reports its COM number; the bed's link opens
// that number, identifies and streams, and the device is released at the
// stop.
TEST_F(BedsEndToEndTest, ABedConnectsThroughTheServerOnTheScriptedBackend)
{
    ASSERT_TRUE(tl::copyOver(TL_TAVROSK, paths().app("/Tavrosk")));
    const QString address = "(00:1A:7D:00:00:01)";
    tl::platform::QtScheduler deviceTime;
    tl::sim::BedsideOximeter oximeter(deviceTime, tl::sim::bedsideModel("TZ-93E"));
    tl::sim::LocalSocketSide side(paths().app("/bed1.sock"), [&](const QByteArray &b) { oximeter.receive(b); });
    oximeter.transmit = [&](const QByteArray &b) { side.write(b); };
    ASSERT_TRUE(side.isListening());
    {
        QFile scenario(paths().app("/scenario.ini"));
        ASSERT_TRUE(scenario.open(QIODevice::WriteOnly));
        scenario.write("[stack]\nrecord=calls.txt\ndiscoveryMs=200\npairMs=100\n"
                       "[device1]\naddress=00:1A:7D:00:00:01\nname=TZ-93E\nopenDelayMs=100\nrelay=bed1.sock\n");
    }
    qputenv("TL_BLUETOOTH_SCENARIO", paths().app("/scenario.ini").toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");

    ASSERT_TRUE(prepareBedFolder(paths(), 1, {"TZ-93E"}).ok);
    ASSERT_TRUE(workers->StartBedWorker(1));
    const QString devIni = paths().bedDir(1) + "/dev.ini";
    ASSERT_TRUE(pumpUntil([&] { return QFileInfo::exists(devIni); }, 150'000))
        << fileText(paths().app("/calls.txt")).constData();
    const wf::DeviceEntry dev = wf::readDevice(devIni);
    EXPECT_EQ(dev.device, "TZ-93E");
    EXPECT_EQ(dev.address, address);
    EXPECT_EQ(side.connections(), 1);
    bool listed = false;
    for (const auto &entry : catalogue->presentPorts()) {
        if (entry.number == dev.com) {
            listed = true;
            EXPECT_EQ(entry.kind, tl::platform::SerialPortKind::Bluetooth);
            EXPECT_TRUE(tl::platform::isPublishedPortPath(entry.devicePath));
        }
    }
    EXPECT_TRUE(listed) << "COM" << dev.com << " is the server's published port";
    pump(BedWorkers::kDevIniIntervalMs);
    EXPECT_EQ(workers->state(1), WorkerState::Reported);

    makeLinks();
    bed(1).link->prepare(true);
    tl::db::BedDeviceRepository bt(db());
    ASSERT_TRUE(pumpUntil([&] {
        const auto row = bt.rowOfBed(1);
        return !bed(1).events.connections.isEmpty() && bed(1).events.frames >= 20 && row && row->serialN == "SN0001";
    }));
    EXPECT_EQ(bed(1).events.connections.first(), (BedConnection{"TZ-93E", dev.com, address, false}));
    const auto row = bt.rowOfBed(1);
    EXPECT_EQ(row->portN, dev.com);
    EXPECT_EQ(row->address, address);
    EXPECT_TRUE(row->connectF);
    EXPECT_EQ(bed(1).events.identity.productId, "TZ-93E");
    EXPECT_TRUE(oximeter.paramStreamOn());
    EXPECT_EQ(wf::readDevOpen(paths().bedDir(1) + "/devOpen.ini").com, dev.com);

    // The stop: the bed lets the device go, the worker ends, unpairs what it
    // paired and takes its report and its port with it.
    bed(1).link->StopBed();
    workers->StopBedWorker(1);
    ASSERT_TRUE(pumpUntil([&] { return !peers->isRunning(tl::core::bedWorkerTitle(1)); }));
    EXPECT_FALSE(bt.rowOfBed(1)->connectF);
    EXPECT_FALSE(QFileInfo::exists(devIni));
    EXPECT_TRUE(fileText(paths().app("/calls.txt")).contains("unpair " + address.toLatin1()));
    for (const auto &entry : catalogue->presentPorts())
        EXPECT_NE(entry.number, dev.com) << "the link's port is withdrawn";
    const auto listedRows = tl::db::ListedDeviceRepository(db()).rows();
    ASSERT_EQ(listedRows.size(), 1);
    EXPECT_EQ(listedRows.first().address, address);
}

// The worker of a bed that streams is killed: the bed says so, the worker is
// started again in its folder, offers the device on the same port number,
// and the bed's link, which lost its device, finds it there again and
// streams on.
TEST_F(BedsEndToEndTest, ABedWhoseWorkerIsKilledStreamsAgainThroughANewOne)
{
    ASSERT_TRUE(prepareBedFolder(paths(), 1, {"TZ-93E"}).ok);
    tl::IniFile(paths().bedDir(1) + "/fake_worker.ini").writeString("Script", "Address", addressOf(1));
    ASSERT_TRUE(workers->startClick(1));
    const QString devIni = paths().bedDir(1) + "/dev.ini";
    ASSERT_TRUE(pumpUntil([&] { return workers->state(1) == WorkerState::Reported; }));
    const wf::DeviceEntry dev = wf::readDevice(devIni);
    makeLinks();
    bed(1).link->prepare(true);
    ASSERT_TRUE(pumpUntil([&] { return !bed(1).events.connections.isEmpty() && bed(1).events.frames >= 20; }));

    QFile pidFile(paths().bedDir(1) + "/fake_worker.pid");
    ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
    const qint64 pid = pidFile.readAll().toLongLong();
    pidFile.close();
    ASSERT_EQ(::kill(pid_t(pid), SIGKILL), 0);
    ASSERT_TRUE(pumpUntil([&] { return workers->notice(1) == WorkerNotice::Restarted; }));
    const int frames = bed(1).events.frames;
    ASSERT_TRUE(pumpUntil([&] {
        return workers->state(1) == WorkerState::Reported && bed(1).events.connections.size() == 2
               && bed(1).events.frames > frames + 20;
    }));
    EXPECT_FALSE(bed(1).events.losses.isEmpty()) << "the bed noticed the silence";
    EXPECT_EQ(bed(1).events.connections.last(), (BedConnection{"TZ-93E", dev.com, dev.address, false}));
    EXPECT_EQ(wf::readDevice(devIni).com, dev.com);
    EXPECT_TRUE(tl::db::BedDeviceRepository(db()).rowOfBed(1)->connectF);
    EXPECT_EQ(workers->notice(1), WorkerNotice::Restarted);
}
