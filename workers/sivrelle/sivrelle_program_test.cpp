// The shipped multi-device worker on the scripted Bluetooth backend, beside
// the per-device server it excludes.
#include "tl/platform/localpeers.h"
#include "tl/platform/publishedports.h"
#include "tl/platform/serialports.h"
#include "tl/workerfiles.h"

#include "closeatstart.h"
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

namespace wf = tl::workerfiles;

using tl::testing::put;
using tl::testing::readAll;
using tl::testing::waitFor;

namespace {

// The program folder: both workers' copies, the shipped PIN, a scripted
// radio with our device and a headset the user paired, its own runtime folder.
struct ProgramFolder {
    ProgramFolder()
    {
        QVERIFY_FOLDER(runtime.isValid() && root.isValid());
        QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::copy(QStringLiteral(TL_SIVRELLE), file("Sivrelle_tmp"));
        QFile::copy(QStringLiteral(TL_TAVROSK), file("Tavrosk_tmp"));
        put(file("lan/btdefaults.ini"), "[parameter]\r\nPrpass=9427\r\n");
        put(file("BTD.ini"), "[BDT]\r\nDevName=OXI\r\n");
        put(file("scenario.ini"), "[stack]\nrecord=calls.txt\ndiscoveryMs=100\npairMs=100\n"
                                  "[device1]\naddress=00:11:22:33:44:55\nname=OXI:12\npin=9427\nopenDelayMs=100\n"
                                  "[device2]\naddress=00:11:22:33:44:66\nname=HEADSET\npaired=true\n");
        env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", runtime.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("TL_BLUETOOTH_SCENARIO", file("scenario.ini"));
    }
    static void QVERIFY_FOLDER(bool ok) { ASSERT_TRUE(ok); }
    QString file(const char *name) const { return root.path() + "/" + name; }
    void start(QProcess &process, const char *program)
    {
        process.setProcessEnvironment(env);
        process.setProgram(file(program));
        process.setWorkingDirectory(root.path());
        process.start();
        ASSERT_TRUE(process.waitForStarted());
    }
    QString calls() const { return QString::fromUtf8(readAll(file("calls.txt"))); }

    QTemporaryDir root, runtime;
    QProcessEnvironment env;
};

struct Running : QProcess {
    ~Running() override
    {
        if (state() != QProcess::NotRunning) {
            kill();
            waitForFinished(3000);
        }
    }
};

} // namespace

