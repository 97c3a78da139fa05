// The sleep-screener import of an 8-hour pulse-wave night end to end: split,
// both decompression steps, extraction with the sleep staging, then the
// respiration pass. Peak memory of this process is reported as a counter
// (kB). The programs' own peaks cannot be read here: the kernel counts a
// started program's peak from at least its parent's size at the start, so
// they are measured from a small parent (tl_signals_bench for resp).
//
// The night is generated in a process of its own that this one never waits
// for (it is handed to init): generating holds the whole recording in memory
// several times over, and a child's peak counts its parent's resident size
// at the moment it was started, so generating here would set both peaks.
#include "processmemory.h"

#include "device/kv71import/kv71extract.h"
#include "device/kv71import/kv71import.h"
#include "kv71generator.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

namespace gen = tl::sim::kv71;

struct Night {
    QTemporaryDir dir;
    QString dat;

    Night()
    {
        for (const QString &name : {tl::kv71::kQuillart, tl::kv71::kDravenwy, tl::kv71::kResp})
            QFile::copy(QStringLiteral(TL_APPDIR_PROGRAMS "/") + name, dir.path() + "/" + name);
        dat = dir.path() + QStringLiteral("/KV-71.DAT");
        writeDatOutside(dat.toStdString());
    }

    // Writes the file from a grandchild handed to init; returns when it is
    // written (the pipe's write end closes with the grandchild).
    static void writeDatOutside(const std::string &path)
    {
        int done[2];
        if (pipe(done) != 0)
            std::abort();
        const pid_t child = fork();
        if (child == 0) {
            if (fork() == 0) {
                close(done[0]);
                gen::GeneratorOptions o;
                o.seconds = 8 * 3600;
                const auto bytes =
                    gen::buildKv71Dat({gen::storedRecording(gen::generateRecord(o), gen::Stage::Compressed)});
                FILE *f = std::fopen(path.c_str(), "wb");
                const bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
                if (f)
                    std::fclose(f);
                _exit(ok ? 0 : 1);
            }
            _exit(0);
        }
        close(done[1]);
        waitpid(child, nullptr, 0);
        char c;
        while (read(done[0], &c, 1) > 0) { }
        close(done[0]);
    }
};

Night &night()
{
    static Night n;
    return n;
}

// The night imported once, so the benchmarks that work on the import's
// folder find it whatever order they run in.
void importOnce(benchmark::State &state)
{
    static bool imported = false;
    if (imported)
        return;
    Night &n = night();
    tl::platform::SystemProcesses processes;
    tl::kv71::ImportOptions options;
    options.appDir = n.dir.path();
    imported = tl::kv71::runKv71Import(processes, options, n.dat, tl::kv71::Kv71Texts{}).recordings.size() == 1;
    if (!imported)
        state.SkipWithError("import failed");
}

// peak_self_kB: this process's peak since resetPeak(), its resident size
// then (start_self_kB) included.
void peaks(benchmark::State &state, long startKb)
{
    state.counters["start_self_kB"] = double(startKb);
    state.counters["peak_self_kB"] = double(tl::bench::peakKb());
}

// Split, both steps, extraction and staging.
void BM_ImportNight(benchmark::State &state)
{
    Night &n = night();
    tl::platform::SystemProcesses processes;
    tl::kv71::ImportOptions options;
    options.appDir = n.dir.path();
    tl::bench::resetPeak();
    const long start = tl::bench::residentKb();
    for (auto _ : state) {
        const auto r = tl::kv71::runKv71Import(processes, options, n.dat, tl::kv71::Kv71Texts{});
        if (r.recordings.size() != 1) {
            state.SkipWithError("import failed");
            break;
        }
    }
    peaks(state, start);
}
BENCHMARK(BM_ImportNight)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The respiration pass of the imported night: resp and the rates written.
void BM_RespPass(benchmark::State &state)
{
    Night &n = night();
    importOnce(state);
    tl::platform::SystemProcesses processes;
    const QString folder = tl::kv71::workFolder(n.dir.path());
    tl::bench::resetPeak();
    const long start = tl::bench::residentKb();
    for (auto _ : state) {
        if (!tl::kv71::runKv71Resp(processes, folder, 0, 8 * 3600, 600'000)) {
            state.SkipWithError("resp failed");
            break;
        }
    }
    peaks(state, start);
}
BENCHMARK(BM_RespPass)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// One recording's extraction and staging alone (already decompressed).
void BM_ExtractNight(benchmark::State &state)
{
    Night &n = night();
    importOnce(state);
    const QString folder = tl::kv71::workFolder(n.dir.path());
    for (auto _ : state) {
        if (tl::kv71::extractKv71Recording(folder, 0, false).status != tl::kv71::ExtractStatus::Ok) {
            state.SkipWithError("extraction failed");
            break;
        }
    }
}
BENCHMARK(BM_ExtractNight)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
