// The bed workers' life with fake worker processes in a temporary program
// folder. Each test gives its workers a runtime folder of its own (their
// titles and published ports meet there), so tests run in parallel; the
// workers end with the test (quit flags and close requests, and they watch
// the test process in any case).
#include "live/bedworkers/bedworkers.h"

#include "core/database/beddevices.h"
#include "core/database/testsupport.h"
#include "core/settings/startup.h"
#include "deviceframe.h"
#include "sppadapter.h"

#include <tl/platform/fakemessages.h>
#include <tl/platform/localpeers.h>
#include <tl/platform/processes.h>
#include <tl/platform/publishedports.h>
#include <tl/platform/serialports.h>
#include <tl/platform/virtualscheduler.h>
#include <tl/fileops.h>
#include <tl/inifile.h>
#include <tl/workerfiles.h>

#include <QDir>
#include <QSerialPort>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

using namespace tl::live;
using tl::platform::IMessages;
namespace wf = tl::workerfiles;

namespace {

bool waitFor(const std::function<bool()> &done, int limitMs = 15000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limitMs)
            return false;
        QThread::msleep(20); // waiting on another process, not on our own timers
    }
    return true;
}

class BedWorkersProcessTest : public tl::core::testing::DatabaseTest
{
protected:
    void SetUp() override
    {
        tl::core::testing::DatabaseTest::SetUp();
        ASSERT_TRUE(m_runtime.isValid());
        // The test process and the workers it starts share this folder.
        qputenv("XDG_RUNTIME_DIR", m_runtime.path().toUtf8());
        qputenv("TL_FAKE_WORKER_PARENT", QByteArray::number(qint64(::getpid())));
        peers = std::make_unique<tl::platform::LocalPeers>();
        ports = std::make_unique<tl::platform::PublishedPortSource>();
        catalogue = std::make_unique<tl::platform::SerialPortCatalogue>(paths().comPortsFile(), *ports);

        QDir().mkpath(paths().tempDir());
        ASSERT_TRUE(tl::copyOver(TL_FAKE_WORKER, paths().app("/Tavrosk")));
        wf::writeBtdDevName(paths().app("/BTD.ini"), "TZ-93E,SpO2_WQT");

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
        env.stopBed = [this](int bed) {
            stoppedBeds << bed;
            tl::db::BedDeviceRepository(db()).disconnectBed(bed);
        };
        workers = std::make_unique<BedWorkers>(std::move(env));
    }

    void TearDown() override
    {
        for (int bed = 1; bed <= kBedCount; ++bed) {
            if (QFileInfo(paths().bedDir(bed)).isDir())
                tl::core::writeWorkerQuitFlags(paths(), bed);
            peers->sendClose(tl::core::bedWorkerTitle(bed));
        }
        EXPECT_TRUE(waitFor([this] {
            for (int bed = 1; bed <= kBedCount; ++bed)
                if (peers->isRunning(tl::core::bedWorkerTitle(bed)))
                    return false;
            return true;
        })) << "a worker outlived its test";
        workers.reset();
        qunsetenv("XDG_RUNTIME_DIR");
    }

    const tl::AppPaths &paths() const { return f.g.paths; }

    // Prepares the bed and scripts its worker.
    void prepare(int bed, const QString &address, int delayMs, int com = 0)
    {
        ASSERT_TRUE(prepareBedFolder(paths(), bed, {}).ok);
        tl::IniFile script(paths().bedDir(bed) + "/fake_worker.ini");
        script.writeString("Script", "Address", address);
        script.writeInteger("Script", "DelayMs", delayMs);
        script.writeInteger("Script", "Com", com);
    }
    bool running(int bed) { return peers->isRunning(tl::core::bedWorkerTitle(bed)); }
    qint64 workerPid(int bed) const
    {
        QFile file(paths().bedDir(bed) + "/fake_worker.pid");
        return file.open(QIODevice::ReadOnly) ? file.readAll().toLongLong() : 0;
    }
    // Kills bed's worker as a crash would: it removes nothing.
    void killWorker(int bed)
    {
        const qint64 pid = workerPid(bed);
        ASSERT_GT(pid, 0);
        ASSERT_EQ(::kill(pid_t(pid), SIGKILL), 0);
        ASSERT_TRUE(waitFor([&] { return !running(bed); }));
    }
    bool reported(int bed) const { return QFileInfo::exists(paths().bedDir(bed) + "/dev.ini"); }
    wf::DeviceEntry report(int bed) const { return wf::readDevice(paths().bedDir(bed) + "/dev.ini"); }
    // Starts the bed's worker and waits for its report.
    wf::DeviceEntry startReported(int bed, const QString &address, int com = 0)
    {
        prepare(bed, address, 0, com);
        EXPECT_TRUE(workers->StartBedWorker(bed));
        EXPECT_TRUE(waitFor([&] { return reported(bed); }));
        return report(bed);
    }

