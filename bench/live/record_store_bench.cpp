// How long storing a live record holds the window's thread: the one report
// that ends a record (the 10,200th second, a change of measuring mode, and a
// mode change with a record kept by an earlier failed store waiting to go
// first), through the single window's session and through a bed's, on a
// real database and record files in a folder of this machine's disk (the
// system's temporary folder; TMPDIR moves it). Each iteration times that
// one report alone (manual time); "longest_ms" is the longest of them.
// The goal: under 50 ms.
#include "core/database/patients.h"
#include "core/database/testsupport.h"
#include "live/beds/bedsession.h"
#include "live/records/keptrecord.h"
#include "live/session/livesession.h"

#include <deviceframe.h>

#include <tl/platform/fakesounds.h>
#include <tl/platform/virtualscheduler.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QUuid>

#include <algorithm>
#include <chrono>
#include <memory>

using namespace tl;

namespace {

enum class Ending { Full, ModeChange, ModeChangeAfterKept };

// One view's session on a fresh data folder, its patient on it.
struct Subject {
    core::testing::DmFixture f;
    platform::VirtualScheduler sched;
    int indexNo = 0;
    // The single window's.
    platform::FakeSounds sounds;
    std::unique_ptr<live::LiveAlarms> alarms;
    std::unique_ptr<live::LiveRecordKeeper> keeper;
    std::unique_ptr<live::LiveSession> window;
    // A bed's.
    std::unique_ptr<live::BedSession> bed;

    explicit Subject(bool isBed)
    {
        f.dm->DataModuleCreate();
        indexNo = db::PatientRepository(f.dm->absDB_main).addPatient({{"CaseID", "B-1"}, {"Name", "Bench"}});
        if (isBed) {
            live::BedSessionEnvironment env;
            env.database = &f.dm->absDB_main;
            env.dataDir = f.g.paths.dataDir;
            env.scheduler = &sched;
            env.wallNow = tl::now();
            env.settingsLimits = [] { return live::AlarmLimits{90, 50, 120}; };
            bed = std::make_unique<live::BedSession>(env);
            f.dm->absDB_main.exec(
                QStringLiteral("insert into BT_tmp (BedN, IndexNo, CaseID, Name) values (1, :i, 'B-1', 'Bench')"),
                {{QStringLiteral("i"), indexNo}});
            bed->streamingStarted();
        } else {
            alarms = std::make_unique<live::LiveAlarms>(sched, sounds, QString());
            alarms->setLimits({90, 50, 120});
            keeper = std::make_unique<live::LiveRecordKeeper>(f.dm->absDB_main, f.g.paths.dataDir, sched, tl::now());
            window = std::make_unique<live::LiveSession>(*alarms, keeper.get());
            window->open({indexNo, QStringLiteral("Bench"), QStringLiteral("B-1")});
            window->monitoringStarted();
        }
    }

    // One report of this second, through the view's whole path.
    void report(int spo2, int pr, int mode)
    {
        if (bed) {
            bed->streamFrame({0x0F, 0x01, {uint8_t(spo2), uint8_t(pr), 0, 15, uint8_t(mode << 6)}});
        } else {
            frames::ParamReport r;
            r.spo2 = uint8_t(spo2);
            r.pulseRate = uint16_t(pr);
            r.perfusionIndexTenths = 15;
            r.measuringMode = mode;
            window->paramReport(r);
        }
        sched.advance(1000);
    }
    int storedRows() { return f.dm->absDB_main.scalar(QStringLiteral("select count(*) from CureInfo_Table")).toInt(); }
};

// A record kept by an earlier failed store, waiting in its file.
void keepOne(Subject &s)
{
    live::KeptRecord kept;
    kept.indexNo = s.indexNo;
    kept.name = QStringLiteral("Bench");
    kept.caseId = QStringLiteral("B-1");
    kept.recordId = QUuid::createUuid();
    kept.record.JH_time = tl::now() - 1;
    kept.record.Datacnt = 3600;
    kept.record.End_time = kept.record.JH_time + 3600 * kOneSecond;
    kept.record.speed = 1;
    kept.record.mode = 1;
    for (int i = 0; i < 3600; ++i) {
        kept.record.spo2[size_t(i)] = 96;
        kept.record.pr[size_t(i)] = 70;
    }
    live::RecordJournal journal(live::liveRecoveryFolder(s.f.g.paths.dataDir));
    QString reason;
    journal.keep(kept, reason);
}

void RecordStore(benchmark::State &state, bool isBed, Ending ending)
{
    static int argc = 1;
    static char name[] = "tl_record_store_bench";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    double longestMs = 0;
    for (auto _ : state) {
        auto s = std::make_unique<Subject>(isBed);
        const int before = ending == Ending::Full ? live::LiveRecordKeeper::kSaveAt - 1 : 3600;
        for (int i = 0; i < before; ++i)
            s->report(96 + i % 3, 60 + i % 20, 0);
        if (ending == Ending::ModeChangeAfterKept)
            keepOne(*s);
        const int expected = ending == Ending::ModeChangeAfterKept ? 2 : 1;
        const auto t0 = std::chrono::steady_clock::now();
        s->report(97, 70, ending == Ending::Full ? 0 : 1);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(ms / 1000.0);
        longestMs = std::max(longestMs, ms);
        if (s->storedRows() != expected)
            state.SkipWithError("the record was not stored");
    }
    state.counters["longest_ms"] = longestMs;
}

} // namespace

BENCHMARK_CAPTURE(RecordStore, window_full, false, Ending::Full)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK_CAPTURE(RecordStore, window_mode_change, false, Ending::ModeChange)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK_CAPTURE(RecordStore, window_mode_change_after_kept, false, Ending::ModeChangeAfterKept)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK_CAPTURE(RecordStore, bed_full, true, Ending::Full)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK_CAPTURE(RecordStore, bed_mode_change, true, Ending::ModeChange)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK_CAPTURE(RecordStore, bed_mode_change_after_kept, true, Ending::ModeChangeAfterKept)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
