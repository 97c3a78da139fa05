// The sleep-screener import of an 8-hour pulse-wave night end to end: split,
// both decompression steps, extraction with the sleep staging, then the
// respiration pass. Peak memory of this process and of the programs it ran
// are reported as counters (kB).
#include "device/kv71import/kv71extract.h"
#include "device/kv71import/kv71import.h"
#include "kv71generator.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace {

namespace gen = tl::sim::kv71;

struct Night {
    QTemporaryDir dir;
    QString dat;

    Night()
    {
        for (const QString &name : {tl::kv71::kQuillart, tl::kv71::kDravenwy, tl::kv71::kResp})
            QFile::copy(QStringLiteral(TL_APPDIR_PROGRAMS "/") + name, dir.path() + "/" + name);
        gen::GeneratorOptions o;
        o.seconds = 8 * 3600;
        const auto bytes = gen::buildKv71Dat({gen::storedRecording(gen::generateRecord(o), gen::Stage::Compressed)});
        dat = dir.path() + QStringLiteral("/KV-71.DAT");
        QFile f(dat);
        f.open(QIODevice::WriteOnly);
        f.write(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
    }
};

Night &night()
{
    static Night n;
    return n;
}

void peaks(benchmark::State &state)
{
    rusage self{}, children{};
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &children);
    state.counters["peak_self_kB"] = double(self.ru_maxrss);
    state.counters["peak_child_kB"] = double(children.ru_maxrss);
}

// Split, both steps, extraction and staging.
void BM_ImportNight(benchmark::State &state)
{
    Night &n = night();
    tl::platform::SystemProcesses processes;
    tl::kv71::ImportOptions options;
    options.appDir = n.dir.path();
    for (auto _ : state) {
        const auto r = tl::kv71::runKv71Import(processes, options, n.dat, tl::kv71::Kv71Texts{});
        if (r.recordings.size() != 1)
            state.SkipWithError("import failed");
    }
    peaks(state);
}
BENCHMARK(BM_ImportNight)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The respiration pass of the imported night: resp and the rates written.
void BM_RespPass(benchmark::State &state)
{
    Night &n = night();
    tl::platform::SystemProcesses processes;
    const QString folder = tl::kv71::workFolder(n.dir.path());
    for (auto _ : state) {
        if (!tl::kv71::runKv71Resp(processes, folder, 0, 8 * 3600, 600'000))
            state.SkipWithError("resp failed");
    }
    peaks(state);
}
BENCHMARK(BM_RespPass)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// One recording's extraction and staging alone (already decompressed).
void BM_ExtractNight(benchmark::State &state)
{
    Night &n = night();
    const QString folder = tl::kv71::workFolder(n.dir.path());
    for (auto _ : state)
        tl::kv71::extractKv71Recording(folder, 0, false);
}
BENCHMARK(BM_ExtractNight)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
