// Seven beds hunting, identifying and streaming at once on one event loop,
// each with a bedside oximeter behind a pseudo-terminal that the beds'
// workers report as a Bluetooth port: the longest the loop goes without
// serving a 10 ms timer, and how long until every bed is connected.

#include "benchprocess.h"
#include "live/beds/bedlink.h"

#include "bedsideoximeter.h"
#include "simtransport.h"

#include <core/database/bringup.h>

#include <tl/platform/porttester.h>
#include <tl/platform/serialstream.h>
#include <tl/workerfiles.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>
#include <vector>

using namespace tl;

namespace {

// CPU time of the calling thread in microseconds.
qint64 threadCpuUs()
{
    // This clock advances only while the calling thread runs, so time spent waiting for events
    // does not count.
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    // For example, 2 s and 500000 ns give 2000500 µs.
    return qint64(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

QCoreApplication &app() { return tl::bench::coreApplication("tl_beds_bench"); }

// Shared by the wait and the counters: a bed counts as connected once connections is above 0, and
// frames is added up at the end.
struct Connections : live::BedObserver {
    int connections = 0;
    int frames = 0;
    void connected(const live::BedConnection &) override { ++connections; }
    void streamFrame(const frames::DeviceFrame &) override { ++frames; }
};

// The order matters on destruction, which runs from the bottom up: the link goes before the
// observer and port it points to, and the pseudo-terminal goes before the device its callback
// calls.
struct BedRig {
    std::unique_ptr<sim::BedsideOximeter> device;
    std::unique_ptr<sim::PtySide> side;
    std::unique_ptr<platform::SerialStream> port;
    Connections observer;
    std::unique_ptr<live::BedLink> link;
};

void BM_SevenBedsOnPtys(benchmark::State &state)
{
    app();
    constexpr int kBeds = 7;
    // The two worst gaps are maxima over the iterations, whereas the connection time and the frame
    // count come from the last one.
    qint64 worstGap = 0;
    qint64 untilAllConnected = 0;
    int frameCount = 0;
    qint64 lagAt = 0;
    qint64 worstCpuGap = 0; // µs of this thread's CPU between two ticks
    for (auto _ : state) {
        QTemporaryDir dir;
        platform::QtScheduler scheduler;
        platform::SerialPortTester tester;
        live::BedRegistry registry;
        db::Database database;
        // The folder is new, so a result other than a newly created schema means the setup failed,
        // and the benchmark stops.
        if (database.open(dir.path() + "/beds.abs") != db::Database::OpenResult::Opened
            || db::bringUpSchema(database) != db::BringUpResult::Created) {
            state.SkipWithError("database");
            return;
        }
        QList<platform::SerialPortEntry> ports;
        std::vector<std::unique_ptr<BedRig>> beds;
        for (int n = 1; n <= kBeds; ++n) {
            auto rig = std::make_unique<BedRig>();
            rig->device = std::make_unique<sim::BedsideOximeter>(scheduler, sim::bedsideModel("TZ-93E"));
            // The callbacks capture the raw device and side pointers, not the rig: the rig pointer
            // is moved into the vector below, but the objects themselves keep their addresses.
            sim::BedsideOximeter *device = rig->device.get();
            rig->side = std::make_unique<sim::PtySide>([device](const QByteArray &b) { device->receive(b); });
            sim::PtySide *side = rig->side.get();
            // Closes the circle: bytes read from the terminal go to the oximeter, and its answers
            // are written back to the same terminal.
            device->transmit = [side](const QByteArray &b) { side->write(b); };
            const int com = 10 + n;
            // The port number ties things together: bed 1 gets 11, this entry maps 11 to its
            // terminal, and the dev.ini below names 11 as the port of that bed's device.
            ports.append({com, rig->side->slavePath(), platform::SerialPortKind::Bluetooth, QString()});
            const QString folder = dir.path() + "/temp/BT" + QString::number(n);
            QDir().mkpath(folder);
            workerfiles::writeDevice(folder + "/dev.ini",
                                     {"TZ-93E", com, QStringLiteral("(00:00:00:00:00:0%1)").arg(n)});
            rig->port = std::make_unique<platform::SerialStream>(rig->side->slavePath());
            beds.push_back(std::move(rig));
        }
        // A second pass, so that the port list is complete before the first link is made.
        for (int n = 1; n <= kBeds; ++n) {
            BedRig &rig = *beds[size_t(n - 1)];
            live::BedEnvironment env;
            env.bedNo = n;
            env.appDir = dir.path();
            env.scheduler = &scheduler;
            env.port = rig.port.get();
            platform::SerialStream *port = rig.port.get();
            // Changes only the path and the speed; the other serial settings are read back and
            // kept.
            env.configurePort = [port](const QString &path, qint32 baud) {
                port->setDevicePath(path);
                platform::SerialSettings s = port->settings();
                s.baud = baud;
                port->setSettings(s);
            };
            // Returns the full list of seven ports to each link, not just the bed's own.
            env.listPorts = [&ports] { return ports; };
            env.tester = &tester;
            env.registry = &registry;
            env.database = &database;
            env.observer = &rig.observer;
            rig.link = std::make_unique<live::BedLink>(env);
            // The same name as in dev.ini and as the simulated model.
            rig.link->setAcceptedNames({"TZ-93E"});
        }

        QElapsedTimer gap;
        QElapsedTimer sinceStart;
        QTimer tick;
        qint64 worst = 0;
        qint64 worstAt = 0;
        // Taken before the timer starts, so the first tick also has a value to subtract.
        qint64 lastCpu = threadCpuUs();
        QObject::connect(&tick, &QTimer::timeout, [&] {
            // restart() returns the milliseconds since the previous tick and begins the next
            // interval in one step. A loop blocked for 27 ms past the due time shows up as 37.
            const qint64 g = gap.restart();
            const qint64 cpu = threadCpuUs();
            worstCpuGap = std::max(worstCpuGap, cpu - lastCpu);
            lastCpu = cpu;
            if (g > worst) {
                worst = g;
                worstAt = sinceStart.elapsed();
            }
        });
        gap.start();
        sinceStart.start();
        tick.start(10);
        // Preparing the links happens with the clocks already running, so the time it blocks the
        // loop is part of the measurement.
        for (auto &rig : beds)
            rig->link->prepare(true);
        const auto allConnected = [&] {
            return std::all_of(beds.begin(), beds.end(), [](const auto &r) { return r->observer.connections > 0; });
        };
        // WaitForMoreEvents sleeps until something happens. The 10 ms tick wakes it regularly, so
        // the 30 s limit is checked even when no bed makes progress.
        while (!allConnected() && sinceStart.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        untilAllConnected = sinceStart.elapsed();
        if (!allConnected()) {
            state.SkipWithError("not every bed connected");
            return;
        }
        // Streaming for three seconds.
        QElapsedTimer streaming;
        streaming.start();
        while (streaming.elapsed() < 3000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // Stopped before the beds are, so that the teardown does not enter the gaps.
        tick.stop();
        worstGap = std::max(worstGap, worst);
        lagAt = worstAt;
        frameCount = 0;
        for (auto &rig : beds) {
            // Counts frames since the link was made, so those that arrived before the three
            // seconds are included.
            frameCount += rig->observer.frames;
            rig->link->StopBed();
        }
        QElapsedTimer drain;
        drain.start();
        // Gives the loop 200 ms to handle what stopping the beds has set off before the rigs are
        // destroyed.
        while (drain.elapsed() < 200)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // The links hold pointers to the scheduler, tester, registry and database, so they are
        // destroyed while these still exist.
        beds.clear();
    }
    // The longest the event loop went without serving a 10 ms timer, less the 10 ms.
    state.counters["loop_lag_ms"] = double(std::max<qint64>(0, worstGap - 10));
    state.counters["all_connected_ms"] = double(untilAllConnected);
    state.counters["frames_streamed"] = double(frameCount);
    state.counters["worst_lag_at_ms"] = double(lagAt);
    // The loop's own work between two ticks (CPU time of the loop's thread):
    // the lag the beds cause, without the waits of a loaded machine.
    state.counters["busy_between_ticks_ms"] = double(worstCpuGap) / 1000.0;
}
// Real time is reported because the run consists largely of waiting, which CPU time would hide.
// The count is fixed at two, since each iteration streams for at least three seconds.
BENCHMARK(BM_SevenBedsOnPtys)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

} // namespace
