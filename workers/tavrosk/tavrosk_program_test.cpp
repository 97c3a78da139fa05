// The shipped server program on the scripted Bluetooth backend.
#include "closeatstart.h"
#include "foldersum.h"
#include "tl/platform/localpeers.h"
#include "tl/platform/mockbluez.h"
#include "tl/platform/publishedports.h"

#include "testfiles.h"
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using tl::testing::put;
using tl::testing::readAll;
using tl::testing::waitFor;

namespace {

// A worker folder with its own copy of the program, a scripted backend and
// a runtime folder of its own for the peers.
struct Worker {
    Worker(const QString &workerFolder, const QString &program, const QString &runtime) : folder(workerFolder)
    {
        QDir().mkpath(folder);
        QFile::copy(QStringLiteral(TL_TAVROSK), folder + "/" + program);
        path = folder + "/" + program;
        put(folder + "/scenario.ini", "[stack]\nrecord=calls.txt\ndiscoveryMs=100\npairMs=100\n"
                                      "[device1]\naddress=00:11:22:33:44:55\nname=OXI:12\npin=9427\nopenDelayMs=100\n");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", runtime);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("TL_BLUETOOTH_SCENARIO", folder + "/scenario.ini");
        process.setProcessEnvironment(env);
        process.setProgram(path);
        process.setWorkingDirectory(folder);
    }
    ~Worker()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(3000);
        }
    }
    QString file(const char *name) const { return folder + "/" + name; }
    QString log() const { return QString::fromUtf8(readAll(folder + "/temp/tmp0.txt")); }

    QString folder;
    QString path;
    QProcess process;
};

} // namespace

