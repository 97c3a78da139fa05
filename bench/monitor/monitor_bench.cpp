// The multi-bed monitor drawing seven beds at full stream.
//
// BM_SevenBedsDrawing: each second a parameter report, 54 wave samples, 51
// flow/snore pairs and a temperature fed straight into the bed frames in
// real time: the event loop's lag (a 10 ms timer's delay, p99 and worst)
// and the process's CPU share.
//
// BM_SevenBedsWholePath: the whole path as the program runs it. The window
// is shown, each bed is started with its worker (the fake worker, a
// bedside oximeter behind the pty it publishes), the bed's link finds the
// port, identifies the device and streams; the bed's session keeps its
// alarms and stores the record of the patient assigned to the bed; the
// window paints the values, waves, sweeps, trends and temperatures. The
// program's CPU share (every thread of this process) and, apart, that of
// the seven workers; the lag of a 50 ms timer.
#include "benchprocess.h"
#include "live/monitor/ui/form_recall.h"
#include "live/monitor/ui/frame_bt.h"

#include "core/database/bedpatients.h"
#include "core/database/testsupport.h"

#include <tl/fileops.h>
#include <tl/inifile.h>
#include <tl/platform/fakemessages.h>
#include <tl/platform/fakepeers.h>
#include <tl/platform/fakeprocesses.h>
#include <tl/platform/localpeers.h>
#include <tl/platform/porttester.h>
#include <tl/platform/processes.h>
#include <tl/platform/publishedports.h>
#include <tl/platform/scheduler.h>
#include <tl/platform/serialports.h>
#include <tl/workerfiles.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <ctime>

using namespace tl;

namespace {

// Runs the event loop for a while (sleeping while there is nothing to do).
void pumpFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The window thread's lag while `pump` runs the event loop: how late each
// turn of a precise timer of `intervalMs` comes, and the run's wall time.
struct LagRun {
    std::vector<double> lags; // ms late, each turn
    double seconds = 0;       // wall time of the run
};
template <typename Pump> LagRun measureLag(int intervalMs, Pump pump)
{
    LagRun run;
    QElapsedTimer since;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        run.lags.push_back(std::max(0.0, double(since.nsecsElapsed()) / 1e6 - intervalMs));
        since.restart();
    });
    QElapsedTimer wall;
    wall.start();
    since.start();
    probe.start(intervalMs);
    pump();
    probe.stop();
    run.seconds = double(wall.nsecsElapsed()) / 1e9;
    return run;
}

void lagCounters(benchmark::State &state, std::vector<double> lags)
{
    std::sort(lags.begin(), lags.end());
    state.counters["lag_p99_ms"] = lags.empty() ? 0 : lags[lags.size() * 99 / 100];
    state.counters["lag_max_ms"] = lags.empty() ? 0 : lags.back();
}

