// The serial-link bridge (bytes between a link socket and a pty) and the
// server's adapter-report parsing, on the owner's thread as the workers run
// them. Latency is from the write at one end to the read at the other.

#include "benchprocess.h"
#include "tl/platform/fakebluetooth.h"
#include "tl/platform/memorypipe.h"
#include "tl/platform/sppbridge.h"
#include "tl/platform/virtualscheduler.h"
#include "tl/workers/adapterhunt.h"
#include "tl/workers/tavroskserver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include <benchmark/benchmark.h>

using namespace tl::platform;

namespace {

QCoreApplication &app() { return tl::bench::coreApplication("tl_bridge_bench"); }

// A device's link through a bridge to the pty slave the main program reads;
// without a bridge (the harness's own cost) the slave is the socket's other end.
struct Link {
    explicit Link(bool bridged = true)
    {
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds);
        ::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK);
        if (!bridged) {
            ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);
            slave = fds[0];
            return;
        }
        bridge = std::make_unique<SppBridge>(fds[0], nullptr);
        slave = ::open(bridge->slavePath().toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    }
    ~Link()
    {
        if (bridge)
            ::close(slave);
        else
            ::close(fds[0]);
        ::close(fds[1]);
    }
    int device() const { return fds[1]; }
    int fds[2] = {-1, -1};
    std::unique_ptr<SppBridge> bridge;
    int slave = -1;
};

// Moves `total` bytes from `from` to `to` in messages of `chunk` bytes, one
// in flight at a time; returns the latency of each in microseconds.
std::vector<double> oneWay(int from, int to, int total, int chunk)
{
    std::vector<double> latencies;
    QByteArray message(chunk, 'x');
    char buffer[4096];
    for (int sent = 0; sent < total; sent += chunk) {
        QElapsedTimer timer;
        timer.start();
        if (::write(from, message.constData(), size_t(chunk)) != chunk)
            return {};
        int got = 0;
        while (got < chunk) {
            app().processEvents(QEventLoop::AllEvents);
            const ssize_t n = ::read(to, buffer, sizeof buffer);
            if (n > 0)
                got += int(n);
        }
        latencies.push_back(double(timer.nsecsElapsed()) / 1000.0);
    }
    return latencies;
}

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, size_t(double(v.size()) * p))];
}

void bridgeOneMegabyteEachWay(benchmark::State &state)
{
    app();
    Link link;
    std::vector<double> all;
    for (auto _ : state) {
        auto in = oneWay(link.device(), link.slave, 1 << 20, 256);
        auto out = oneWay(link.slave, link.device(), 1 << 20, 256);
        all.insert(all.end(), in.begin(), in.end());
        all.insert(all.end(), out.begin(), out.end());
    }
    state.counters["p50_us"] = percentile(all, 0.50);
    state.counters["p99_us"] = percentile(all, 0.99);
    state.SetBytesProcessed(int64_t(state.iterations()) * 2 * (1 << 20));
}
BENCHMARK(bridgeOneMegabyteEachWay)->Unit(benchmark::kMillisecond)->Iterations(3);

