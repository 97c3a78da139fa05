// The multi-device worker on the scripted radio, its timers in virtual time:
// the wall time of each timer tick or radio event is the lag the worker's
// event loop would see. Links go through real bridges and ptys.

#include "benchprocess.h"
#include "tl/platform/fakebluetooth.h"
#include "tl/platform/serialstream.h"
#include "tl/platform/sppbridge.h"
#include "tl/platform/virtualscheduler.h"
#include "tl/workerfiles.h"
#include "tl/workers/multiworkercore.h"
#include "tl/workers/workerconfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace tl::platform;
using namespace tl::workers;

namespace {

QCoreApplication &app() { return tl::bench::coreApplication("tl_sivrelle_bench"); }

void put(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(text);
}

FakeBtScenario devices(int count)
{
    FakeBtScenario scenario;
    scenario.discoveryMs = 8000;
    for (int i = 1; i <= count; ++i) {
        FakeBtDevice d;
        d.address = QStringLiteral("(00:00:00:00:%1:%2)")
                        .arg(i >> 8, 2, 16, QLatin1Char('0'))
                        .arg(i & 0xff, 2, 16, QLatin1Char('0'))
                        .toUpper();
        d.name = QStringLiteral("OXI:%1").arg(i);
        d.pin = QStringLiteral("9427");
        scenario.devices << d;
    }
    return scenario;
}

// Runs the worker until `done` or `untilMs`; the longest handler, and the
// one that ran at `markMs`.
struct Lag {
    double longest = 0;
    double marked = 0;
};
template <typename Done> Lag run(VirtualScheduler &scheduler, qint64 untilMs, qint64 markMs, Done done)
{
    Lag lag;
    while (!done() && scheduler.nowMs() < untilMs) {
        QElapsedTimer t;
        t.start();
        const qint64 at = scheduler.nowMs() + scheduler.msToNext();
        if (!scheduler.fireNext())
            break;
        QCoreApplication::processEvents(); // the bridges' notifiers
        const double ms = double(t.nsecsElapsed()) / 1e6;
        lag.longest = std::max(lag.longest, ms);
        if (at == markMs)
            lag.marked = std::max(lag.marked, ms);
    }
    return lag;
}

// Seven devices paired, opened, test-opened on their ptys and listed.
void connectSevenDevices(benchmark::State &state)
{
    app();
    Lag worst;
    for (auto _ : state) {
        QTemporaryDir dir;
        put(dir.path() + "/lan/btdefaults.ini", "[parameter]\r\nPrpass=9427\r\n");
        put(dir.path() + "/BTD.ini", "[BDT]\r\nDevName=OXI\r\n");
        VirtualScheduler scheduler;
        FakeBluetooth bt(scheduler, devices(7));
        PortNumberBook book(40);
        PtyLinkPublisher links(book);
        bt.setLinkPublisher(&links);
        MultiWorkerEnvironment env{scheduler, bt, [&](int com) {
                                       SerialStream probe(book.pathOf(com), {115200});
                                       const bool opened = probe.open();
                                       probe.close();
                                       return opened ? PortTest::Opened : PortTest::Failed;
                                   }};
        MultiWorkerCore core(dir.path(), env);
        core.start();
        const Lag lag = run(scheduler, 60000, -1, [&] { return bt.openPorts().size() == 7; });
        worst.longest = std::max(worst.longest, lag.longest);
        core.exit();
        bt.setLinkPublisher(nullptr);
    }
    state.counters["longest_ms"] = worst.longest;
}
BENCHMARK(connectSevenDevices)->Unit(benchmark::kMillisecond)->Iterations(5);

// The discovery's completion with 150 devices in range: 101 listed in
// BTScanDev.ini, the device list filled.
void discoveryCompleteWith150Devices(benchmark::State &state)
{
    app();
    Lag worst;
    for (auto _ : state) {
        QTemporaryDir dir;
        put(dir.path() + "/lan/btdefaults.ini", "[parameter]\r\nPrpass=9427\r\n");
        put(dir.path() + "/BTD.ini", "[BDT]\r\nDevName=OXI\r\n");
        put(dir.path() + "/BTStop.ini", "");
        VirtualScheduler scheduler;
        FakeBluetooth bt(scheduler, devices(150));
        MultiWorkerEnvironment env{scheduler, bt, [](int) { return PortTest::Opened; }};
        MultiWorkerCore core(dir.path(), env);
        core.start();
        // Discovery at 5 s, complete at 13 s.
        const Lag lag = run(scheduler, 13050, 13000, [] { return false; });
        worst.marked = std::max(worst.marked, lag.marked);
        if (core.acceptedList().size() != 101 || core.devices().rowCount() != 150)
            state.SkipWithError("unexpected list");
        core.exit();
    }
    state.counters["completion_ms"] = worst.marked;
}
BENCHMARK(discoveryCompleteWith150Devices)->Unit(benchmark::kMillisecond)->Iterations(5);

// BTOpenDev.ini with seven open slots and the answer in BTAddrSel.ini, as
// WriteOpenSlots writes them once a requested device is open.
void writeOpenSlotsWithAnswer(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString sel = dir.path() + "/BTAddrSel.ini";
    tl::workerfiles::OpenSlots table{};
    for (int n = 0; n < 7; ++n)
        table[n] = {QStringLiteral("OXI:%1").arg(n), 40 + n,
                    QStringLiteral("(00:00:00:00:00:%1)").arg(n, 2, 10, QLatin1Char('0'))};
    for (auto _ : state) {
        state.PauseTiming();
        tl::workerfiles::writeConnectRequest(sel, table[6].address, table[6].device);
        state.ResumeTiming();
        writeWorkerOpenSlots(dir.path() + "/BTOpenDev.ini", table);
        tl::workerfiles::writeConnectAnswer(sel, table[6].device, true, table[6].com);
    }
}
BENCHMARK(writeOpenSlotsWithAnswer)->Unit(benchmark::kMillisecond)->Iterations(50);

// The two parts apart: one durable replacement of BTOpenDev.ini, and the
// answer's three keys in the main program's file.
void writeOpenSlotsAlone(benchmark::State &state)
{
    QTemporaryDir dir;
    const tl::workerfiles::OpenSlots table{};
    for (auto _ : state)
        writeWorkerOpenSlots(dir.path() + "/BTOpenDev.ini", table);
}
BENCHMARK(writeOpenSlotsAlone)->Unit(benchmark::kMillisecond)->Iterations(50);

void writeAnswerAlone(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString sel = dir.path() + "/BTAddrSel.ini";
    tl::workerfiles::writeConnectRequest(sel, QStringLiteral("(00:00:00:00:00:06)"), QStringLiteral("OXI:6"));
    for (auto _ : state)
        tl::workerfiles::writeConnectAnswer(sel, QStringLiteral("OXI:6"), true, 46);
}
BENCHMARK(writeAnswerAlone)->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace
