// Bring-up of an existing database, the register's search over 100,000
// patients, Max(CureNo) among 1,000,000 record rows and the rebuild of the
// record counts over 10,000 patients and 1,000,000 record rows.
#include "core/database/patients.h"
#include "core/database/records.h"
#include "core/database/tdm.h"
#include "core/routines/recordcounts.h"
#include "core/settings/globals.h"
#include "tl/platform/fakedesktop.h"
#include "tl/platform/fakemessages.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace tl::core;
using namespace tl::db;

namespace {

// A database of its own in a temporary folder. Members are destroyed in reverse order, so dm goes
// before the globals, messages and screen it was built from, and the folder is removed last.
struct Env {
    QTemporaryDir dir;
    AppGlobals g;
    tl::platform::FakeMessages messages;
    tl::platform::FakeScreen screen;
    std::unique_ptr<TDM> dm;

    Env()
    {
        // The paths must point into the temporary folder before the TDM is built from g and
        // creates its database.
        g.paths = tl::AppPaths::forAppDir(dir.path());
        dm = std::make_unique<TDM>(g, messages, screen);
        if (dm->OpenOrCreateDatabase() != TDM::Result::Ready)
            throw std::runtime_error("cannot create the database");
    }

    // patients with Indexno 1..n; records spread evenly over them.
    void fill(int patients, int records)
    {
        Database &db = dm->absDB_main;
        // One transaction spans all the inserts, so the rows are not committed one at a time.
        Transaction tx(db);
        QSqlQuery p(db.connection());
        p.prepare("INSERT INTO Patient_Table (Indexno, CaseID, Name) VALUES (?, ?, ?)");
        for (int i = 1; i <= patients; ++i) {
            p.bindValue(0, i);
            p.bindValue(1, QStringLiteral("ID%1").arg(i, 6, 10, QLatin1Char('0')));
            p.bindValue(2, QStringLiteral("Patient %1 Miller").arg(i));
            p.exec();
        }
        const char *tables[] = {"CureInfo_Table", "Spo2Dot_Table", "TempDot_Table", "Snuffle_Table"};
        for (int t = 0; t < 4; ++t) {
            QSqlQuery r(db.connection());
            r.prepare(QStringLiteral("INSERT INTO %1 (CureNo, IndexNo) VALUES (?, ?)").arg(tables[t]));
            const int n = records / 4;
            for (int i = 0; i < n; ++i) {
                // Quotient and remainder give each row of a table a different pair of CureNo and
                // IndexNo. With 100,000 patients and 250,000 rows per table, i = 249,999 becomes
                // CureNo 3 of patient 50,000, so patients 1 to 50,000 have three records there and
                // the rest two. patients must not be 0.
                r.bindValue(0, i / patients + 1);
                r.bindValue(1, i % patients + 1);
                r.exec();
            }
        }
        tx.commit();
    }
};

void BM_BringUpExisting(benchmark::State &state)
{
    Env env;
    env.fill(1000, 10000);
    env.dm->close();
    for (auto _ : state) {
        if (env.dm->openDatabase() != TDM::Result::Ready)
            state.SkipWithError("bring-up failed");
        // Each pass has to start from a closed database, but closing it is not part of the
        // measured time.
        state.PauseTiming();
        env.dm->close();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BringUpExisting)->Unit(benchmark::kMillisecond);

// Filled on the first call and then shared, so the benchmarks using it must leave its rows as they
// are. They call it ahead of their loops, which keeps the fill out of the timings.
Env &bigPatients()
{
    static Env env;
    static bool filled = false;
    if (!filled) {
        env.fill(100000, 1000000);
        filled = true;
    }
    return env;
}

// The list and its count; arg 0: a name typed in full (one patient), arg 1:
// a fragment found in every tenth name (10,000 rows listed).
void BM_PatientSearchAndCount(benchmark::State &state)
{
    Env &env = bigPatients();
    PatientRepository patients(env.dm->absDB_main);
    // Stored names read "Patient 54321 Miller", so finding the lower-case text relies on a search
    // that ignores case. "9 mill" fits the numbers ending in 9.
    const QString text = state.range(0) == 0 ? QStringLiteral("patient 54321 mil") : QStringLiteral("9 mill");
    const auto field = PatientRepository::SearchField::Name;
    int rows = 0;
    for (auto _ : state) {
        patients.openSearch(env.dm->Qry_Pati, field, text);
        rows = env.dm->Qry_Pati.recordCount();
    }
    state.counters["rows"] = rows;
}
BENCHMARK(BM_PatientSearchAndCount)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// ID0123 begins the 100 case numbers ID012300 to ID012399.
void BM_PatientCountAlone(benchmark::State &state)
{
    Env &env = bigPatients();
    PatientRepository patients(env.dm->absDB_main);
    for (auto _ : state)
        benchmark::DoNotOptimize(patients.countSearch(PatientRepository::SearchField::CaseID, "ID0123"));
}
BENCHMARK(BM_PatientCountAlone)->Unit(benchmark::kMillisecond);

void BM_MaxCureNoOfOnePatient(benchmark::State &state)
{
    Env &env = bigPatients();
    RecordRepository records(env.dm->absDB_main);
    // Moves to another patient on each pass: 2 first, up to 100,000, then back to 1.
    int n = 1;
    for (auto _ : state)
        benchmark::DoNotOptimize(records.maxCureNo(RecordTable::CureInfo, (n++ % 100000) + 1));
}
BENCHMARK(BM_MaxCureNoOfOnePatient)->Unit(benchmark::kMicrosecond);

void BM_RebuildRecordCounts(benchmark::State &state)
{
    Env env;
    // 250,000 rows per table over 10,000 patients: 25 for each patient in each table.
    env.fill(10000, 1000000);
    for (auto _ : state)
        RebuildRecordCounts(*env.dm);
}
BENCHMARK(BM_RebuildRecordCounts)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
