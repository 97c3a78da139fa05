// A live view's costs: one sweep tick (five wave samples) and one trend
// point painted on the window's charts, one full record saved, and one
// temperature row stored after 100,000 earlier rows (p99 of single rows).
#include "charts/model/sampleseries.h"
#include "charts/ui/chartview.h"
#include "core/database/records.h"
#include "core/database/rows.h"
#include "core/database/testsupport.h"
#include "live/display/sweepring.h"
#include "live/records/liverecordkeeper.h"
#include "storage/records/spo2record.h"

#include <QDir>

#include <tl/platform/virtualscheduler.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <ctime>
#include <cmath>

using namespace tl;

namespace {

double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// The wave sweep: 600 points across, five new ones per tick from the ring.
void BM_SweepTick(benchmark::State &state)
{
    charts::SampleSeries line;
    charts::ChartView view;
    view.chart().bottomAxis().setKind(charts::AxisKind::Value);
    view.chart().leftAxis().setRange(0, 130);
    view.chart().addSeries(&line, charts::SeriesStyle{charts::SeriesKind::Line, 0x3E3EFF, 2});
    view.chart().setBottomRange(0, 600);
    view.setCursorVisible(false);
    view.resize(900, 220);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view))
        state.SkipWithError("the window is not shown");
    view.repaint();
    live::WaveRing ring;
    ring.clear();
    int phase = 0;
    for (auto _ : state) {
        std::vector<uint8_t> samples;
        for (int k = 0; k < 5; ++k, ++phase)
            samples.push_back(uint8_t(20 + 90 * std::exp(-std::pow((phase % 50) / 50.0 - 0.2, 2) / 0.02)));
        ring.append(samples);
        for (const auto &s : ring.take(5)) {
            if (s.kind == live::WaveRing::Step::Restart) {
                line.clear();
                view.chart().dataChanged(0);
                view.refresh();
            } else {
                line.addPoint(MsTime(s.x), s.sample & 0x7F);
            }
        }
        view.chart().dataAppended(0);
        view.appended();
        view.repaint();
    }
    state.counters["strips"] = view.stripRenders();
    state.counters["wholes"] = view.seriesRenders();
}
BENCHMARK(BM_SweepTick)->Unit(benchmark::kMicrosecond)->Iterations(2400);

// The SpO2 trend over two hours: one point a second on a filled chart.
void BM_TrendPoint(benchmark::State &state)
{
    charts::SampleSeries trend;
    charts::ChartView view;
    view.chart().leftAxis().setRange(84, 102);
    view.chart().addSeries(&trend, charts::SeriesStyle{charts::SeriesKind::Line, 0xFF0000, 2});
    view.chart().setBottomRange(0, 2.0 / 24);
    view.setCursorVisible(false);
    view.resize(900, 220);
    for (int i = 0; i < 3600; ++i)
        trend.addPoint(MsTime(i) * 1000, 90 + i % 9);
    view.chart().dataChanged(0);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view))
        state.SkipWithError("the window is not shown");
    view.repaint();
    int i = 3600;
    for (auto _ : state) {
        trend.addPoint(MsTime(i) * 1000, 90 + i % 9);
        ++i;
        view.chart().dataAppended(0);
        view.appended();
        view.repaint();
    }
    state.counters["strips"] = view.stripRenders();
    state.counters["wholes"] = view.seriesRenders();
}
BENCHMARK(BM_TrendPoint)->Unit(benchmark::kMicrosecond)->Iterations(3000);

