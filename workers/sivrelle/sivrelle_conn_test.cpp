// The connection window's device list and the multi-device worker in one
// program folder: a device the worker discovered is listed, the user's
// Receive asks the worker for it, the worker pairs and opens it, the list's
// refresh writes the port into dev.ini, and the main program's serial stream
// talks to the device through the published link.
#include "bedsideoximeter.h"
#include "bytevectors.h"
#include "simtransport.h"

#include "core/database/testsupport.h"
#include "live/btconn/btdevicelist.h"
#include "framemessages.h"
#include "tl/platform/fakebluetooth.h"
#include "tl/platform/serialstream.h"
#include "tl/platform/sppbridge.h"
#include "tl/platform/virtualscheduler.h"
#include "tl/workerfiles.h"
#include "tl/workers/multiworkercore.h"

#include "testfiles.h"
#include <QDir>
#include <QFile>
#include <QSocketNotifier>

#include <sys/socket.h>

#include <gtest/gtest.h>

using namespace tl;
using namespace tl::platform;
namespace wf = tl::workerfiles;

using tl::testing::put;

namespace {

class SivrelleConnection : public core::testing::DatabaseTest
{
};

} // namespace

TEST_F(SivrelleConnection, receiveOfAListedDeviceConnectsItAndTheMainProgramReadsIt)
{
    const QString appDir = f.g.paths.appDir;
    const QString address = QStringLiteral("(00:11:22:33:44:55)");
    put(appDir + "/lan/btdefaults.ini", "[parameter]\r\nPrpass=9427\r\n");
    put(appDir + "/BTD_Oxi.ini", "[BDT]\r\nDevName=RM-44\r\n");
    // Skipped by the worker's own walk, so only the user's request connects it.
    ASSERT_TRUE(wf::writeAddrErrList(appDir + "/BTaddrErr.ini", {address}));

    VirtualScheduler scheduler;
    FakeBtScenario scenario;
    FakeBtDevice d;
    d.address = address;
    d.name = QStringLiteral("RM-44:0815");
    d.pin = QStringLiteral("9427");
    scenario.devices << d;
    scenario.discoveryMs = 8000;
    FakeBluetooth bt(scheduler, scenario);
    PortNumberBook book(70);
    PtyLinkPublisher links(book);
    links.setLinkEnded([&](const QString &a) { bt.linkEnded(a); });
    bt.setLinkPublisher(&links);
    workers::MultiWorkerEnvironment env{scheduler, bt, [&](int com) {
                                            SerialStream probe(book.pathOf(com), {115200});
                                            const bool opened = probe.open();
                                            probe.close();
                                            return opened ? workers::PortTest::Opened : workers::PortTest::Failed;
                                        }};
    workers::MultiWorkerCore worker(appDir, env);

    live::BtDeviceList list(db(), live::BtDeviceListEnv{appDir, nullptr, nullptr, {}});
    list.loadDeviceNameList();
    list.saveAcceptedNames(); // BTD.ini, which the worker reads
    worker.start();
    scheduler.advance(13500);
    EXPECT_TRUE(list.refreshWirelessList());
    const QList<db::WirelessListRow> rows = db::WirelessListRepository(db()).rowsByPort();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].devName, QStringLiteral("RM-44:0815"));
    EXPECT_FALSE(rows[0].portN.has_value());
    EXPECT_FALSE(bt.calls().join(' ').contains(QStringLiteral("pair ") + address));

    // Receive: the worker pauses, dev.ini names the device, BTAddrSel.ini asks for it.
    list.receive(rows[0]);
    EXPECT_TRUE(wf::readStopFlag(appDir + "/BTStop.ini"));
    // The refresh lets the worker go on while the asked device has no port.
    list.refreshWirelessList();
    EXPECT_FALSE(wf::readStopFlag(appDir + "/BTStop.ini"));
    while (scheduler.nowMs() < 60000 && !wf::readAddrSelection(appDir + "/BTAddrSel.ini").linkState)
        scheduler.advance(100);
    const wf::AddrSelection answer = wf::readAddrSelection(appDir + "/BTAddrSel.ini");
    ASSERT_TRUE(answer.linkState);
    EXPECT_EQ(answer.com, 70);
    list.refreshWirelessList();
    const wf::DeviceEntry dev = wf::readDevice(appDir + "/dev.ini");
    EXPECT_EQ(dev.com, 70);
    EXPECT_EQ(dev.device, QStringLiteral("RM-44:0815"));
    EXPECT_EQ(db::WirelessListRepository(db()).rowsByPort()[0].portN.value_or(0), 70);

    // The device plays behind its end of the link; the main program's
    // stream on the published port reaches it.
    VirtualScheduler deviceTime;
    sim::BedsideOximeter oxi(deviceTime, sim::bedsideModel("RM-44"));
    const int deviceFd = bt.deviceSocket(address);
    ASSERT_GE(deviceFd, 0);
    oxi.transmit = [deviceFd](const QByteArray &b) {
        (void)::send(deviceFd, b.constData(), size_t(b.size()), MSG_NOSIGNAL);
    };
    QSocketNotifier deviceRead(deviceFd, QSocketNotifier::Read);
    QObject::connect(&deviceRead, &QSocketNotifier::activated, [&] {
        char buffer[512];
        const ssize_t n = ::recv(deviceFd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0)
            oxi.receive(QByteArray(buffer, n));
        else if (n == 0)
            deviceRead.setEnabled(false);
    });
    SerialStream port(book.pathOf(dev.com), {115200});
    ASSERT_TRUE(port.open()) << port.errorText().toStdString();
    QByteArray in;
    QObject::connect(&port, &IByteStream::received, [&](const QByteArray &b) { in += b; });
    port.write(tl::testing::toByteArray(frames::getModelInfoFrame()));
    EXPECT_TRUE(sim::pumpEventsUntil([&] { return in.contains("RM-44"); }));
    port.close();

    // At the worker's exit the open list is empty and the answer withdrawn.
    worker.exit();
    EXPECT_TRUE(wf::readOpenSlots(appDir + "/BTOpenDev.ini")[0].address.isEmpty());
    EXPECT_FALSE(wf::readAddrSelection(appDir + "/BTAddrSel.ini").linkState);
}