void BM_SevenBedsDrawing(benchmark::State &state)
{
    core::testing::DmFixture f;
    if (f.dm->DataModuleCreate() != core::TDM::Result::Ready)
        return state.SkipWithError("no database");
    platform::FakeMessages messages;
    platform::FakePeers peers;
    platform::FakeProcesses processes;
    platform::QtScheduler scheduler;
    live::TForm_recAll monitor(
        f.g, live::MonitorWindowServices{messages, peers, processes, scheduler, nullptr, &f.dm->absDB_main, {}, 0});
    monitor.resize(1600, 900);
    monitor.show();
    QElapsedTimer wait;
    wait.start();
    while (monitor.life().stage() != live::MonitorLife::Stage::Shown && wait.elapsed() < 10'000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    if (monitor.life().stage() != live::MonitorLife::Stage::Shown)
        return state.SkipWithError("the monitor did not show");
    for (int bed = 1; bed <= 7; ++bed) {
        monitor.beds().link(bed).CompleteBedIdentification(); // streaming from here on
        monitor.frame(bed)->streamingStarted();
    }

    // Ten feeds a second per bed: five or six wave samples, five flow pairs;
    // the values and the temperature once a second.
    int tick = 0;
    QTimer feed;
    feed.setTimerType(Qt::PreciseTimer);
    QObject::connect(&feed, &QTimer::timeout, [&] {
        ++tick;
        for (int bed = 1; bed <= 7; ++bed) {
            live::TFrameBT *fr = monitor.frame(bed);
            std::vector<frames::WaveSample> wave;
            for (int i = 0; i < (tick % 5 == 0 ? 6 : 5); ++i)
                wave.push_back({uint8_t(64 + 50 * std::sin((tick * 6 + i + bed) * 0.3)), i == 0 && tick % 8 == 0});
            fr->waveSamples(wave);
            for (int i = 0; i < 5; ++i)
                fr->flowSnore({uint16_t(2000 + 1500 * std::sin((tick * 5 + i) * 0.05)), uint16_t((i * 97) % 900)});
            if (tick % 10 == 0) {
                // The values and the temperature as the bed's device sends
                // them, through the bed's session.
                live::BedSession &session = monitor.beds().session(bed);
                session.streamFrame(
                    {0x0F, 0x01, {uint8_t(94 + (tick / 10 + bed) % 5), uint8_t(60 + (tick / 10) % 20), 0, 20, 1 << 6}});
                const int temp = 3650 + (tick / 10) % 20;
                session.streamFrame({0x3C, 0x01, {0, uint8_t(temp >> 8), uint8_t(temp & 0xFF)}});
            }
        }
    });
    feed.start(100);
    pumpFor(3000); // the flow panels appear and lay out once

    LagRun run;
    double cpuShare = 0;
    for (auto _ : state) {
        const double cpu0 = tl::bench::cpuSeconds();
        run = measureLag(10, [&] { pumpFor(int(state.range(0)) * 1000); });
        cpuShare = (tl::bench::cpuSeconds() - cpu0) / run.seconds;
    }
    lagCounters(state, run.lags);
    state.counters["cpu_percent_of_core"] = 100 * cpuShare;
    monitor.hide();
}
BENCHMARK(BM_SevenBedsDrawing)->Unit(benchmark::kMillisecond)->Iterations(1)->Arg(20);

// CPU seconds (user and system) of another process, from /proc; 0 when gone.
double processCpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    // The fields after the command's closing parenthesis: utime is the 14th
    // field of the line, stime the 15th.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(::sysconf(_SC_CLK_TCK));
}

