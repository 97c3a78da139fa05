// The bed worker life's file and table work: one merge of seven bed
// folders' reports into BT_tmp and LsBT_tmp, one INI write of a worker
// message file (lock, re-read, replace), and preparing seven bed folders
// (folders, the worker copy and its library, the identity, trace files).
#include "core/database/beddevices.h"
#include "core/database/testsupport.h"
#include "live/bedworkers/bedfolders.h"

#include <tl/inifile.h>
#include <tl/workerfiles.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace tl;

namespace {

// Creates or truncates the file and fills it with size bytes of 'x', so only its length matters.
void writeBytes(const QString &path, qsizetype size)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(QByteArray(size, 'x'));
    // The OR adds the owner's execute bit and keeps the permission bits the file was created with.
    f.setPermissions(f.permissions() | QFile::ExeOwner);
}

void BM_MergeSevenBedFolders(benchmark::State &state)
{
    core::testing::DmFixture f;
    f.dm->DataModuleCreate();
    auto &db = f.dm->absDB_main;
    db::BedDeviceRepository beds(db);
    db::ListedDeviceRepository listed(db);
    for (int bed = 1; bed <= live::kBedCount; ++bed) {
        QDir().mkpath(f.g.paths.bedDir(bed));
        // Odd and even beds take different address forms, so one merge meets both: bed 3 gets
        // "(00:00:00:00:00:03)" and bed 4 gets "C0:00:00:00:00:04".
        const QString address = bed % 2 ? QStringLiteral("(00:00:00:00:00:%1)").arg(bed, 2, 10, QChar('0'))
                                        : QStringLiteral("C0:00:00:00:00:%1").arg(bed, 2, 10, QChar('0'));
        workerfiles::writeDevice(f.g.paths.bedDir(bed) + QStringLiteral("/dev.ini"),
                                 {QStringLiteral("TZ-93E"), bed + 2, address});
        // The stored address "old" differs from the one in the bed's dev.ini, while the port is
        // the same, so these beds start with a row that disagrees with their report.
        if (bed <= 3) { // three beds hold their devices
            db::BedDeviceRow row;
            row.bedN = bed;
            row.portN = bed + 2;
            row.address = QStringLiteral("old");
            row.connectF = true;
            beds.markConnected(row);
        }
    }
    // Holds the ports the seven reports name, 3 (bed 1) to 9 (bed 7), plus 1 and 12, which no
    // report names.
    const QList<int> present{1, 3, 4, 5, 6, 7, 8, 9, 12};
    // Counted in days: the step of 1.0 / 86400 is one second, so each merge runs at a later time
    // than the one before. The tables are not reset between merges.
    double now = 46'000;
    for (auto _ : state) {
        live::MergeBedWorkerReports(f.g.paths, db, present, now);
        now += 1.0 / 86400;
    }
    state.counters["listed"] = double(listed.rows().size());
}
BENCHMARK(BM_MergeSevenBedFolders)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_IniWrite(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dev.ini"));
    workerfiles::writeDevice(path, {QStringLiteral("TZ-93E"), 5, QStringLiteral("(00:1A:7D:DA:71:13)")});
    IniFile ini(path);
    int com = 0;
    // The increment comes before the remainder, so the values run 1 to 255, then 0, then 1 again.
    // Two writes in a row never carry the same number.
    for (auto _ : state)
        ini.writeInteger(QStringLiteral("System"), QStringLiteral("COM"), ++com % 256);
}
BENCHMARK(BM_IniWrite)->Unit(benchmark::kMicrosecond)->Iterations(2000);

void BM_PrepareSevenBeds(benchmark::State &state)
{
    QTemporaryDir dir;
    const AppPaths paths = AppPaths::forAppDir(dir.path());
    workerfiles::writeBtdDevName(paths.app(QStringLiteral("/BTD.ini")), QStringLiteral("TZ-93E,SpO2_WQT,RM-44"));
    // The shift gives 4,194,304 bytes. Both source files are written before the loop, so making
    // them is not timed.
    writeBytes(paths.app(QStringLiteral("/Tavrosk")), 4 << 20); // a worker program of 4 MB
    writeBytes(paths.app(QStringLiteral("/wcl2wbt.dll")), 1 << 20);
    // The temporary directory outlives the loop, so only the first pass starts without bed
    // folders; later passes run over what earlier ones left.
    for (auto _ : state) {
        for (int bed = 1; bed <= live::kBedCount; ++bed) {
            if (!live::prepareBedFolder(paths, bed, {}).ok)
                state.SkipWithError("a bed folder could not be prepared");
        }
    }
}
BENCHMARK(BM_PrepareSevenBeds)->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace

int main(int argc, char **argv)
{
    // Built before the benchmark library reads the arguments, and alive until every benchmark has
    // run.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