// Seven devices at 1 kB/s each (an oximeter's wave and values), read by the
// main program's side; the share of one core the whole process takes, with
// bridges (1) and, for the harness's own share, without (0).
void sevenBridgesAtDeviceRates(benchmark::State &state)
{
    app();
    std::vector<std::unique_ptr<Link>> links;
    for (int i = 0; i < 7; ++i)
        links.push_back(std::make_unique<Link>(state.range(0) == 1));
    for (auto _ : state) {
        const double cpu0 = tl::bench::cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        QTimer tick;
        QByteArray frame(10, 'v');
        char buffer[1024];
        QObject::connect(&tick, &QTimer::timeout, [&] {
            for (auto &l : links) {
                (void)::write(l->device(), frame.constData(), size_t(frame.size()));
                while (::read(l->slave, buffer, sizeof buffer) > 0) { }
            }
        });
        tick.start(10);
        QEventLoop loop;
        QTimer::singleShot(2000, &loop, &QEventLoop::quit);
        loop.exec();
        state.counters["core_percent"] = 100.0 * (tl::bench::cpuSeconds() - cpu0) / (double(wall.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(sevenBridgesAtDeviceRates)->Unit(benchmark::kMillisecond)->Iterations(1)->Arg(0)->Arg(1);

class OnePort final : public tl::workers::IAdapterPorts
{
public:
    QList<SerialPortEntry> presentPorts() override
    {
        SerialPortEntry e;
        e.number = 4;
        e.devicePath = QStringLiteral("/dev/ttyUSB0");
        return {e};
    }
    IByteStream *stream(const QString &) override { return &pipe.a(); }
    MemoryPipe pipe;
};

// One second of adapter output at 115,200 baud (11,520 bytes of scan
// reports of devices nobody accepts, in reads of 64 bytes): the CPU time it
// takes, as a share of that second.
void adapterParsingAt115200(benchmark::State &state)
{
    app();
    QTemporaryDir dir;
    QFile btd(dir.path() + "/BTD.ini");
    btd.open(QIODevice::WriteOnly);
    btd.write("[BDT]\r\nDevName=OXI\r\nSPP=1\r\n");
    btd.close();
    VirtualScheduler scheduler;
    FakeBtScenario scenario;
    scenario.present = false;
    FakeBluetooth bt(scheduler, scenario);
    OnePort ports;
    tl::workers::TavroskEnvironment env{scheduler, bt, [](int) { return tl::workers::PortTest::Opened; }};
    env.adapterPorts = &ports;
    tl::workers::TavroskServer server(dir.path(), env);
    QString error;
    server.start(&error);
    scheduler.advance(3180);
    QByteArray second;
    for (int i = 0; second.size() < 11520; ++i)
        second += "SPP: dev addr AA:BB:CC:DD:EE:" + QByteArray::number(10 + i % 90) + " public name =PHONE"
                  + QByteArray("\r\n\0", 3);
    second.truncate(11520);
    double cpu = 0;
    for (auto _ : state) {
        const double cpu0 = tl::bench::cpuSeconds();
        for (qsizetype at = 0; at < second.size(); at += 64)
            server.adapterHunt()->receive(second.mid(at, 64));
        cpu += tl::bench::cpuSeconds() - cpu0;
    }
    state.counters["core_percent"] = 100.0 * cpu / double(state.iterations());
    server.exit();
}
BENCHMARK(adapterParsingAt115200)->Unit(benchmark::kMillisecond);

// The server's handlers on the scripted radio with 150 devices in range, all
// accepted ("OXI:<n>"): the longest single handler (timer tick or backend
// event, the discovery's completion with both passes and BTScanDev.ini among
// them) from the start to the report.
void serverLongestHandlerWith150Devices(benchmark::State &state)
{
    app();
    double longest = 0;
    double completion = 0;
    for (auto _ : state) {
        QTemporaryDir dir;
        QFile btd(dir.path() + "/BTD.ini");
        btd.open(QIODevice::WriteOnly);
        btd.write("[BDT]\r\nDevName=OXI\r\nPrpass=9427\r\n");
        btd.close();
        VirtualScheduler scheduler;
        FakeBtScenario scenario;
        scenario.discoveryMs = 8000;
        for (int i = 1; i <= 150; ++i) {
            FakeBtDevice d;
            d.address = QStringLiteral("(00:00:00:00:%1:%2)")
                            .arg(i >> 8, 2, 16, QLatin1Char('0'))
                            .arg(i & 0xff, 2, 16, QLatin1Char('0'))
                            .toUpper();
            d.name = QStringLiteral("OXI:%1").arg(i);
            d.pin = QStringLiteral("9427");
            scenario.devices << d;
        }
        FakeBluetooth bt(scheduler, scenario);
        tl::workers::TavroskEnvironment env{scheduler, bt, [](int) { return tl::workers::PortTest::Opened; }};
        tl::workers::TavroskServer server(dir.path(), env);
        QString error;
        server.start(&error);
        while (!server.reported() && scheduler.nowMs() < 30000) {
            QElapsedTimer t;
            t.start();
            const qint64 at = scheduler.nowMs() + scheduler.msToNext();
            if (!scheduler.fireNext())
                break;
            const double ms = double(t.nsecsElapsed()) / 1e6;
            longest = std::max(longest, ms);
            if (at == 10000) // the discovery's end (tick at 2 s + 8 s)
                completion = std::max(completion, ms);
        }
        server.exit();
    }
    state.counters["longest_ms"] = longest;
    state.counters["completion_ms"] = completion;
}
BENCHMARK(serverLongestHandlerWith150Devices)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
