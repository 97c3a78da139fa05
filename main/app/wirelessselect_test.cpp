// The device selection with wireless reception end to end: the selection
// window, over the program's download link, starts the Bluetooth server
// (copied to Tavrosk_tmp) on its scripted backend; the server pairs and
// opens the wireless oximeter and publishes the link as a Bluetooth port;
// the link's search finds the device on the port dev.ini names and lists
// its records. The oximeter is played here, behind the backend's relay.
#include "downloadlink.h"

#include "core/settings/globals.h"
#include "device/download/downloadengine.h"
#include "device/select/ui/form_select.h"

#include "oximetermodel.h"
#include "recordingobserver.h"
#include "simtransport.h"
#include "shippedlan.h"

#include <tl/apppaths.h>
#include <tl/fileops.h>
#include <tl/inifile.h>
#include <tl/platform/fakemessages.h>
#include <tl/platform/fakevolumes.h>
#include <tl/platform/localpeers.h>
#include <tl/platform/processes.h>
#include <tl/platform/pseudoterminal.h>
#include <tl/platform/publishedports.h>
#include <tl/platform/scheduler.h>
#include <tl/platform/serialports.h>
#include <tl/workerfiles.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace tl;

namespace {

// In place of the system's ports: none, or one plain port with nothing
// behind it. (The suite's programs publish the others.)
class SystemPortsStandIn final : public platform::ISerialPortSource
{
public:
    explicit SystemPortsStandIn(bool plainPort) : m_plainPort(plainPort) { }
    QList<platform::SerialDevice> devices() const override
    {
        if (!m_plainPort)
            return {};
        return {platform::SerialDevice{m_pty.slavePath(), {}, false, platform::SerialPortKind::Plain}};
    }

private:
    bool m_plainPort;
    platform::PseudoTerminal m_pty;
};

QByteArray fileText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// With a plain port beside it, and on a computer without any serial port:
// there the search waits for the server's port instead of giving up.
class WirelessSelect : public ::testing::TestWithParam<bool>
{
};

TEST_P(WirelessSelect, theServerStartedByTheSelectionServesTheWirelessOximeterOverABluetoothPort)
{
    QTemporaryDir app, runtime;
    ASSERT_TRUE(QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    core::AppGlobals g;
    g.paths = AppPaths::forAppDir(app.path());
    QDir().mkpath(g.paths.lanDir);
    QDir().mkpath(g.paths.tempDir());
    g.LanguageIndex = 2;
    QFile::copy(tl::testing::shippedLanDir() + QStringLiteral("/English.ini"), g.paths.lanDir + "/English.ini");
    g.texts.sysInfo = QStringLiteral("Information");
    g.texts.comErr = QStringLiteral("Communication error.");
    ASSERT_TRUE(copyOver(TL_TAVROSK, g.paths.app("/Tavrosk")));
    {
        QFile scenario(g.paths.app("/scenario.ini"));
        ASSERT_TRUE(scenario.open(QIODevice::WriteOnly));
        scenario.write("[stack]\nrecord=calls.txt\ndiscoveryMs=200\npairMs=100\n"
                       "[device1]\naddress=00:1A:7D:00:00:87\nname=TZ-87E\nopenDelayMs=100\nrelay=oxi.sock\n");
    }
    qputenv("TL_BLUETOOTH_SCENARIO", g.paths.app("/scenario.ini").toUtf8());

    // The wireless oximeter with two records.
    platform::QtScheduler scheduler;
    sim::OximeterModel oximeter(scheduler);
    oximeter.records << sim::SimRecord::generate(1, {2026, 12, 16, 22, 0, 0}, 120)
                     << sim::SimRecord::generate(2, {2026, 12, 17, 6, 30, 15}, 60);
    sim::LocalSocketSide side(g.paths.app("/oxi.sock"), [&](const QByteArray &b) { oximeter.receive(b); });
    oximeter.transmit = [&](const QByteArray &b) { side.write(b); };
    ASSERT_TRUE(side.isListening());

    // The program's link and the selection window as the program wires them.
    sim::RecordingObserver observer;
    SystemPortsStandIn systemPorts(GetParam());
    app::DownloadLink link(g, scheduler, observer, &systemPorts);
    platform::FakeRemovableVolumes volumes;
    platform::FakeMessages messages;
    platform::SystemProcesses processes;
    platform::LocalPeers peers;
    // Whatever happens, the server ends with the test.
    const auto endServer = qScopeGuard([&] {
        IniFile(g.paths.app("/BTD_quit.ini")).writeInteger("BDT", "close_flag", 1);
        peers.sendClose(QStringLiteral("Wireless Device"));
        EXPECT_TRUE(sim::pumpEventsUntil([&] { return !peers.isRunning(QStringLiteral("Wireless Device")); }, 30'000))
            << "the server outlived the test";
        qunsetenv("TL_BLUETOOTH_SCENARIO");
    });
    select::TForm_Select form(g, volumes, scheduler, messages, processes, link.search());
    form.setPeers(&peers);
    link.setWirelessReception([&] { return form.isVisible() && form.chkWireless->isChecked(); });
    QList<select::SelectOutcome> handed;
    form.showDownload = [&](const select::SelectOutcome &o) { handed << o; };
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));

    // Wireless ticked and Start, by keyboard.
    form.chkWireless->setFocus();
    QTest::keyClick(form.chkWireless, Qt::Key_Space);
    ASSERT_TRUE(form.chkWireless->isChecked());
    form.SBtnOk->setFocus();
    QTest::keyClick(form.SBtnOk, Qt::Key_Space);

    const bool found = sim::pumpEventsUntil([&] { return !handed.isEmpty() || !form.isVisible(); }, 60'000);
    const QString server = g.paths.app("/Tavrosk_tmp");
    EXPECT_TRUE(QFile::exists(server));
    EXPECT_TRUE(peers.isRunning(QStringLiteral("Wireless Device")));
    ASSERT_TRUE(found);
    // On failure: what the server did.
    ASSERT_EQ(handed.size(), 1) << fileText(g.paths.app("/calls.txt")).constData()
                                << fileText(g.paths.app("/temp/tmp0.txt")).constData();
    EXPECT_FALSE(handed.first().fileMode);

    // The server was set up for the wireless oximeter, and the port the
    // search answered on is the server's published Bluetooth port.
    IniFile btd(g.paths.app("/BTD.ini"));
    EXPECT_EQ(btd.readString("BDT", "DevName"), "TZ-87E");
    EXPECT_EQ(btd.readInteger("BDT", "SPP", -1), 0);
    const workerfiles::DeviceEntry dev = workerfiles::readDevice(g.paths.app("/dev.ini"));
    EXPECT_EQ(dev.device, "TZ-87E");
    EXPECT_EQ(dev.address, "(00:1A:7D:00:00:87)");
    EXPECT_EQ(link.engine().search().ConnectedPort, dev.com);
    const platform::PublishedPortSource published;
    const QList<platform::SerialDevice> ports = published.devices();
    ASSERT_EQ(ports.size(), 1);
    EXPECT_EQ(ports.first().kind, platform::SerialPortKind::Bluetooth);
    EXPECT_EQ(side.connections(), 1);

    // The search goes on to the record list the download window shows.
    ASSERT_TRUE(sim::pumpEventsUntil([&] { return observer.rows.size() == 2; }, 30'000));
    EXPECT_EQ(observer.rows[0].recordNo, 1);
    EXPECT_EQ(observer.rows[0].startText, "2026/12/16 22:00:00");
    EXPECT_EQ(observer.rows[1].startText, "2026/12/17 06:30:15");

    // The server ends by its quit file and takes its report with it.
    form.close();
    link.engine().stop();
    IniFile(g.paths.app("/BTD_quit.ini")).writeInteger("BDT", "close_flag", 1);
    EXPECT_TRUE(sim::pumpEventsUntil([&] { return !peers.isRunning(QStringLiteral("Wireless Device")); }, 30'000));
    EXPECT_FALSE(QFile::exists(g.paths.app("/dev.ini")));
}

INSTANTIATE_TEST_SUITE_P(Ports, WirelessSelect, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool> &p) {
                             return p.param ? std::string("PlainPortBeside") : std::string("NoSerialPort");
                         });