// (Limits here only end a failing test: the machine may be loaded; the
// timing rules are checked in virtual time.)
TEST(SivrelleProgram, servesARequestIgnoresTheQuitFileEndsOnACloseRequestAndExcludesTheServer)
{
    ProgramFolder f;
    put(f.file("BTOpenDev.ini"), "[System]\r\nDEVICE1=stale\r\nCOM1=9\r\n");
    put(f.file("BTStop.ini"), "[System]\r\nEndFlag=1\r\n");
    put(f.file("BTD_quit.ini"), "[BDT]\r\nclose_flag=1\r\n");
    ASSERT_TRUE(wf::writeConnectRequest(f.file("BTAddrSel.ini"), "(00:11:22:33:44:55)", "OXI:12"));
    Running worker;
    f.start(worker, "Sivrelle_tmp");
    ASSERT_TRUE(waitFor([&] { return readAll(f.file("BTStop.ini")).contains("EndFlag=0"); }, 15000));
    EXPECT_FALSE(QFile::exists(f.file("BTOpenDev.ini")) && readAll(f.file("BTOpenDev.ini")).contains("stale"));

    ASSERT_TRUE(waitFor([&] { return wf::readAddrSelection(f.file("BTAddrSel.ini")).linkState; }, 30000))
        << f.calls().toStdString();
    const wf::AddrSelection answer = wf::readAddrSelection(f.file("BTAddrSel.ini"));
    EXPECT_EQ(answer.device, QStringLiteral("OXI:12"));
    // The answered COM is the published port the main program lists for the device.
    const tl::platform::PublishedPortSource published(f.runtime.path() + "/tessaloom");
    ASSERT_EQ(published.devices().size(), 1);
    EXPECT_EQ(published.devices().first().kind, tl::platform::SerialPortKind::Bluetooth);
    tl::platform::SerialPortCatalogue catalogue(f.file("temp/comports.txt"), published);
    catalogue.presentPorts();
    EXPECT_EQ(catalogue.devicePath(answer.com), published.devices().first().devicePath);
    const wf::OpenSlots open = wf::readOpenSlots(f.file("BTOpenDev.ini"));
    EXPECT_EQ(open[0].address, QStringLiteral("(00:11:22:33:44:55)"));
    EXPECT_EQ(open[0].com, answer.com);
    EXPECT_TRUE(f.calls().contains("agent answered (00:11:22:33:44:55)"));
    EXPECT_FALSE(f.calls().contains("9427"));
    EXPECT_EQ(worker.state(), QProcess::Running); // the quit file is not its

    // The per-device server shares the title: it ends at once, touching nothing.
    Running server;
    f.start(server, "Tavrosk_tmp");
    ASSERT_TRUE(server.waitForFinished(15000));
    EXPECT_EQ(server.exitCode(), 0);
    EXPECT_TRUE(QFile::exists(f.file("BTD_quit.ini")));
    EXPECT_FALSE(QFile::exists(f.file("temp/tmp0.txt")));

    // Two close requests: the exit steps run once.
    tl::platform::LocalPeers peers(f.runtime.path() + "/tessaloom");
    EXPECT_TRUE(peers.sendClose("Wireless Device"));
    peers.sendClose("Wireless Device");
    ASSERT_TRUE(worker.waitForFinished(15000));
    EXPECT_EQ(worker.exitCode(), 0);
    for (const wf::DeviceEntry &slot : wf::readOpenSlots(f.file("BTOpenDev.ini")))
        EXPECT_TRUE(slot.device.isEmpty() && slot.com == 0 && slot.address.isEmpty());
    EXPECT_EQ(readAll(f.file("BTOpenDev.ini")).count("COM"), 7);
    EXPECT_FALSE(wf::readAddrSelection(f.file("BTAddrSel.ini")).linkState);
    EXPECT_EQ(wf::readAddrSelection(f.file("BTAddrSel.ini")).com, 0);
    EXPECT_EQ(f.calls().count("unpair (00:11:22:33:44:55)"), 1);
    EXPECT_FALSE(f.calls().contains("unpair (00:11:22:33:44:66)")); // the user's headset stays paired
    EXPECT_TRUE(published.devices().isEmpty());

    // And the other way round: with the server running, the worker ends at once.
    QFile::remove(f.file("BTD_quit.ini"));
    Running first;
    f.start(first, "Tavrosk_tmp");
    ASSERT_TRUE(waitFor([&] { return readAll(f.file("temp/tmp0.txt")).startsWith("Program Start at : "); }, 15000));
    const QByteArray stop = readAll(f.file("BTStop.ini"));
    put(f.file("BTStop.ini"), "[System]\r\nEndFlag=1\r\n");
    Running second;
    f.start(second, "Sivrelle_tmp");
    ASSERT_TRUE(second.waitForFinished(15000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(readAll(f.file("BTStop.ini")), QByteArray("[System]\r\nEndFlag=1\r\n"));
    EXPECT_TRUE(peers.sendClose("Wireless Device"));
    ASSERT_TRUE(first.waitForFinished(15000));
}

// An earlier copy killed, then one close request at any moment of the
// start, up to and past the moment a requested device is answered, ends it;
// every other start follows a copy killed at a moment of its own start.
TEST(SivrelleProgram, aCloseRequestAtAnyMomentOfTheStartEndsTheWorker)
{
    ProgramFolder f;
    ASSERT_TRUE(wf::writeConnectRequest(f.file("BTAddrSel.ini"), "(00:11:22:33:44:55)", "OXI:12"));
    Running earlier;
    f.start(earlier, "Sivrelle_tmp");
    ASSERT_TRUE(waitFor([&] { return wf::readAddrSelection(f.file("BTAddrSel.ini")).linkState; }, 30000));
    earlier.kill();
    ASSERT_TRUE(earlier.waitForFinished(10000));

    std::mt19937 rng(5113);
    std::vector<int> moments;
    for (int ms = 0; ms < 8000; ms += 800)
        moments.push_back(ms + int(rng() % 800));
    std::shuffle(moments.begin(), moments.end(), rng);
    for (std::size_t i = 0; i < moments.size(); ++i) {
        const int ms = moments[i];
        const int killedAt = i % 2 == 0 ? int(rng() % 8000) : -1;
        ASSERT_TRUE(wf::writeConnectRequest(f.file("BTAddrSel.ini"), "(00:11:22:33:44:55)", "OXI:12"));
        Running worker;
        worker.setProcessEnvironment(f.env);
        worker.setProgram(f.file("Sivrelle_tmp"));
        worker.setWorkingDirectory(f.root.path());
        const tl::testing::CloseAtStart r =
            tl::testing::closeAtStart(worker, f.runtime.path() + "/tessaloom", "Wireless Device", ms, 10000, killedAt);
        EXPECT_GE(r.sentAtMs, 0) << "moment " << ms << ", earlier copy killed at " << killedAt;
        EXPECT_TRUE(r.ended) << "moment " << ms << ", sent at " << r.sentAtMs << " ms, earlier copy killed at "
                             << killedAt;
    }
}