void BM_SevenBedsWholePath(benchmark::State &state)
{
    // The workers' peers and published ports in a runtime folder of our own;
    // the workers end when this process does.
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    qputenv("TL_FAKE_WORKER_PARENT", QByteArray::number(qint64(::getpid())));
    core::testing::DmFixture f;
    if (f.dm->DataModuleCreate() != core::TDM::Result::Ready)
        return state.SkipWithError("no database");
    if (!copyOver(QStringLiteral(TL_FAKE_WORKER), f.g.paths.app(QStringLiteral("/Tavrosk"))))
        return state.SkipWithError("no fake worker");
    // Four beds with a thermometer, three with flow and snore.
    const auto model = [](int bed) { return bed <= 4 ? QStringLiteral("RM-44") : QStringLiteral("KV-71"); };
    workerfiles::writeBtdDevName(f.g.paths.app(QStringLiteral("/BTD.ini")), QStringLiteral("RM-44,KV-71"));
    platform::FakeMessages messages;
    platform::LocalPeers peers;
    platform::SystemProcesses processes;
    platform::QtScheduler scheduler;
    platform::SerialPortTester tester;
    platform::PublishedPortSource published;
    platform::SerialPortCatalogue catalogue(f.g.paths.comPortsFile(), published);
    {
        live::TForm_recAll monitor(f.g, live::MonitorWindowServices{messages, peers, processes, scheduler, &tester,
                                                                    &f.dm->absDB_main,
                                                                    [&catalogue] { return catalogue.presentPorts(); }});
        monitor.resize(1600, 900);
        monitor.show();
        QElapsedTimer wait;
        wait.start();
        while (monitor.life().stage() != live::MonitorLife::Stage::Shown && wait.elapsed() < 10'000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        if (monitor.life().stage() != live::MonitorLife::Stage::Shown)
            return state.SkipWithError("the monitor did not show");

        // Each bed's worker plays its own device; the start and worker
        // buttons as the user presses them, a bed at a time, so that each
        // bed's hunt finds its own worker's port.
        const auto streams = [&](int bed) {
            live::TFrameBT *fr = monitor.frame(bed);
            return fr->findChild<QLabel *>(QStringLiteral("lblSpo2V"))->text() != QStringLiteral("--")
                   && (bed > 4 || fr->findChild<QLabel *>(QStringLiteral("lblTempV"))->text() != QStringLiteral("--"));
        };
        const auto streaming = [&] {
            for (int bed = 1; bed <= 7; ++bed)
                if (!streams(bed))
                    return false;
            return true;
        };
        for (int bed = 1; bed <= 7; ++bed) {
            IniFile script(f.g.paths.bedDir(bed) + QStringLiteral("/fake_worker.ini"));
            script.writeString(QStringLiteral("Script"), QStringLiteral("Address"),
                               QStringLiteral("(00:11:22:33:44:%1)").arg(bed, 2, 10, QLatin1Char('0')));
            script.writeString(QStringLiteral("Script"), QStringLiteral("Device"), model(bed));
            script.writeInteger(QStringLiteral("Script"), QStringLiteral("LifeMs"), 3'600'000);
            emit monitor.frame(bed)->startClicked(bed);
            emit monitor.frame(bed)->workerStartClicked(bed);
            wait.restart();
            while (!streams(bed) && wait.elapsed() < 60'000)
                pumpFor(100);
            if (!streams(bed))
                return state.SkipWithError(qPrintable(QStringLiteral("bed %1 does not stream").arg(bed)));
        }
        // The bed list binds a patient to each bed (its row is there once the
        // bed has started).
        for (int bed = 1; bed <= 7; ++bed)
            if (db::BedPatientRepository(f.dm->absDB_main)
                    .assign(bed, 100 + bed, QStringLiteral("C%1").arg(bed), QStringLiteral("Patient %1").arg(bed))
                != 1)
                return state.SkipWithError("no bed row");
        pumpFor(5000); // the flow panels appear and lay out once

        QList<qint64> workers;
        for (int bed = 1; bed <= 7; ++bed) {
            QFile pid(f.g.paths.bedDir(bed) + QStringLiteral("/fake_worker.pid"));
            if (pid.open(QIODevice::ReadOnly))
                workers << pid.readAll().trimmed().toLongLong();
        }
        const auto workersCpu = [&] {
            double sum = 0;
            for (qint64 pid : workers)
                sum += processCpuSeconds(pid);
            return sum;
        };

        LagRun run;
        double cpuShare = 0, workerShare = 0;
        for (auto _ : state) {
            const double cpu0 = tl::bench::cpuSeconds();
            const double workers0 = workersCpu();
            run = measureLag(50, [&] { pumpFor(int(state.range(0)) * 1000); });
            cpuShare = (tl::bench::cpuSeconds() - cpu0) / run.seconds;
            workerShare = (workersCpu() - workers0) / run.seconds;
        }
        lagCounters(state, run.lags);
        state.counters["cpu_percent_of_core"] = 100 * cpuShare;
        state.counters["workers_cpu_percent_of_core"] = 100 * workerShare;
        if (!streaming())
            state.SkipWithError("a bed stopped streaming");

        // Stopped as the user closes the beds: each record is stored for its
        // patient.
        for (int bed = 1; bed <= 7; ++bed) {
            monitor.beds().StopBed(bed);
            monitor.beds().StopBedWorker(bed);
        }
        pumpFor(2000);
        QSqlQuery q = f.dm->absDB_main.run(QStringLiteral("select count(distinct IndexNo) from CureInfo_Table"), {});
        state.counters["beds_recorded"] = q.next() ? q.value(0).toDouble() : 0;
        monitor.hide();
    }
    qunsetenv("XDG_RUNTIME_DIR");
}
BENCHMARK(BM_SevenBedsWholePath)->Unit(benchmark::kMillisecond)->Iterations(1)->Arg(30);

} // namespace