    QTemporaryDir m_runtime;
    tl::platform::SystemProcesses processes;
    tl::platform::FakeMessages messages;
    tl::platform::VirtualScheduler scheduler;
    std::unique_ptr<tl::platform::LocalPeers> peers;
    std::unique_ptr<tl::platform::PublishedPortSource> ports;
    std::unique_ptr<tl::platform::SerialPortCatalogue> catalogue;
    std::unique_ptr<BedWorkers> workers;
    QList<int> stoppedBeds;
};

} // namespace

// Only one bed worker searches at a time; once it reported, the next starts.
TEST_F(BedWorkersProcessTest, SecondStartIsRefusedWhileTheFirstSearches)
{
    prepare(1, "(00:00:00:00:00:01)", 5000);
    prepare(2, "(00:00:00:00:00:02)", 0);
    ASSERT_TRUE(workers->startClick(1));
    EXPECT_EQ(workers->state(1), WorkerState::Searching);
    ASSERT_TRUE(waitFor([&] { return running(1); }));
    if (!reported(1)) {
        EXPECT_FALSE(workers->startClick(2));
        EXPECT_EQ(workers->state(2), WorkerState::None);
        EXPECT_FALSE(running(2));
    }
    ASSERT_TRUE(waitFor([&] { return reported(1); }));
    scheduler.advance(BedWorkers::kDevIniIntervalMs);
    EXPECT_EQ(workers->state(1), WorkerState::Reported);
    const wf::DeviceEntry dev = report(1);
    EXPECT_GT(dev.com, 0);
    EXPECT_EQ(workers->closeHint(1), "Close : TZ-93E  (00:00:00:00:00:01)  COM" + QString::number(dev.com));
    // The reported port is the worker's published pty, with a simulated
    // oximeter behind it: it answers the model request.
    const QString port = catalogue->devicePath(dev.com);
    EXPECT_TRUE(tl::platform::isPublishedPortPath(port));
    {
        QSerialPort serial;
        serial.setPortName(port);
        ASSERT_TRUE(serial.open(QIODevice::ReadWrite)) << serial.errorString().toStdString();
        const std::vector<uint8_t> request = tl::frames::encodeFrame(0x0F, 0x83);
        serial.write(reinterpret_cast<const char *>(request.data()), qint64(request.size()));
        QByteArray answer;
        EXPECT_TRUE(waitFor([&] {
            serial.waitForBytesWritten(10);
            serial.waitForReadyRead(50);
            answer += serial.readAll();
            return answer.size() >= 6;
        }));
        EXPECT_TRUE(answer.startsWith("\xAA\x55")) << answer.toHex().constData();
    }
    EXPECT_EQ(tl::db::ListedDeviceRepository(db()).rows().size(), 1);

    EXPECT_TRUE(workers->startClick(2));
    EXPECT_TRUE(waitFor([&] { return running(2); }));
}

// A new worker skips the devices the other beds' workers hold, in bed order.
TEST_F(BedWorkersProcessTest, AddrErrListNamesBeds2And5InBedOrder)
{
    startReported(5, "(00:00:00:00:00:05)");
    startReported(2, "C0:00:00:00:00:02");
    prepare(4, "(00:00:00:00:00:04)", 60000);
    wf::writeAddrErrList(paths().bedDir(4) + "/BTaddrErr.ini", {"stale"});
    ASSERT_TRUE(workers->StartBedWorker(4));
    EXPECT_EQ(wf::readAddrErrList(paths().bedDir(4) + "/BTaddrErr.ini"),
              QStringList({"C0:00:00:00:00:02", "(00:00:00:00:00:05)"}));
    tl::IniFile err(paths().bedDir(4) + "/BTaddrErr.ini");
    EXPECT_EQ(err.readString("System", "ADDR_ERR0"), "C0:00:00:00:00:02");
    EXPECT_EQ(err.readString("System", "ADDR_ERR1"), "(00:00:00:00:00:05)");
    EXPECT_TRUE(waitFor([&] { return running(4); }));
}

