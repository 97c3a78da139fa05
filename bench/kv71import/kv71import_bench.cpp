// The sleep-screener import of an 8-hour pulse-wave night end to end, as
// the user waits for it: the split, both decompression steps, extraction
// with the sleep staging, then the respiration pass (BM_ImportNight); beside
// it the same night's three step programs alone, started the same way on the
// same inputs (BM_StepPrograms), and the two in turns within one benchmark,
// for the ratio on a shared machine (BM_ImportOverSteps). Wall and CPU time
// count the started programs' CPU (getrusage of the waited-for children);
// fresh pages are minor faults, this process's and the children's.
//
// Peak memory of this process is reported as a counter (kB). The programs'
// own peaks cannot be read here: the kernel counts a started program's peak
// from at least its parent's size at the start, so they are measured from a
// small parent (tl_signals_bench for resp).
//
// The night is generated in a process of its own that this one never waits
// for (it is handed to init): generating holds the whole recording in memory
// several times over, and a child's peak counts its parent's resident size
// at the moment it was started, so generating here would set both peaks.
#include "benchprocess.h"
#include "processmemory.h"

#include "device/kv71import/kv71extract.h"
#include "device/kv71import/kv71import.h"
#include "kv71generator.h"

#include <QElapsedTimer>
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

// The whole import: what the user waits for from the data file to the night
// with its respiration rates.
bool importWhole(tl::platform::IProcesses &processes, const QString &appDir, const QString &dat)
{
    tl::kv71::ImportOptions options;
    options.appDir = appDir;
    const auto r = tl::kv71::runKv71Import(processes, options, dat, tl::kv71::Kv71Texts{});
    if (r.recordings.size() != 1)
        return false;
    const QString folder = tl::kv71::workFolder(appDir);
    for (const auto &rec : r.recordings)
        if (rec.needResp && !tl::kv71::runKv71Resp(processes, folder, rec.index, rec.seconds, options.respTimeLimitMs))
            return false;
    return true;
}

// The three step programs of the night on their own, in a folder of their
// own: the recording as the split leaves it, and the pulse text as the
// extraction leaves it. They are started as the import starts them.
struct StepFolder {
    QTemporaryDir dir;
    bool ready = false;

    StepFolder()
    {
        Night &n = night();
        const QString folder = dir.path() + QLatin1Char('/');
        for (const QString &name : {tl::kv71::kQuillart, tl::kv71::kDravenwy, tl::kv71::kResp})
            QFile::copy(n.dir.path() + QLatin1Char('/') + name, folder + name);
        const auto split = tl::kv71::splitKv71Dat(n.dat, dir.path(), tl::kv71::Kv71Texts{});
        ready = split.ok && split.recordings.size() == 1
                && QFile::rename(folder + QStringLiteral("000.DAT"), folder + kCompressed)
                && QFile::copy(tl::kv71::workFolder(n.dir.path()) + QLatin1Char('/') + tl::kv71::pulseTextName(0),
                               folder + tl::kv71::pulseTextName(0));
    }

    // Outputs of an earlier run go first, as the import removes them.
    void clearOutputs() const
    {
        const QString folder = dir.path() + QLatin1Char('/');
        for (const QString &name : {QStringLiteral("000t.DAT"), QStringLiteral("000.DAT"), tl::kv71::respTextName(0)})
            QFile::remove(folder + name);
    }

    bool run(tl::platform::IProcesses &processes) const
    {
        const tl::kv71::ImportOptions limits;
        const auto step = [&](const QString &program, const QString &input, const QString &output, int limitMs) {
            const auto r = processes.runAndWait(dir.path() + QLatin1Char('/') + program, {input, output}, dir.path(),
                                                true, limitMs);
            return r.started && !r.crashed && !r.timedOut && r.exitCode == 0;
        };
        return step(tl::kv71::kQuillart, kCompressed, QStringLiteral("000t.DAT"), limits.stepTimeLimitMs)
               && step(tl::kv71::kDravenwy, QStringLiteral("000t.DAT"), QStringLiteral("000.DAT"),
                       limits.stepTimeLimitMs)
               && step(tl::kv71::kResp, tl::kv71::pulseTextName(0), tl::kv71::respTextName(0), limits.respTimeLimitMs);
    }

