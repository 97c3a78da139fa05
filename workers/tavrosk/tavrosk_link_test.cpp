// A bedside oximeter behind the scripted radio's link: the server reports
// the link's COM number, the main program's serial stream opens that port
// and talks to the device through the bridge, and the device's hang-up
// fails the line and takes dev.ini away.
#include "bedsideoximeter.h"
#include "bytevectors.h"
#include "simtransport.h"
#include "sppadaptersim.h"

#include "framemessages.h"
#include "tl/platform/fakebluetooth.h"
#include "tl/platform/serialstream.h"
#include "tl/platform/sppbridge.h"
#include "tl/platform/virtualscheduler.h"
#include "tl/workerfiles.h"
#include "tl/workers/adapterhunt.h"
#include "tl/workers/tavroskserver.h"

#include <QFile>
#include <QSocketNotifier>
#include <QTemporaryDir>

#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace tl;
using namespace tl::platform;
using tl::sim::BedsideOximeter;

// Two kinds of time meet here: the server's steps run on the virtual scheduler, while bytes on the
// socket and the pseudo-terminal need Qt's real event loop. Hence advance() before the report and
// pumpEventsUntil() after it.
TEST(TavroskLink, theMainProgramTalksToTheDeviceThroughTheReportedPort)
{
    QTemporaryDir dir;
    {
        // The inner block closes the file, so its contents are written out before the server
        // starts.
        QFile btd(dir.path() + "/BTD.ini");
        ASSERT_TRUE(btd.open(QIODevice::WriteOnly));
        btd.write("[BDT]\r\nDevName=RM-44\r\nPrpass=1234\r\n");
    }
    VirtualScheduler scheduler;
    FakeBtScenario scenario;
    FakeBtDevice d;
    d.address = QStringLiteral("(00:11:22:33:44:55)");
    d.name = QStringLiteral("RM-44:0815");
    d.pin = QStringLiteral("1234");
    scenario.devices << d;
    FakeBluetooth bt(scheduler, scenario);
    // The first link is expected to get number 70, which dev.ini must then report.
    PortNumberBook book(70);
    PtyLinkPublisher links(book);
    links.setLinkEnded([&](const QString &address) { bt.linkEnded(address); });
    bt.setLinkPublisher(&links);
    // A real test: the published path is opened with the program's own serial stream. It is closed
    // again at once, so that the stream further down can take the port.
    workers::TavroskEnvironment env{scheduler, bt, [&](int com) {
                                        SerialStream probe(book.pathOf(com), {115200});
                                        const bool opened = probe.open();
                                        probe.close();
                                        return opened ? workers::PortTest::Opened : workers::PortTest::Failed;
                                    }};
    workers::TavroskServer server(dir.path(), env);
    QString error;
    ASSERT_TRUE(server.start(&error));

    // The device plays behind its end of the link as soon as the link is up.
    VirtualScheduler deviceTime;
    // Nothing advances this device's clock, so no timed work of its own comes due; the exchange
    // below rests on what it does with received bytes.
    sim::BedsideOximeter oxi(deviceTime, sim::bedsideModel("RM-44"));
    std::unique_ptr<QSocketNotifier> deviceRead;
    int deviceFd = -1;
    // Steps of 100 ms up to 20 s of virtual time, ending as soon as dev.ini appears. If it never
    // does, the COM check after the loop fails.
    while (scheduler.nowMs() < 20000 && !QFile::exists(dir.path() + "/dev.ini")) {
        scheduler.advance(100);
        // The socket is negative until the link is up; the test on deviceFd makes sure the device
        // is attached once only.
        if (deviceFd < 0 && bt.deviceSocket(d.address) >= 0) {
            deviceFd = bt.deviceSocket(d.address);
            // The descriptor is captured by value. MSG_NOSIGNAL turns writing to a closed link
            // into an error return; otherwise SIGPIPE would end the test program.
            oxi.transmit = [deviceFd](const QByteArray &b) {
                (void)::send(deviceFd, b.constData(), size_t(b.size()), MSG_NOSIGNAL);
            };
            deviceRead = std::make_unique<QSocketNotifier>(deviceFd, QSocketNotifier::Read);
            QObject::connect(deviceRead.get(), &QSocketNotifier::activated, [&] {
                char buffer[512];
                // Does not block: with nothing to read it returns -1, which is ignored. 0 means
                // that the other end closed; such a socket stays readable, so the notifier is
                // switched off or it would fire without end.
                const ssize_t n = ::recv(deviceFd, buffer, sizeof buffer, MSG_DONTWAIT);
                if (n > 0)
                    oxi.receive(QByteArray(buffer, n));
                else if (n == 0)
                    deviceRead->setEnabled(false);
            });
        }
    }
    const auto dev = workerfiles::readDevice(dir.path() + "/dev.ini");
    // An ASSERT, because the number leads to the path opened next.
    ASSERT_EQ(dev.com, 70);
    EXPECT_EQ(dev.device, QStringLiteral("RM-44:0815"));

    SerialStream port(book.pathOf(dev.com), {115200});
    ASSERT_TRUE(port.open()) << port.errorText().toStdString();
    QByteArray in;
    // Collected, as a reply may arrive in several pieces and the model name could be split between
    // two.
    QObject::connect(&port, &IByteStream::received, [&](const QByteArray &b) { in += b; });
    bool failed = false;
    QObject::connect(&port, &IByteStream::errorOccurred, [&] { failed = true; });
    port.write(tl::testing::toByteArray(frames::getModelInfoFrame()));
    ASSERT_TRUE(sim::pumpEventsUntil([&] { return in.contains("RM-44"); }));

    // Dropped before the hang-up, so that no notifier watches a descriptor whose link is being
    // ended.
    deviceRead.reset();
    bt.hangUpDevice(d.address);
    // The server has to notice the drop by itself; the test does not touch the file.
    ASSERT_TRUE(sim::pumpEventsUntil([&] { return !QFile::exists(dir.path() + "/dev.ini"); }));
    // Gives the stream something to fail on. The error is then waited for, since it may come
    // through the event loop and not from the call.
    port.write("x");
    EXPECT_TRUE(sim::pumpEventsUntil([&] { return failed; }));
    // The number was given back along with the link.
    EXPECT_TRUE(book.ports().isEmpty());
}

