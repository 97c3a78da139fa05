// Record maintenance figures: an SpO2 backup of 1,000 records, its list and
// its restore into another patient; the backup and split of ten 8-hour
// pulse-wave nights (about 250 MB), with the growth of the peak memory.
#include "processmemory.h"

#include "core/database/testsupport.h"
#include "recordpaths.h"
#include "review/backup/snorebackup.h"
#include "review/backup/spo2backup.h"
#include "review/maintenance/maintenance.h"
#include "review/maintenance/maintenancetestdata.h"
#include "review/maintenance/restore.h"
#include "review/reviewwindow/reviewtestdata.h"

#include <QDir>

#include <benchmark/benchmark.h>
#include <QFile>

#include <cstring>

using namespace tl;
using namespace tl::review;
namespace td = tl::review::testdata;
namespace md = tl::review::maintenance::testdata;

namespace {

// Times backup, listing and restore over one shared set of record files, then backup and split
// over a separate set of long nights. The shared set is built on first use, together with the
// backup file that the list and restore runs read. Restores add rows to the shared database, while
// the nights get a database of their own that ends with their benchmark.
constexpr int kRecords = 1000;

struct Spo2Patient {
    core::testing::DmFixture f;
    QStringList files;
    QString backup;
    Spo2Patient()
    {
        f.dm->DataModuleCreate();
        db::Database &db = f.dm->absDB_main;
        td::addPatient(db, 1, QStringLiteral("A-1"), QStringLiteral("Anna"));
        db::Transaction tx(db);
        // Adding k gives each record its own time, and the file names R1_1 to R1_1000 are gathered
        // in the same order for the backup.
        for (int k = 1; k <= kRecords; ++k) {
            td::addRecord(db, f.g.paths.dataDir, 1, k, td::makeRecord(td::at(2020, 1, 1, 0) + k, 600));
            files << records::recordFilePath(f.g.paths.dataDir, 1, QStringLiteral("R1_%1").arg(k));
        }
        tx.commit();
        // Kept apart from the bench.dat that the backup benchmark overwrites, so the list and
        // restore runs read the same input whichever benchmarks ran before.
        backup = f.dir.path() + QStringLiteral("/all.dat");
        backup::writeSpo2Backup(backup, files);
    }
};

// Built at the first call; callers fetch it before their timed loop, so the set-up is not in the
// figures.
Spo2Patient &spo2Patient()
{
    static Spo2Patient p;
    return p;
}

void BM_Spo2Backup1000(benchmark::State &state)
{
    Spo2Patient &p = spo2Patient();
    const QString target = p.f.dir.path() + QStringLiteral("/bench.dat");
    for (auto _ : state) {
        int written = 0;
        backup::writeSpo2Backup(target, p.files, &written);
        benchmark::DoNotOptimize(written);
    }
    // Counts the record files' bytes, 1,000 times kSize for each run, not the size of the backup
    // written.
    state.SetBytesProcessed(state.iterations() * qint64(kRecords) * records::TSpO2RecordFile::kSize);
}
BENCHMARK(BM_Spo2Backup1000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Spo2BackupList1000(benchmark::State &state)
{
    Spo2Patient &p = spo2Patient();
    for (auto _ : state) {
        backup::Spo2BackupList list;
        backup::readSpo2BackupList(p.backup, list);
        benchmark::DoNotOptimize(list.entries.size());
    }
}
BENCHMARK(BM_Spo2BackupList1000)->Unit(benchmark::kMillisecond);

void BM_Spo2Restore1000(benchmark::State &state)
{
    Spo2Patient &p = spo2Patient();
    std::vector<int> numbers;
    for (int k = 1; k <= kRecords; ++k)
        numbers.push_back(k);
    // The restored rows stay in the shared database, so every run of every
    // repetition restores to a patient number not used before.
    static int patient = 100;
    for (auto _ : state) {
        // Raised before use: the first two runs restore to patients 101 and 102, a second
        // repetition to 103 and 104.
        ++patient;
        const auto o = maintenance::RestoreSpo2Records(p.f.dm->absDB_main, p.f.g.paths.dataDir,
                                                       {patient, QStringLiteral("B")}, p.backup, numbers);
        if (o.restored != kRecords) {
            state.SkipWithError("not every record was restored");
            break; // no timing calls after an error
        }
        state.PauseTiming();
        // Drops the restored files untimed, so that the disk does not fill by 1,000 files a run;
        // the database rows remain.
        QDir(records::patientFolder(p.f.g.paths.dataDir, patient)).removeRecursively();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Spo2Restore1000)->Unit(benchmark::kMillisecond)->Iterations(2);

// Ten 8-hour nights without snore channel: 868-byte records, about 250 MB.
void BM_SleepBackupAndSplitTenNights(benchmark::State &state)
{
    core::testing::DmFixture f;
    f.dm->DataModuleCreate();
    db::Database &db = f.dm->absDB_main;
    td::addPatient(db, 1, QStringLiteral("A-1"), QStringLiteral("Anna"));
    QList<int> cureNos;
    for (int k = 1; k <= 10; ++k) {
        md::addSleepRecording(db, f.g.paths.dataDir, 1, k, false, k, 8 * 3600);
        cureNos << k;
    }
    const auto plan = maintenance::planSnoreBackup(db, f.g.paths.dataDir, 1, QStringLiteral("A-1"), cureNos);
    const QString base = f.dir.path() + QStringLiteral("/nights");
    // 28,801 records of 868 bytes make 24,999,268 bytes a night, so 249,992,680 for the ten.
    const qint64 bytes = qint64(10) * (8 * 3600 + 1) * 868;
    // Reset only once the nights exist, so that the memory used to create them does not count as
    // growth.
    tl::bench::resetPeak();
    const long before = tl::bench::residentKb();
    for (auto _ : state) {
        backup::SnoreBackupResult result;
        backup::writeSnoreBackup(base, plan.sources, result);
        // Reads back the backup just written under the same base name, so the write must come
        // first in each run.
        const auto r = maintenance::readSnoreBackup(db, f.g.paths.appDir, base + QStringLiteral(".ppg"), "Snore");
        if (r.recordings.size() != 10)
            state.SkipWithError("not every night was split");
    }
    state.SetBytesProcessed(state.iterations() * bytes * 2); // written once as backup, once as split files
    state.counters["peak_growth_MB"] = double(tl::bench::peakKb() - before) / 1024.0;
}
BENCHMARK(BM_SleepBackupAndSplitTenNights)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

} // namespace