    static inline const QString kCompressed = QStringLiteral("c000.DAT");
};

StepFolder &stepFolder(benchmark::State &state)
{
    importOnce(state);
    static StepFolder f;
    if (!f.ready)
        state.SkipWithError("the step folder could not be made");
    return f;
}

// Wall time and usage of runs of one kind, summed.
struct Runs {
    double wallMs = 0;
    tl::bench::Usage use;
    int count = 0;

    template <class F> bool add(F &&work)
    {
        const tl::bench::Usage before = tl::bench::usage();
        QElapsedTimer wall;
        wall.start();
        const bool ok = work();
        wallMs += double(wall.nsecsElapsed()) / 1e6;
        use += tl::bench::usage() - before;
        ++count;
        return ok;
    }
    double cpuMs() const { return (use.selfCpuMs + use.childCpuMs) / count; }
    double freshPages() const { return double(use.selfFreshPages + use.childFreshPages) / count; }

    // cpu_ms: this process and the programs it started; child_cpu_ms: the programs.
    void report(benchmark::State &state, const char *prefix = "") const
    {
        if (count == 0)
            return;
        const std::string p = prefix;
        state.counters[p + "wall_ms"] = wallMs / count;
        state.counters[p + "cpu_ms"] = cpuMs();
        state.counters[p + "child_cpu_ms"] = use.childCpuMs / count;
        state.counters[p + "fresh_pages"] = freshPages();
    }
};

void BM_ImportNight(benchmark::State &state)
{
    Night &n = night();
    tl::platform::SystemProcesses processes;
    Runs runs;
    tl::bench::resetPeak();
    const long start = tl::bench::residentKb();
    for (auto _ : state)
        if (!runs.add([&] { return importWhole(processes, n.dir.path(), n.dat); })) {
            state.SkipWithError("import failed");
            break;
        }
    peaks(state, start);
    runs.report(state);
}
BENCHMARK(BM_ImportNight)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_StepPrograms(benchmark::State &state)
{
    const StepFolder &steps = stepFolder(state);
    tl::platform::SystemProcesses processes;
    Runs runs;
    for (auto _ : state) {
        state.PauseTiming();
        steps.clearOutputs();
        state.ResumeTiming();
        if (!runs.add([&] { return steps.run(processes); })) {
            state.SkipWithError("a step program failed");
            break;
        }
    }
    runs.report(state);
}
BENCHMARK(BM_StepPrograms)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The import over its step programs, the two in turns so both meet the same
// load: ratio_wall and ratio_cpu are the figures to hold at 1.3 or below.
void BM_ImportOverSteps(benchmark::State &state)
{
    Night &n = night();
    const StepFolder &steps = stepFolder(state);
    tl::platform::SystemProcesses processes;
    Runs import, alone;
    for (auto _ : state) {
        steps.clearOutputs();
        if (!alone.add([&] { return steps.run(processes); })
            || !import.add([&] { return importWhole(processes, n.dir.path(), n.dat); })) {
            state.SkipWithError("a run failed");
            break;
        }
    }
    if (import.count == 0 || alone.count == 0)
        return;
    import.report(state, "import_");
    alone.report(state, "steps_");
    state.counters["ratio_wall"] = import.wallMs / alone.wallMs;
    state.counters["ratio_cpu"] = import.cpuMs() / alone.cpuMs();
    state.counters["ratio_fresh_pages"] = import.freshPages() / alone.freshPages();
}
BENCHMARK(BM_ImportOverSteps)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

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