// Closing a worker whose device bed 3 holds: the question names bed 3, Yes
// stops bed 3 and the worker, marks the address "--" in every bed's
// BTaddrErr.ini and stops another worker reporting the same address and port.
TEST_F(BedWorkersProcessTest, ClosingAWorkerWhoseDeviceBed3Holds)
{
    const QString address = "(00:1A:7D:DA:71:13)";
    const wf::DeviceEntry dev = startReported(1, address);
    ASSERT_GT(dev.com, 0);
    startReported(6, address, dev.com); // a second worker on the same device and port
    const wf::DeviceEntry other = startReported(7, "(00:00:00:00:00:07)");
    QDir().mkpath(paths().bedDir(4));
    wf::writeAddrErrList(paths().bedDir(4) + "/BTaddrErr.ini", {"(00:00:00:00:00:09)", address});
    scheduler.advance(BedWorkers::kDevIniIntervalMs);
    ASSERT_EQ(workers->state(1), WorkerState::Reported);

    tl::db::BedDeviceRow held;
    held.bedN = 3;
    held.portN = dev.com;
    held.address = address;
    held.devName = "TZ-93E";
    held.connectF = true;
    tl::db::BedDeviceRepository(db()).markConnected(held);

    messages.answers.enqueue(IMessages::Answer::No);
    EXPECT_FALSE(workers->closeClick(1));
    EXPECT_TRUE(stoppedBeds.isEmpty());
    EXPECT_TRUE(running(1));

    ASSERT_TRUE(workers->closeClick(1));
    EXPECT_EQ(messages.last().text, "connected ( Bed  3 ) \r\n\r\nClose : TZ-93E  " + address + "  COM"
                                        + QString::number(dev.com) + "\r\n\r\ndisconnect?");
    EXPECT_EQ(messages.last().caption, "Info");
    EXPECT_EQ(messages.last().icon, IMessages::Icon::Question);
    EXPECT_EQ(stoppedBeds, QList<int>{3});
    tl::IniFile err(paths().bedDir(4) + "/BTaddrErr.ini");
    EXPECT_EQ(err.readString("System", "ADDR_ERR0"), "(00:00:00:00:00:09)");
    EXPECT_EQ(err.readString("System", "ADDR_ERR1"), "--");
    EXPECT_EQ(workers->state(1), WorkerState::None);
    EXPECT_EQ(workers->state(6), WorkerState::None);
    EXPECT_TRUE(wf::readQuitFlag(paths().bedDir(6) + "/BTD_quit.ini") || !running(6));
    EXPECT_TRUE(waitFor([&] { return !running(1) && !running(6); }));
    EXPECT_TRUE(running(7)) << "a worker on another device goes on";
    // The workers delete their reports as they end: the device is no longer
    // offered once the lists are merged again.
    EXPECT_TRUE(waitFor([&] { return !reported(1) && !reported(6); }));
    workers->merge();
    for (const auto &row : tl::db::ListedDeviceRepository(db()).rows())
        EXPECT_NE(row.address, address);
    EXPECT_TRUE(tl::db::ListedDeviceRepository(db()).hasAddress(other.address));
}

// A worker reporting a port a connected bed holds corrects that bed's row
// and lists nothing; the merge drops rows of absent ports and of port 0.
TEST_F(BedWorkersProcessTest, HeldPortCorrectsBtTmpAndTheMergePrunes)
{
    prepare(2, "(00:00:00:00:00:02)", 0);
    ASSERT_TRUE(workers->startClick(2));
    ASSERT_TRUE(waitFor([&] { return reported(2); }));
    const wf::DeviceEntry dev = report(2);
    tl::db::BedDeviceRow held;
    held.bedN = 5;
    held.portN = dev.com;
    held.address = "(00:00:00:00:00:99)";
    held.devName = "Old";
    held.connectF = true;
    tl::db::BedDeviceRepository beds(db());
    beds.markConnected(held);
    tl::db::ListedDeviceRepository listed(db());
    listed.insert({"Gone", "(00:00:00:00:00:0C)", 1.0, std::nullopt, dev.com + 40});
    listed.insert({"Nowhere", "(00:00:00:00:00:00)", 1.0, std::nullopt, 0});

    scheduler.advance(BedWorkers::kDevIniIntervalMs);
    EXPECT_EQ(workers->state(2), WorkerState::Reported);
    EXPECT_EQ(beds.rowOfBed(5)->address, "(00:00:00:00:00:02)");
    EXPECT_EQ(beds.rowOfBed(5)->devName, "TZ-93E");
    EXPECT_EQ(listed.rows().size(), 2); // nothing listed for the held port

    workers->merge();
    EXPECT_TRUE(listed.rows().isEmpty());
}