TEST(TavroskProgram, servesTheDeviceRunsOnceQuitsOnRequestAndLeavesABedCopyAlone)
{
    QTemporaryDir root, runtime;
    ASSERT_TRUE(QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    Worker server(root.path() + "/app", "Tavrosk_tmp", runtime.path());
    put(server.file("BTD.ini"), "[BDT]\r\nDevName=OXI\r\nPrpass=9427\r\n");
    put(server.file("dev.ini"), "[System]\r\nDEVICE=stale\r\n"); // from an earlier run: removed at start
    server.process.start();
    ASSERT_TRUE(server.process.waitForStarted());
    ASSERT_TRUE(waitFor([&] { return server.log().contains("standard BT End"); }, 30000)) << server.log().toStdString();
    const QByteArray dev = readAll(server.file("dev.ini"));
    EXPECT_TRUE(dev.startsWith("[System]\nDEVICE=OXI:12\nCOM=")) << dev.toStdString();
    EXPECT_TRUE(dev.endsWith("ADDRESS=(00:11:22:33:44:55)\n")) << dev.toStdString();
    // The reported COM is the published port the main program lists for the device.
    const int com = QString::fromUtf8(dev).section(QStringLiteral("COM="), 1).section(QLatin1Char('\n'), 0, 0).toInt();
    const tl::platform::PublishedPortSource published(runtime.path() + "/tessaloom");
    const QList<tl::platform::SerialDevice> devices = published.devices();
    ASSERT_EQ(devices.size(), 1);
    EXPECT_EQ(devices.first().kind, tl::platform::SerialPortKind::Bluetooth);
    tl::platform::SerialPortCatalogue catalogue(server.file("temp/comports.txt"), published);
    catalogue.presentPorts();
    EXPECT_GT(com, 0);
    EXPECT_EQ(catalogue.devicePath(com), devices.first().devicePath);
    EXPECT_TRUE(readAll(server.file("calls.txt")).contains("agent answered (00:11:22:33:44:55)"));
    EXPECT_FALSE(readAll(server.file("calls.txt")).contains("9427"));

    // A second start under the same title ends at once and touches nothing.
    // (Limits here only end a failing test: the machine may be loaded; the
    // quit poll's 1.5 s is checked in virtual time.)
    const QByteArray before = tl::testing::folderChecksum(server.folder);
    QProcess second;
    second.setProcessEnvironment(server.process.processEnvironment());
    second.start(server.path, {});
    ASSERT_TRUE(second.waitForFinished(15000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(tl::testing::folderChecksum(server.folder), before);

    // A bed's copy has a title of its own and runs beside it.
    Worker bed(root.path() + "/app/temp/BT2", "Quorvane", runtime.path());
    put(bed.file("BTD.ini"), "[BDT]\r\nDevName=NONE\r\n[AppW]\r\nAppNum=2\r\n");
    bed.process.start();
    ASSERT_TRUE(bed.process.waitForStarted());
    ASSERT_TRUE(waitFor([&] { return bed.log().startsWith("Program Start at : "); }, 15000));
    EXPECT_FALSE(bed.process.waitForFinished(500)); // it keeps running

    // Two close requests: the exit steps run once.
    tl::platform::LocalPeers peers(runtime.path() + "/tessaloom");
    EXPECT_TRUE(peers.sendClose("Wireless Device_2"));
    peers.sendClose("Wireless Device_2");
    ASSERT_TRUE(bed.process.waitForFinished(15000));
    EXPECT_EQ(bed.process.exitCode(), 0);
    EXPECT_TRUE(bed.log().endsWith("destroy file \r\n"));
    EXPECT_EQ(bed.log().count("destroy file"), 1);

    // The quit file ends the server.
    put(server.file("BTD_quit.ini"), "[BDT]\r\nclose_flag=1\r\n");
    ASSERT_TRUE(server.process.waitForFinished(15000));
    EXPECT_EQ(server.process.exitCode(), 0);
    EXPECT_TRUE(server.log().endsWith("destroy file \r\n"));
    EXPECT_FALSE(QFile::exists(server.file("dev.ini")));
    EXPECT_FALSE(QFile::exists(server.file("BTD_quit.ini")));
    EXPECT_TRUE(readAll(server.file("calls.txt")).contains("unpair (00:11:22:33:44:55)"));
}

TEST(TavroskProgram, withoutBluetoothTheServerKeepsWaiting)
{
    QTemporaryDir root, runtime;
    ASSERT_TRUE(QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    Worker server(root.path(), "Tavrosk_tmp", runtime.path());
    put(server.file("scenario.ini"), "[stack]\npresent=false\napi=false\nrecord=calls.txt\n");
    server.process.start();
    ASSERT_TRUE(server.process.waitForStarted());
    ASSERT_TRUE(waitFor([&] { return readAll(server.file("calls.txt")).count("stackStatus") >= 2; }, 30000));
    EXPECT_FALSE(readAll(server.file("calls.txt")).contains("startDiscovery"));
    EXPECT_EQ(readAll(server.file("BTScanDev.ini")), "[Scan]\nscan_cnt=0\n");
    put(server.file("BTD_quit.ini"), "[BDT]\r\nclose_flag=1\r\n");
    ASSERT_TRUE(server.process.waitForFinished(15000));
    EXPECT_EQ(server.process.exitCode(), 0);
}

// A bed's copy over a stand-in of the system's Bluetooth service, an earlier
// copy of the same folder killed: one close request at the moment the new
// copy reports its device ends it even while the service hangs (the exit
// steps do not wait out the bus's 25 s for the earlier copy's pairing, which
// stays listed for the next run), and so does one at any moment of a start,
// with or without a copy killed before it.
// A bed's worker over the mock BlueZ on a private bus: the service can be
// made to stop answering at any moment.
struct BluezBed {
    BluezBed() : bluez(bus.address(), {device()}), bed(root.path() + "/app/temp/BT2", "Quorvane", runtime.path())
    {
        QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        put(bed.file("BTD.ini"), "[BDT]\r\nDevName=OXI\r\nPrpass=9427\r\n[AppW]\r\nAppNum=2\r\n");
        QProcessEnvironment env = bed.process.processEnvironment();
        env.remove("TL_BLUETOOTH_SCENARIO");
        env.insert("DBUS_SYSTEM_BUS_ADDRESS", bus.address());
        bed.process.setProcessEnvironment(env);
    }
    static tl::platform::MockBtDevice device()
    {
        tl::platform::MockBtDevice oxi;
        oxi.bare = QStringLiteral("00:11:22:33:44:55");
        oxi.name = QStringLiteral("OXI:12");
        oxi.pin = QStringLiteral("9427");
        return oxi;
    }
    QString peers() const { return runtime.path() + "/tessaloom"; }

    tl::platform::PrivateBus bus;
    tl::platform::MockBluez bluez;
    QTemporaryDir root, runtime;
    Worker bed;
};

TEST(TavroskProgram, aCloseRequestAtTheReportWhileTheServiceHangsEndsTheWorker)
{
    BluezBed rig;
    ASSERT_FALSE(rig.bus.address().isEmpty());
    ASSERT_TRUE(rig.bluez.isReady());
    Worker &bed = rig.bed;
    const QString pairedByUs = bed.file("temp/paired_by_us.txt");

    // The earlier copy: killed once it has paired and reported.
    bed.process.start();
    ASSERT_TRUE(bed.process.waitForStarted());
    ASSERT_TRUE(waitFor([&] { return QFile::exists(bed.file("dev.ini")); }, 60000)) << bed.log().toStdString();
    bed.process.kill();
    ASSERT_TRUE(bed.process.waitForFinished(10000));
    EXPECT_EQ(readAll(pairedByUs), "(00:11:22:33:44:55)\n");

    // The moment the new copy writes dev.ini, the service stops answering.
    QFile::remove(bed.file("dev.ini"));
    bed.process.start();
    ASSERT_TRUE(bed.process.waitForStarted());
    ASSERT_TRUE(waitFor([&] { return QFile::exists(bed.file("dev.ini")); }, 60000));
    rig.bluez.setAnswering(false);
    EXPECT_TRUE(tl::platform::LocalPeers(rig.peers()).sendClose("Wireless Device_2"));
    EXPECT_TRUE(bed.process.waitForFinished(10000)) << "close at dev.ini not acted on while the service hangs";
    if (bed.process.state() != QProcess::NotRunning) {
        bed.process.kill();
        bed.process.waitForFinished(5000);
    }
    EXPECT_FALSE(QFile::exists(bed.file("dev.ini")));
    EXPECT_EQ(readAll(pairedByUs), "(00:11:22:33:44:55)\n") << "the pairing not undone is left for the next run";
    rig.bluez.setAnswering(true);
}

// Every moment of the start and past the report (one case each, so they run
// side by side): a moment at random in each 1.5 s of the first 16.5 s, every
// other one after a copy killed at a moment of its own start, every third one
// while the service hangs from the moment the request is sent.
class TavroskCloseAtStart : public ::testing::TestWithParam<int>
{
};

TEST_P(TavroskCloseAtStart, aCloseRequestAtAnyMomentOfTheStartEndsTheWorker)
{
    const int i = GetParam();
    std::mt19937 rng(4307 + i);
    const int ms = i * 1500 + int(rng() % 1500);
    const int killedAt = i % 2 == 0 ? int(rng() % 15000) : -1;
    const bool hangs = i % 3 == 0;
    BluezBed rig;
    ASSERT_FALSE(rig.bus.address().isEmpty());
    ASSERT_TRUE(rig.bluez.isReady());
    const tl::testing::CloseAtStart r =
        tl::testing::closeAtStart(rig.bed.process, rig.peers(), QStringLiteral("Wireless Device_2"), ms, 10000,
                                  killedAt, [&] { rig.bluez.setAnswering(!hangs); });
    rig.bluez.setAnswering(true);
    EXPECT_GE(r.sentAtMs, 0) << "moment " << ms << ", earlier copy killed at " << killedAt;
    EXPECT_TRUE(r.ended) << "moment " << ms << ", sent at " << r.sentAtMs << " ms, earlier copy killed at " << killedAt
                         << (hangs ? ", service hanging" : "");
}

INSTANTIATE_TEST_SUITE_P(Moments, TavroskCloseAtStart, ::testing::Range(0, 11));
