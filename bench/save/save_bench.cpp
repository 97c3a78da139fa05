// Saving what the download window read: 100 records of 10,240 samples each
// for one patient, record files first, then their rows in one transaction.
#include "core/database/patients.h"
#include "core/database/testsupport.h"
#include "core/database/rows.h"
#include "device/save/savedownloads.h"
#include "storage/records/recordpaths.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <memory>

using namespace tl;

// Times database saves, each iteration on a new fixture built while the clock is stopped, so no
// save meets rows left by an earlier one. The hundred-record benchmark fills its slots once, hands
// them to every save and times the save with its finishing step. The screener benchmarks build a
// night per iteration and time either the single call or one step of plan, stage and commit. The
// saved count is checked after each save, so a failed one ends as an error.
static void BM_SaveHundredFullRecords(benchmark::State &state)
{
    int argc = 0;
    static QCoreApplication app(argc, nullptr);
    download::RecordSlots recordSlots;
    QList<int> ticked;
    for (int k = 1; k <= 100; ++k) {
        download::ListedRecord header;
        header.JH_time = 45'000 + k;
        // Times are in days: 10,240 samples one second apart span 10,239 s, about 0.1185 day. The
        // divisor is a double because integer division would give 0.
        header.End_time = header.JH_time + 10'239 / 86'400.0;
        header.speed = 1;
        header.mode = 1;
        header.Datacnt = records::TSpO2RecordFile::kMaxSamples;
        recordSlots.setHeader(k, header);
        records::TSpO2RecordFile &r = recordSlots.at(k);
        r.Datacnt = records::TSpO2RecordFile::kMaxSamples;
        for (int i = 0; i < r.Datacnt; ++i) {
            // Varies by sample and record within 90 to 98, and the pulse below within 60 to 99:
            // sample 10 of record 1 gets 90 + 11 % 9 = 92 and 60 + 71 % 40 = 91.
            r.spo2[size_t(i)] = 90 + (i + k) % 9;
            r.pr[size_t(i)] = 60 + (i * 7 + k) % 40;
        }
        ticked << k;
    }
    save::SaveTexts texts;
    for (auto _ : state) {
        state.PauseTiming();
        core::testing::DmFixture f;
        f.dm->DataModuleCreate();
        save::SavePatient patient;
        patient.indexNo = db::PatientRepository(f.dm->absDB_main).addPatient({{"CaseID", "B-1"}, {"Name", "Bench"}});
        state.ResumeTiming();
        save::SaveOutcome outcome =
            save::SaveSpo2Records(*f.dm, f.g.paths.dataDir, patient, ticked, recordSlots, texts);
        save::finishSave(*f.dm, patient, texts, outcome);
        benchmark::DoNotOptimize(outcome.saved);
        state.PauseTiming();
        if (outcome.saved != 100)
            state.SkipWithError("not every record was saved");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SaveHundredFullRecords)->Unit(benchmark::kMillisecond)->Iterations(5);

// The sleep-screener save of one 8-hour night (a 25 MB sleep file): on one
// thread (what the window's handler did before the copies moved to the
// import's worker), and the two steps left on the window's thread, each
// timed alone (the plan, then the commit after the worker's copy).
namespace {

struct Kv71Night {
    core::testing::DmFixture f;
    save::SavePatient patient;
    QList<save::Kv71Entry> entries;
    save::SaveTexts texts;

    Kv71Night()
    {
        f.dm->DataModuleCreate();
        patient.indexNo = db::PatientRepository(f.dm->absDB_main).addPatient({{"CaseID", "K-1"}, {"Name", "Night"}});
        // Carries the same KV1 as the entry below, so both name one record.
        db::insertRows(f.dm->absDB_main, QStringLiteral("Download_tmp"), {{{"IDs", "KV1"}, {"sel_flag", true}}});
        QDir().mkpath(records::kv71WorkFolder(f.g.paths.appDir));
        QFile night(records::kv71SleepFilePath(f.g.paths.appDir, 0));
        night.open(QIODevice::WriteOnly);
        // 25 blocks of 1,048,576 bytes make 26,214,400. The file closes when the constructor
        // returns, before a save can read it.
        const QByteArray block(1 << 20, '\x5a');
        for (int i = 0; i < 25; ++i)
            night.write(block);
        entries = {{0, true, 45'000.9, 28'800, 0, QStringLiteral("KV1")}};
    }
};

void BM_Kv71SaveOnOneThread(benchmark::State &state)
{
    int argc = 0;
    static QCoreApplication app(argc, nullptr);
    for (auto _ : state) {
        state.PauseTiming();
        // Held by pointer so that reset() can destroy it while the clock is stopped; a plain local
        // would live until after ResumeTiming.
        auto night = std::make_unique<Kv71Night>();
        Kv71Night &n = *night;
        state.ResumeTiming();
        const save::SaveOutcome outcome =
            save::SaveKv71Records(*n.f.dm, n.f.g.paths.appDir, n.f.g.paths.dataDir, n.patient, n.entries, n.texts);
        state.PauseTiming();
        if (outcome.saved != 1)
            state.SkipWithError("the night was not saved");
        // The folder's removal (two 25 MB files) is not the save's time.
        night.reset();
        state.ResumeTiming();
    }
}
// Wall time includes waits for the disk, which CPU time leaves out.
BENCHMARK(BM_Kv71SaveOnOneThread)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);

// state.range(0): 0 times the plan, 1 the commit.
void BM_Kv71SaveWindowThreadStep(benchmark::State &state)
{
    int argc = 0;
    static QCoreApplication app(argc, nullptr);
    const bool commit = state.range(0) == 1;
    for (auto _ : state) {
        state.PauseTiming();
        auto night = std::make_unique<Kv71Night>();
        Kv71Night &n = *night;
        // With 0 the clock runs across the plan only; with 1 it stays stopped until the commit.
        if (!commit)
            state.ResumeTiming();
        save::Kv71SavePlan plan =
            save::planKv71Save(*n.f.dm, n.f.g.paths.appDir, n.f.g.paths.dataDir, n.patient, n.entries, n.texts);
        if (!commit)
            state.PauseTiming();
        // Untimed but run in both cases, because the commit takes the staged plan and the check
        // below needs a finished save.
        save::stageKv71Files(plan, n.texts);
        if (commit)
            state.ResumeTiming();
        const save::SaveOutcome outcome = save::commitKv71Save(*n.f.dm, std::move(plan), n.texts);
        if (commit)
            state.PauseTiming();
        if (outcome.saved != 1)
            state.SkipWithError("the night was not saved");
        night.reset();
        // Both cases arrive here with the clock stopped, and the next pass expects it running.
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Kv71SaveWindowThreadStep)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);

} // namespace