// A worker that never reports gets 51 ticks of 3 s and is then stopped.
TEST_F(BedWorkersProcessTest, WorkerWithoutReportIsStoppedAfter51Ticks)
{
    prepare(3, "(00:00:00:00:00:03)", 600000);
    ASSERT_TRUE(workers->startClick(3));
    ASSERT_TRUE(waitFor([&] { return running(3); }));
    scheduler.advance(50 * BedWorkers::kDevIniIntervalMs);
    EXPECT_EQ(workers->devIniWaitCount(3), 50);
    EXPECT_TRUE(workers->devIniTimerActive(3));
    EXPECT_EQ(workers->state(3), WorkerState::Searching);
    EXPECT_TRUE(running(3));
    scheduler.advance(BedWorkers::kDevIniIntervalMs);
    EXPECT_FALSE(workers->devIniTimerActive(3));
    EXPECT_EQ(workers->state(3), WorkerState::None);
    EXPECT_EQ(messages.count(), 0) << "without a report the close asks nothing";
    EXPECT_TRUE(waitFor([&] { return !running(3); }));

    // While the monitor closes, the wait just ends (the monitor stops the
    // workers itself).
    prepare(4, "(00:00:00:00:00:04)", 600000);
    ASSERT_TRUE(workers->startClick(4));
    workers->monitorClosing = true;
    scheduler.advance(BedWorkers::kDevIniIntervalMs);
    EXPECT_FALSE(workers->devIniTimerActive(4));
    EXPECT_EQ(workers->devIniWaitCount(4), 0);
}

// Without the worker copy nothing starts and no wait runs; the close then
// stops nothing and asks nothing.
TEST_F(BedWorkersProcessTest, MissingWorkerCopyStartsNothingButTheButtonsSwitch)
{
    QDir().mkpath(paths().bedDir(5));
    EXPECT_FALSE(workers->StartBedWorker(5));
    EXPECT_EQ(workers->state(5), WorkerState::Searching);
    EXPECT_FALSE(workers->devIniTimerActive(5));
    EXPECT_TRUE(workers->closeClick(5)); // stops nothing, asks nothing
    EXPECT_EQ(messages.count(), 0);
    EXPECT_EQ(workers->state(5), WorkerState::None);
}

// A worker scripted as a serial adapter offers its device in scan reports
// on its published port.
TEST_F(BedWorkersProcessTest, AdapterWorkerReportsItsDeviceInScans)
{
    const QString address = "C0:11:22:33:44:55";
    prepare(3, address, 0);
    tl::IniFile(paths().bedDir(3) + "/fake_worker.ini").writeInteger("Script", "Adapter", 1);
    ASSERT_TRUE(workers->StartBedWorker(3));
    ASSERT_TRUE(waitFor([&] { return reported(3); }));
    QSerialPort serial;
    serial.setPortName(catalogue->devicePath(report(3).com));
    ASSERT_TRUE(serial.open(QIODevice::ReadWrite)) << serial.errorString().toStdString();
    const std::vector<uint8_t> scan = tl::frames::SppCommand("SPP:setScan on");
    serial.write(reinterpret_cast<const char *>(scan.data()), qint64(scan.size()));
    QByteArray text;
    EXPECT_TRUE(waitFor([&] {
        serial.waitForBytesWritten(10);
        serial.waitForReadyRead(50);
        text += serial.readAll();
        return text.contains(address.toLatin1());
    })) << text.constData();
}

// A killed worker leaves its report behind. The next start removes it
// first: the wait does not take it for the new worker's report, and another
// bed cannot start searching beside the new worker.
TEST_F(BedWorkersProcessTest, AKilledWorkersReportIsNotTakenForTheNextOnes)
{
    startReported(1, "(00:00:00:00:00:01)");
    killWorker(1);
    ASSERT_TRUE(reported(1)) << "a killed worker cannot remove its report";
    workers->StopBedWorker(1);

    prepare(1, "(00:00:00:00:00:0A)", 600000);
    prepare(2, "(00:00:00:00:00:02)", 0);
    ASSERT_TRUE(workers->startClick(1));
    EXPECT_FALSE(reported(1));
    ASSERT_TRUE(waitFor([&] { return running(1); }));
    scheduler.advance(BedWorkers::kDevIniIntervalMs);
    EXPECT_EQ(workers->state(1), WorkerState::Searching);
    EXPECT_EQ(workers->closeHint(1), "Close");
    EXPECT_FALSE(workers->startClick(2)) << "bed 1's worker is still searching";
    EXPECT_FALSE(running(2));
}