// The second that fills a record: trimmed, written, its row and count stored.
void BM_RecordSave(benchmark::State &state)
{
    core::testing::DmFixture f;
    f.dm->DataModuleCreate();
    platform::VirtualScheduler sched;
    core::testing::addRegisterPatient(f.dm->absDB_main, 3, QStringLiteral("B-3"), QStringLiteral("Bench"));
    live::LiveRecordKeeper keeper(f.dm->absDB_main, f.g.paths.dataDir, sched, 46'000);
    keeper.open({3, QStringLiteral("Bench"), QStringLiteral("B-3")});
    for (auto _ : state) {
        state.PauseTiming();
        while (keeper.sampleCount() < live::LiveRecordKeeper::kSaveAt - 1) {
            keeper.second(97, 70, 0);
            sched.advance(1000);
        }
        state.ResumeTiming();
        keeper.second(97, 70, 0); // the 10,200th: saves
        state.PauseTiming();
        if (keeper.sampleCount() != 0)
            state.SkipWithError("the record was not saved");
        sched.advance(1000);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RecordSave)->Unit(benchmark::kMillisecond)->Iterations(20);

// Where a record save's wall time goes: the record file alone through the
// one write path (write, fsync, rename, fsync of the folder), and one row
// committed alone (SQLite's rollback journal with synchronous=FULL syncs
// the journal twice, the database once and the journal's header once).
void BM_RecordSaveParts(benchmark::State &state)
{
    core::testing::DmFixture f;
    f.dm->DataModuleCreate();
    auto &db = f.dm->absDB_main;
    const QString folder = f.g.paths.dataDir + QStringLiteral("/parts");
    QDir().mkpath(folder);
    records::TSpO2RecordFile record;
    record.Datacnt = 10'200;
    std::vector<double> fileMs, rowMs;
    int n = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        if (!records::writeSpO2RecordFile(folder + QStringLiteral("/%1.dat").arg(++n), record))
            state.SkipWithError("the file was not written");
        fileMs.push_back(double(t.nsecsElapsed()) / 1e6);
        t.restart();
        db::Transaction tx(db);
        db::RecordRepository(db).appendRecords(db::RecordTable::CureInfo, 3,
                                               {{{QStringLiteral("Name"), QStringLiteral("Bench")},
                                                 {QStringLiteral("Start"), 46'000.0 + n},
                                                 {QStringLiteral("Finish"), 46'000.1 + n},
                                                 {QStringLiteral("TFileName"), QStringLiteral("%1.dat").arg(n)}}});
        tx.commit();
        rowMs.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(fileMs.begin(), fileMs.end());
    std::sort(rowMs.begin(), rowMs.end());
    state.counters["file_p50_ms"] = fileMs[fileMs.size() / 2];
    state.counters["row_p50_ms"] = rowMs[rowMs.size() / 2];
}
BENCHMARK(BM_RecordSaveParts)->Unit(benchmark::kMillisecond)->Iterations(40);

// One temperature row, with 100,000 rows of the patient before it.
void BM_TemperatureRow(benchmark::State &state)
{
    core::testing::DmFixture f;
    f.dm->DataModuleCreate();
    auto &db = f.dm->absDB_main;
    {
        db::Transaction tx(db);
        QList<db::RowValues> rows;
        for (int k = 1; k <= 100'000; ++k)
            rows.append({{"CureNo", k},
                         {"IndexNo", 3},
                         {"EndTi", 46'000.0 + k / 86'400.0},
                         {"TempVal", 36.5},
                         {"TempFVal", 97.7},
                         {"IDs", ""}});
        db::insertRows(db, QStringLiteral("TempDot_Table"), rows);
        tx.commit();
    }
    platform::VirtualScheduler sched;
    core::testing::addRegisterPatient(db, 3, QStringLiteral("B-3"), QStringLiteral("Bench"));
    live::LiveRecordKeeper keeper(db, f.g.paths.dataDir, sched, 47'000);
    keeper.open({3, QStringLiteral("Bench"), QStringLiteral("B-3")});
    std::vector<double> ms, cpuMs;
    QElapsedTimer t;
    for (auto _ : state) {
        t.start();
        const double cpu0 = threadCpuMs();
        const auto r = keeper.temperature(false, 3705);
        cpuMs.push_back(threadCpuMs() - cpu0);
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
        if (!r.stored)
            state.SkipWithError("not stored");
        sched.advance(5000);
    }
    std::sort(ms.begin(), ms.end());
    state.counters["p50_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[ms.size() * 99 / 100];
    // This machine is shared: the time on the thread's own clock shows the
    // cost without the waits for a core.
    std::sort(cpuMs.begin(), cpuMs.end());
    state.counters["p99_cpu_ms"] = cpuMs[cpuMs.size() * 99 / 100];
}
BENCHMARK(BM_TemperatureRow)->Unit(benchmark::kMillisecond)->Iterations(1000);

} // namespace
