// Saving what the download window read: 100 records of 10,240 samples each
// for one patient, record files first, then their rows in one transaction.
#include "core/database/patients.h"
#include "core/database/testsupport.h"
#include "device/save/savedownloads.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

using namespace tl;

static void BM_SaveHundredFullRecords(benchmark::State &state)
{
    int argc = 0;
    static QCoreApplication app(argc, nullptr);
    download::RecordSlots recordSlots;
    QList<int> ticked;
    for (int k = 1; k <= 100; ++k) {
        download::ListedRecord header;
        header.JH_time = 45'000 + k;
        header.End_time = header.JH_time + 10'239 / 86'400.0;
        header.speed = 1;
        header.mode = 1;
        header.Datacnt = records::TSpO2RecordFile::kMaxSamples;
        recordSlots.setHeader(k, header);
        records::TSpO2RecordFile &r = recordSlots.at(k);
        r.Datacnt = records::TSpO2RecordFile::kMaxSamples;
        for (int i = 0; i < r.Datacnt; ++i) {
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