// A worker killed while it serves its bed is noticed by its title: its
// report goes, it is started again and reports again, the bed saying so.
// While another bed's worker searches, the new start waits for it. A
// worker that keeps dying is given up after three restarts: the bed has no
// worker and says so, and the bed that held its port is stopped.
TEST_F(BedWorkersProcessTest, AKilledWorkerIsStartedAgainUntilItKeepsDying)
{
    const QString address = "(00:00:00:00:00:01)";
    const wf::DeviceEntry dev = startReported(1, address);
    scheduler.advance(BedWorkers::kDevIniIntervalMs);
    ASSERT_EQ(workers->state(1), WorkerState::Reported);
    EXPECT_EQ(workers->notice(1), WorkerNotice::None);

    prepare(2, "(00:00:00:00:00:02)", 3000);
    ASSERT_TRUE(workers->startClick(2));
    ASSERT_TRUE(waitFor([&] { return running(2); }));
    ASSERT_FALSE(reported(2));
    qint64 pid = workerPid(1);
    killWorker(1);
    scheduler.advance(BedWorkers::kWatchIntervalMs);
    EXPECT_EQ(workers->notice(1), WorkerNotice::Restarted);
    EXPECT_EQ(workers->state(1), WorkerState::Searching);
    EXPECT_FALSE(reported(1)) << "the dead worker's report is gone";
    EXPECT_FALSE(tl::db::ListedDeviceRepository(db()).hasAddress(address)) << "and its device is no longer offered";
    EXPECT_FALSE(running(1)) << "bed 2's worker searches: bed 1 waits";

    ASSERT_TRUE(waitFor([&] { return reported(2); }));
    scheduler.advance(BedWorkers::kWatchIntervalMs);
    ASSERT_TRUE(waitFor([&] { return running(1) && reported(1) && workerPid(1) != pid; }));
    scheduler.advance(BedWorkers::kDevIniIntervalMs);
    EXPECT_EQ(workers->state(1), WorkerState::Reported);
    EXPECT_EQ(workers->notice(1), WorkerNotice::Restarted) << "the bed still says what happened";
    EXPECT_EQ(report(1).address, address);
    EXPECT_EQ(report(1).com, dev.com) << "the same port number for the same device";

    tl::db::BedDeviceRow held;
    held.bedN = 4;
    held.portN = dev.com;
    held.address = address;
    held.devName = "TZ-93E";
    held.connectF = true;
    tl::db::BedDeviceRepository(db()).markConnected(held);
    for (int restart = 2; restart <= BedWorkers::kMaxRestarts; ++restart) {
        SCOPED_TRACE(restart);
        pid = workerPid(1);
        killWorker(1);
        scheduler.advance(BedWorkers::kWatchIntervalMs);
        EXPECT_EQ(workers->state(1), WorkerState::Searching);
        ASSERT_TRUE(waitFor([&] { return running(1) && reported(1) && workerPid(1) != pid; }));
        scheduler.advance(BedWorkers::kDevIniIntervalMs);
    }
    EXPECT_TRUE(stoppedBeds.isEmpty());
    killWorker(1);
    scheduler.advance(BedWorkers::kWatchIntervalMs);
    EXPECT_EQ(workers->notice(1), WorkerNotice::GaveUp);
    EXPECT_EQ(workers->state(1), WorkerState::None);
    EXPECT_FALSE(workers->watched(1));
    EXPECT_EQ(stoppedBeds, QList<int>{4});
    EXPECT_FALSE(reported(1));
    scheduler.advance(10 * BedWorkers::kWatchIntervalMs);
    EXPECT_FALSE(running(1)) << "not started again";

    // Started by hand, the bed's worker has its restarts again and the
    // notice goes.
    ASSERT_TRUE(workers->startClick(1));
    EXPECT_EQ(workers->notice(1), WorkerNotice::None);
    ASSERT_TRUE(waitFor([&] { return reported(1); }));
    scheduler.advance(BedWorkers::kDevIniIntervalMs);
    killWorker(1);
    scheduler.advance(BedWorkers::kWatchIntervalMs);
    EXPECT_EQ(workers->notice(1), WorkerNotice::Restarted);
    EXPECT_TRUE(waitFor([&] { return running(1); }));
}

// Workers we stop are not started again, nor is one that never came up
// (the report wait deals with it).
TEST_F(BedWorkersProcessTest, StoppedWorkersAreNotStartedAgain)
{
    startReported(3, "(00:00:00:00:00:03)");
    scheduler.advance(BedWorkers::kDevIniIntervalMs);
    workers->StopBedWorker(3);
    ASSERT_TRUE(waitFor([&] { return !running(3); }));
    scheduler.advance(3 * BedWorkers::kWatchIntervalMs);
    EXPECT_FALSE(running(3));
    EXPECT_EQ(workers->notice(3), WorkerNotice::None);
    EXPECT_FALSE(workers->watched(3));
}
