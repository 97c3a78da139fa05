// The multi-bed monitor drawing seven beds at full stream (each second: a
// parameter report, 54 wave samples, 51 flow/snore pairs, a temperature),
// fed straight into the bed frames in real time: the event loop's lag (a
// 10 ms timer's delay, p99 and worst) and the process's CPU share.
#include "benchprocess.h"
#include "live/monitor/ui/form_recall.h"
#include "live/monitor/ui/frame_bt.h"

#include "core/database/testsupport.h"

#include <tl/platform/fakemessages.h>
#include <tl/platform/fakepeers.h>
#include <tl/platform/fakeprocesses.h>
#include <tl/platform/scheduler.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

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

    std::vector<double> lags;
    double cpuShare = 0;
    for (auto _ : state) {
        lags.clear();
        QElapsedTimer since;
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            lags.push_back(std::max(0.0, double(since.nsecsElapsed()) / 1e6 - 10));
            since.restart();
        });
        const double cpu0 = tl::bench::cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        since.start();
        probe.start(10);
        pumpFor(int(state.range(0)) * 1000);
        probe.stop();
        cpuShare = (tl::bench::cpuSeconds() - cpu0) / (double(wall.nsecsElapsed()) / 1e9);
    }
    std::sort(lags.begin(), lags.end());
    state.counters["lag_p99_ms"] = lags.empty() ? 0 : lags[lags.size() * 99 / 100];
    state.counters["lag_max_ms"] = lags.empty() ? 0 : lags.back();
    state.counters["cpu_percent_of_core"] = 100 * cpuShare;
    monitor.hide();
}
BENCHMARK(BM_SevenBedsDrawing)->Unit(benchmark::kMillisecond)->Iterations(1)->Arg(20);

} // namespace
