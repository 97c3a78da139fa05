// Event analysis over generated 10-hour nights: the on-screen run (counts,
// markers, header-only traces) and the report run (full trace files and
// event-table writes into an SQLite file).

#include "benchprocess.h"
#include "nightgenerator.h"
#include "review/analysis/eventtables.h"
#include "review/analysis/rangeanalysis.h"
#include "review/analysis/sleepevents.h"
#include "review/analysis/sleepviewrun.h"
#include "core/database/database.h"
#include "core/database/schema.h"
#include "review/analysis/dmeventtables.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>

using namespace tl;
using namespace tl::analysis;
using tl::sim::NightKind;

namespace {

QCoreApplication &app() { return tl::bench::coreApplication("tl_analysis_bench"); }

// Generates each night once and keeps it, so repeated runs measure the analysis of identical data.
// References into a std::map stay valid when other nights are added, so callers may hold on to
// theirs.
const SleepViewSeries &night(NightKind kind)
{
    static std::map<NightKind, SleepViewSeries> nights;
    auto it = nights.find(kind);
    if (it == nights.end())
        it = nights.emplace(kind, sim::generateNight(kind, 10.0)).first;
    return it->second;
}

// Cached like the nights, but keyed by kind and point count together, since both shape the
// generated trend.
const sim::Trend &trend(NightKind kind, int points)
{
    static std::map<std::pair<NightKind, int>, sim::Trend> trends;
    auto key = std::make_pair(kind, points);
    auto it = trends.find(key);
    if (it == trends.end())
        it = trends.emplace(key, sim::generateTrend(kind, points)).first;
    return it->second;
}

// A program folder with an SQLite patient database for the report runs.
struct Bench {
    // Members are destroyed in reverse order: the event tables go before the database they refer
    // to, and the folder goes last, after the database file in it is no longer in use.
    QTemporaryDir dir;
    db::Database db;
    MemoryEventTables memory;
    std::unique_ptr<DmEventTables> tables;
    AnalysisContext ctx;

    explicit Bench(bool report)
    {
        // The application object must exist before Qt loads an SQL driver, so this comes ahead of
        // opening the database.
        app();
        ctx.appDir = dir.path();
        ctx.patient = {1, QStringLiteral("B-1"), QStringLiteral("Bench")};
        ctx.thresholds.csvf = report ? -1 : 0;
        // ctx holds a plain pointer into this object, so the Bench must outlive each analysis that
        // uses ctx. A report run redirects the pointer to the database tables below.
        ctx.tables = &memory;
        if (report) {
            db.open(dir.path() + QStringLiteral("/spo2Info.abs"));
            // The folder is new and its database starts empty, so the three event tables are
            // created before DmEventTables is put in front of them.
            for (const QString &name : {db::table::EventInfo, db::table::SnuEvent, db::table::SnoreEv})
                db.exec(db::tableDef(name).createSql(name));
            tables = std::make_unique<DmEventTables>(db);
            ctx.tables = tables.get();
        }
    }
};

// Reads the first argument, so each registration below has to list "adversarial" first; 0 picks
// the realistic night.
NightKind kindOf(const benchmark::State &state)
{
    return state.range(0) == 0 ? NightKind::Realistic : NightKind::Adversarial;
}

void BM_SelectedRange(benchmark::State &state)
{
    const bool report = state.range(2) != 0;
    Bench b(report);
    const sim::Trend &t = trend(kindOf(state), int(state.range(1)));
    // The input and its visible range are prepared ahead of the loop and stay out of the measured
    // time.
    const RangeIndexes range = visibleRangeOf(t.spo2);
    int events = 0;
    for (auto _ : state) {
        const RangeAnalysis r = AnalyzeSelectedRange(t.spo2, t.pr, range, report, b.ctx);
        // Using the result keeps the compiler from discarding the analysis; the counter later
        // shows the events of the last iteration.
        events = r.SeEventCount + r.PeEventCount;
        benchmark::DoNotOptimize(events);
    }
    state.counters["events"] = events;
}
// The product gives 2 x 2 x 2 = 8 runs: both kinds, both lengths, each with and without the
// report.
BENCHMARK(BM_SelectedRange)
    ->ArgNames({"adversarial", "points", "report"})
    ->ArgsProduct({{0, 1}, {36'000, 172'800}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// All analyses of a 10-hour sleep view, as the refresh and report buttons run them.
void BM_SleepViewRun(benchmark::State &state)
{
    const bool report = state.range(1) != 0;
    Bench b(report);
    const SleepViewSeries &n = night(kindOf(state));
    bool ok = false;
    // Lives outside the loop because the counters are filled from the last iteration's result.
    SleepViewAnalysis last;
    for (auto _ : state) {
        last = runSleepViewAnalyses(n, report, b.ctx, ok);
        benchmark::DoNotOptimize(last.sleep.ApnEventCount);
    }
    state.counters["apn"] = last.sleep.ApnEventCount;
    state.counters["hyp"] = last.sleep.HypEventCount;
    state.counters["snore"] = last.sleep.SnoreEventCount;
    state.counters["se"] = last.spo2.SeEventCount;
    // The sum of both indexes times ten, so that one decimal survives in a whole number: 4.1 and
    // 8.2 show as 123.
    state.counters["AHIx10"] = (last.sleep.ApneaIndexValue + last.sleep.HypopneaIndexValue) * 10;
    state.counters["ODIx10"] = last.spo2.OdiValue * 10;
}
BENCHMARK(BM_SleepViewRun)
    ->ArgNames({"adversarial", "report"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// The respiration detectors alone on the 900,000 flow points.
void BM_RespDetectors(benchmark::State &state)
{
    const SampleSeries &resp = night(kindOf(state)).ss_respA;
    // One pair of lists serves the whole run, which keeps their construction out of the timing.
    EventLists apn, hyp;
    for (auto _ : state) {
        // Has to run first: the hypopnea detector takes the apnea list as input.
        DetectApneaEvents(resp, 0, resp.count() - 1, 20, 10, apn);
        // The end index is the last point, not one past it, hence count() - 1.
        DetectHypopneaEvents(resp, 0, resp.count() - 1, 50, 10, apn, hyp);
        benchmark::DoNotOptimize(hyp.count);
    }
    state.counters["points"] = resp.count();
}
BENCHMARK(BM_RespDetectors)->ArgNames({"adversarial"})->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
