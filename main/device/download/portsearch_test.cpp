// The port search over real serial streams on pseudo-terminal pairs.

#include "device/download/downloadengine.h"

#include "ptyoximeter.h"
#include "recordingobserver.h"
#include "simserialports.h"

#include <tl/platform/serialstream.h>
#include <tl/platform/virtualscheduler.h>

#include <gtest/gtest.h>

using namespace tl;
using namespace tl::download;

namespace {

QList<qint32> baudSteps(const sim::OximeterModel &model)
{
    QList<qint32> steps;
    for (const auto &a : model.arrivals) {
        if (steps.isEmpty() || steps.last() != a.baud)
            steps << a.baud;
    }
    return steps;
}

qint64 arrived(const sim::OximeterModel &model)
{
    qint64 n = 0;
    for (const auto &a : model.arrivals)
        n += a.bytes.size();
    return n;
}

} // namespace

// Highest port first; 38400, 115200, 19200 on each; a Bluetooth port is
// never sent a byte; the device that talks only at 115200 is found there.
TEST(PortSearch, OrderBaudStepsAndBluetoothSkipOnPseudoTerminals)
{
    platform::VirtualScheduler scheduler;
    sim::PtyOximeter device(scheduler);
    sim::PtyOximeter silent(scheduler, false);
    sim::PtyOximeter bluetooth(scheduler, false);
    ASSERT_TRUE(device.isValid() && silent.isValid() && bluetooth.isValid());
    device.model().rate = 115200;

    platform::SerialStream port(QString{});
    sim::RecordingObserver observer(&scheduler);
    DownloadEnvironment env;
    env.scheduler = &scheduler;
    env.port = &port;
    env.configurePort = [&](const QString &path, qint32 baud) {
        port.setDevicePath(path);
        platform::SerialSettings s;
        s.baud = baud;
        port.setSettings(s);
    };
    const QList<platform::SerialPortEntry> ports{
        sim::portEntry(3, bluetooth.slavePath(), platform::SerialPortKind::Bluetooth),
        sim::portEntry(1, device.slavePath()),
        sim::portEntry(2, silent.slavePath()),
    };
    env.listPorts = [&] { return ports; };
    env.observer = &observer;
    env.texts = sim::namedTexts();
    DownloadEngine engine(env);

    auto caughtUp = [&] {
        return arrived(device.model()) + arrived(silent.model()) + arrived(bluetooth.model()) == engine.bytesSent()
               && engine.bytesReceived() == device.model().bytesOut();
    };
    engine.startSearch();
    EXPECT_EQ(engine.search().SearchPort, 3);
    for (int step = 0; step < 1000 && !observer.answered; ++step) {
        ASSERT_TRUE(scheduler.fireNext());
        ASSERT_TRUE(sim::pumpUntilQuiet(caughtUp)) << "lines did not settle at " << scheduler.nowMs() << " ms";
    }
    ASSERT_TRUE(observer.answered);

    EXPECT_TRUE(bluetooth.model().arrivals.isEmpty());
    EXPECT_EQ(baudSteps(silent.model()), (QList<qint32>{38400, 115200, 19200}));
    // One try per rate: two pairs of connects each.
    EXPECT_EQ(arrived(silent.model()), 3 * 4 * 3);
    EXPECT_EQ(baudSteps(device.model()), (QList<qint32>{38400, 115200}));
    EXPECT_EQ(observer.answeredPorts.value(0), qMakePair(1, qint32(115200)));
    EXPECT_EQ(engine.search().ConnectedPort, 1);
    EXPECT_EQ(engine.search().ConnectedBaud, 115200);
    // COM3 is passed over in one tick, then two ticks per port and rate.
    EXPECT_EQ(observer.selectedIndexes.mid(0, 4), (QList<int>{2, 1, 1, 1}));
}

// The port dev.ini names for the TZ-87E is probed even on Bluetooth; a
// plain port dev.ini names for another device is not.
TEST(PortSearch, DevIniPortRules)
{
    platform::VirtualScheduler scheduler;
    sim::SimSerialPort port;
    sim::OximeterModel onBluetooth(scheduler);
    port.attach(QStringLiteral("/sim/bt"), &onBluetooth);
    port.attach(QStringLiteral("/sim/plain"), nullptr);
    sim::RecordingObserver observer(&scheduler);
    int devIni = -4;
    DownloadEnvironment env;
    env.scheduler = &scheduler;
    env.port = &port;
    env.configurePort = [&](const QString &path, qint32 baud) { port.configure(path, baud); };
    env.listPorts = [] {
        return QList<platform::SerialPortEntry>{
            sim::portEntry(4, QStringLiteral("/sim/bt"), platform::SerialPortKind::Bluetooth),
            sim::portEntry(2, QStringLiteral("/sim/plain"))};
    };
    env.devIniPort = [&] { return devIni; };
    env.observer = &observer;
    env.texts = sim::namedTexts();
    DownloadEngine engine(env);

    engine.startSearch();
    scheduler.advance(2000);
    EXPECT_TRUE(observer.answered);
    EXPECT_EQ(engine.search().ConnectedPort, 4);

    // dev.ini names COM2 for another device: neither COM2 nor the
    // Bluetooth port is opened.
    engine.stop();
    devIni = 2;
    port.opens.clear();
    port.written.clear();
    engine.startSearch();
    scheduler.advance(20'000);
    EXPECT_TRUE(port.opens.isEmpty());
    EXPECT_TRUE(port.written.isEmpty());
}

// Started with no port present while the selection waits for the port the
// Bluetooth server will publish: the search waits instead of giving up after
// ten ticks, and begins at the highest port once ports appear. Without the
// wait it gives up as before.
TEST(PortSearch, WaitsForAPortWhileAskedThenBeginsAtTheHighest)
{
    for (const bool wait : {true, false}) {
        SCOPED_TRACE(wait ? "waiting" : "not waiting");
        platform::VirtualScheduler scheduler;
        sim::SimSerialPort port;
        sim::OximeterModel onBluetooth(scheduler);
        port.attach(QStringLiteral("/sim/bt"), &onBluetooth);
        port.attach(QStringLiteral("/sim/plain"), nullptr);
        sim::RecordingObserver observer(&scheduler);
        QList<platform::SerialPortEntry> ports;
        DownloadEnvironment env;
        env.scheduler = &scheduler;
        env.port = &port;
        env.configurePort = [&](const QString &path, qint32 baud) { port.configure(path, baud); };
        env.listPorts = [&] { return ports; };
        env.devIniPort = [] { return -4; };
        env.awaitPorts = [wait] { return wait; };
        env.observer = &observer;
        env.texts = sim::namedTexts();
        DownloadEngine engine(env);

        engine.startSearch();
        scheduler.advance(10'000);
        EXPECT_EQ(observer.messages.size(), wait ? 0 : 1);
        ports = {sim::portEntry(2, QStringLiteral("/sim/plain")),
                 sim::portEntry(4, QStringLiteral("/sim/bt"), platform::SerialPortKind::Bluetooth)};
        scheduler.advance(2000);
        EXPECT_EQ(observer.answered, wait);
        if (wait) {
            EXPECT_EQ(engine.search().ConnectedPort, 4);
            EXPECT_EQ(observer.selectedIndexes.value(0), 1) << "the highest port first";
            EXPECT_EQ(port.opens.value(0).first, QStringLiteral("/sim/bt"));
        }
    }
}