namespace {

// Ports on pseudo-terminals, opened with the program's own serial stream.
class PtyPorts final : public workers::IAdapterPorts
{
public:
    void add(int number, const QString &path)
    {
        SerialPortEntry e;
        e.number = number;
        e.devicePath = path;
        entries << e;
    }
    QList<SerialPortEntry> presentPorts() override { return entries; }
    IByteStream *stream(const QString &devicePath) override
    {
        // Creates an empty entry for a new path; a later call for the same path gets the same
        // stream. The map owns it, so the pointer handed out is good as long as this object lives.
        auto &s = streams[devicePath];
        if (!s)
            s = std::make_unique<SerialStream>(devicePath, SerialSettings{115200});
        return s.get();
    }
    QList<SerialPortEntry> entries;
    std::map<QString, std::unique_ptr<SerialStream>> streams;
};

} // namespace

// The way through an adapter on a serial port: two ports are present, one with the simulated
// adapter and one that does not answer, and the server has to find the device through the first.
TEST(TavroskLink, adapterModeFindsTheDeviceThroughAnAdapterOnAPseudoTerminal)
{
    QTemporaryDir dir;
    {
        QFile btd(dir.path() + "/BTD.ini");
        ASSERT_TRUE(btd.open(QIODevice::WriteOnly));
        // SPP=1 selects the adapter mode, in which the server has the adapterHunt() used below.
        btd.write("[BDT]\r\nDevName=RM-44\r\nSPP=1\r\n");
    }
    VirtualScheduler scheduler;
    // Shares the scheduler with the adapter and the server, unlike the device in the test above,
    // so their timed steps move on together.
    BedsideOximeter oxi(scheduler, sim::bedsideModel("RM-44"));
    sim::SppAdapterSim adapter(scheduler);
    // Has a name but no device behind it: it is there to be seen in the scan and passed over.
    adapter.addDevice(QStringLiteral("AA:BB:CC:DD:EE:01"), QStringLiteral("PHONE"), nullptr);
    adapter.addDevice(QStringLiteral("AA:BB:CC:DD:EE:02"), QStringLiteral("RM-44:0815"), &oxi);
    sim::PtySide adapterLine([&](const QByteArray &b) { adapter.receive(b); });
    // Set after the line exists, as the two need each other: the line hands its bytes to the
    // adapter, and the adapter answers through the line.
    adapter.transmit = [&](const QByteArray &b) { adapterLine.write(b); };
    // Opens like any port but swallows what it gets, so the hunt has to give up on it by waiting.
    sim::PtySide silentLine([](const QByteArray &) {});

    // Declared before the server, which gets a pointer to it and is destroyed first.
    PtyPorts ports;
    ports.add(3, adapterLine.slavePath());
    ports.add(12, silentLine.slavePath());
    FakeBtScenario scenario;
    scenario.present = false; // only the adapter path can report
    FakeBluetooth bt(scheduler, scenario);
    workers::TavroskEnvironment env{scheduler, bt, [](int) { return workers::PortTest::Opened; }};
    env.adapterPorts = &ports;
    workers::TavroskServer server(dir.path(), env);
    QString error;
    ASSERT_TRUE(server.start(&error));

    // COM12 twice (silent), then COM3, where the adapter reports its devices.
    while (scheduler.nowMs() < 20000 && !server.adapterHunt()->found()) {
        scheduler.advance(10);
        // Virtual time alone moves no bytes over the pseudo-terminals. The condition is always
        // false, so each round handles Qt events until the short limit runs out.
        sim::pumpEventsUntil([] { return false; }, 1);
    }
    ASSERT_TRUE(server.adapterHunt()->found());
    // Shows that the silent port was waited for in virtual time and not skipped.
    EXPECT_GE(scheduler.nowMs(), 9000);
    EXPECT_TRUE(adapter.commands.contains(QStringLiteral("SPP:setScan on")));
    EXPECT_EQ(adapter.badCrcCount, 0);
    const auto dev = workerfiles::readDevice(dir.path() + "/dev.ini");
    EXPECT_EQ(dev.device, QStringLiteral("RM-44:0815"));
    EXPECT_EQ(dev.com, 3);
    EXPECT_EQ(dev.address, QStringLiteral("AA:BB:CC:DD:EE:02"));
    // The adapter knows two devices, but one entry is expected in this list.
    EXPECT_EQ(workerfiles::readScanList(dir.path() + "/BTbdeDev.ini", workerfiles::ScanList::Bde).size(), 1);
    // Finding the device ends the loop at once; the last command still needs time to cross the
    // line before it can be checked.
    sim::pumpEventsUntil([] { return false; }, 100);
    EXPECT_EQ(adapter.commands.last(), QStringLiteral("SPP:setScan off"));
    EXPECT_FALSE(adapter.scanning());
}
