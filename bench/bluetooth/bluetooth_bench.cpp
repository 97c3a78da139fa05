// What a worker's discovery round costs on the owner's thread with 150
// devices in range: the scripted backend (the layer's own work) and the
// D-Bus backend against the stand-in service on a private bus (one name and
// one paired query per device, as the worker's two passes make them).

#include "tl/platform/bluezbluetooth.h"
#include "tl/platform/fakebluetooth.h"
#include "tl/platform/mockbluez.h"
#include "tl/platform/virtualscheduler.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

using namespace tl::platform;

namespace {

// Shared by both benchmarks so that their figures cover the same number of devices. The addresses
// put the index in two hex digits, which holds up to 255.
constexpr int kDevices = 150;

// Keeps the addresses of a completed discovery for the queries that follow and ignores the pairing
// and port events.
class Sink final : public IBluetoothEvents
{
public:
    void discoveryComplete(BtError, const QStringList &addresses) override { found = addresses; }
    void pairingFinished(const QString &, BtError) override { }
    void portOpened(const QString &, int, BtError) override { }
    void portClosing(const QString &, int) override { }
    // Replaced by each completion, not appended to, so repeated rounds do not make the query list
    // grow.
    QStringList found;
};

// Makes two calls per address, 300 for 150 devices, and drops the answers. An empty list makes no
// calls and reports no error.
void queryAll(IBluetooth &bt, const QStringList &addresses, benchmark::State &state)
{
    for (const QString &address : addresses) {
        QString name;
        bool paired = false;
        // The || stops at a failed name query, so the paired query is then not made for that
        // address.
        if (bt.deviceName(address, &name) != BtError::None || bt.devicePaired(address, &paired) != BtError::None)
            state.SkipWithError("query failed");
    }
}

void scriptedDiscoveryRound(benchmark::State &state)
{
    FakeBtScenario scenario;
    for (int i = 1; i <= kDevices; ++i) {
        FakeBtDevice device;
        // The index is written in hex: device 10 ends in 0A and device 150 in 96.
        device.address = QStringLiteral("(00:00:00:00:00:%1)").arg(i, 2, 16, QLatin1Char('0')).toUpper();
        device.name = QStringLiteral("NAME%1").arg(i);
        scenario.devices.append(device);
    }
    VirtualScheduler scheduler;
    FakeBluetooth bt(scheduler, scenario);
    Sink sink;
    bt.setEvents(&sink);
    for (auto _ : state) {
        bt.startDiscovery(8000);
        // Moves the virtual clock by the length just asked for, so the completion can fill
        // sink.found before queryAll reads it, with no real waiting.
        scheduler.advance(8000);
        queryAll(bt, sink.found, state);
    }
}
BENCHMARK(scriptedDiscoveryRound)->Unit(benchmark::kMillisecond);

void busQueriesFor150Devices(benchmark::State &state)
{
    // QCoreApplication keeps references to argc and argv, so they are declared before it and
    // outlive it. The name is a writable array because argv takes char pointers.
    int argc = 1;
    char name[] = "tl_bluetooth_bench";
    char *argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    PrivateBus bus;
    QList<MockBtDevice> devices;
    QStringList addresses;
    for (int i = 1; i <= kDevices; ++i) {
        MockBtDevice device;
        device.bare = QStringLiteral("00:00:00:00:00:%1").arg(i, 2, 16, QLatin1Char('0')).toUpper();
        device.name = QStringLiteral("NAME%1").arg(i);
        device.known = true;
        devices.append(device);
        // No discovery runs in this benchmark, so the addresses to query are collected here,
        // converted from the bare form the mock is given.
        addresses.append(btAddressFromBare(device.bare));
    }
    MockBluez mock(bus.address(), devices);
    if (bus.address().isEmpty() || !mock.isReady()) {
        state.SkipWithError("no private bus");
        return;
    }
    QtScheduler scheduler;
    {
        // The inner block destroys the backend, with the connection it was given, before the named
        // connection is dropped below.
        BluezBluetooth bt(QDBusConnection::connectToBus(bus.address(), QStringLiteral("bench")), scheduler);
        for (auto _ : state)
            queryAll(bt, addresses, state);
    }
    // Qt keeps connections by name. The library may call this function several times, each with a
    // new private bus, and a name left registered would hand the next call the connection to the
    // old bus.
    QDBusConnection::disconnectFromBus(QStringLiteral("bench"));
}
BENCHMARK(busQueriesFor150Devices)->Unit(benchmark::kMillisecond);

} // namespace
