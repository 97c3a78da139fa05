// A generated 10-hour night through the respiration program (7.2 million
// pulse-wave lines) and the sleep library (360,000 motion lines), beside
// `wc -l` on the same files as the floor of just reading them. Programs run
// as child processes so wall time and peak memory are theirs alone.
#include "motion.h"
#include "nollispe.h"
#include "pulsewave.h"

#include "childprocess.h"
#include "tempfolder.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Night {
    fs::path dir;
    std::string pulse;
    std::string motion;
};

void writeNight(const Night &n);

const Night &night()
{
    static const Night once = [] {
        Night n;
        // Removed when the program ends.
        static tl::testsupport::TempFolder folder("tl_bench");
        n.dir = folder.path();
        n.pulse = (n.dir / "ppg_dat1.txt").string();
        n.motion = (n.dir / "acc_dat1.txt").string();
        // Generated in a child: a child's peak memory counts its parent's at
        // the moment it was started, so this process must stay small.
        const pid_t pid = fork();
        if (pid == 0) {
            writeNight(n);
            _exit(0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return n;
    }();
    return once;
}

void writeNight(const Night &n)
{
    {
        tl::sim::PulseWaveOptions o;
        o.samples = 10 * 3600 * 200;
        o.offset = 300000;
        tl::sim::writeTextFile(n.pulse, tl::sim::pulseWaveText(tl::sim::pulseWave(o)));
    }
    const auto amp = [](int s) { return (s / 60) % 45 < 4 ? 2500 : (s / 60) % 17 == 3 ? 10 : 0; };
    tl::sim::writeTextFile(n.motion, tl::sim::motionText(10 * 3600 * 10, amp));
}

// CPU time (user + system) of the waited-for children so far, in ms.
double childCpuMs()
{
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    const auto ms = [](const timeval &t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return ms(u.ru_utime) + ms(u.ru_stime);
}

// Runs argv in the night's folder; returns the child's peak resident kB.
long runChild(const std::vector<std::string> &args, bool quiet)
{
    tl::testsupport::ChildOptions options;
    options.workDir = night().dir;
    options.searchPath = true;
    if (quiet)
        options.output = tl::testsupport::ChildOptions::Output::Discard;
    const tl::testsupport::ChildResult r = tl::testsupport::runChild(args, options);
    return r.exitCode == 0 ? r.peakKb : -1;
}

void runProgram(benchmark::State &state, std::vector<std::string> args, bool quiet = false)
{
    long peak = 0;
    // On a shared machine the wall time includes waiting for a core; the
    // child's own CPU time is the figure to compare with its anchor.
    const double cpuBefore = childCpuMs();
    for (auto _ : state) {
        peak = runChild(args, quiet);
        if (peak < 0) {
            state.SkipWithError("child failed");
            break;
        }
    }
    state.counters["peak_kB"] = static_cast<double>(peak);
    if (state.iterations() > 0)
        state.counters["child_cpu_ms"] = (childCpuMs() - cpuBefore) / double(state.iterations());
    state.counters["MB"] =
        static_cast<double>(fs::file_size(args.back() == "resp_dat1.txt" ? night().pulse : args.back())) / 1e6;
}

void BM_RespNight(benchmark::State &state) { runProgram(state, {RESP_PROGRAM, night().pulse, "resp_dat1.txt"}); }

void BM_WcPulseNight(benchmark::State &state) { runProgram(state, {"wc", "-l", night().pulse}, true); }

// resp and `wc -l` on the same night in turns, so both meet the same load:
// ratio_wall and ratio_cpu are resp's times over wc's (the goal is 15 at
// most; pinned to one core, `taskset -c 3`, as it is measured).
void BM_RespOverWc(benchmark::State &state)
{
    double respWall = 0, wcWall = 0, respCpu = 0, wcCpu = 0;
    const auto timed = [](const std::vector<std::string> &args, bool quiet, double &wall, double &cpu) {
        const double cpu0 = childCpuMs();
        const auto t0 = std::chrono::steady_clock::now();
        const bool ok = runChild(args, quiet) >= 0;
        wall += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        cpu += childCpuMs() - cpu0;
        return ok;
    };
    for (auto _ : state) {
        if (!timed({"wc", "-l", night().pulse}, true, wcWall, wcCpu)
            || !timed({RESP_PROGRAM, night().pulse, "resp_dat1.txt"}, false, respWall, respCpu)) {
            state.SkipWithError("child failed");
            return;
        }
    }
    const double n = double(state.iterations());
    state.counters["resp_cpu_ms"] = respCpu / n;
    state.counters["wc_cpu_ms"] = wcCpu / n;
    state.counters["ratio_wall"] = respWall / wcWall;
    state.counters["ratio_cpu"] = respCpu / wcCpu;
}

void BM_NollispeNightProcess(benchmark::State &state)
{
    runProgram(state, {SELF_PROGRAM, "--run-nollispe", night().motion});
}

void BM_NollispeNightInProcess(benchmark::State &state)
{
    TSleepStateResult res;
    for (auto _ : state) {
        std::memset(&res, 0, sizeof res);
        if (Nollispe(night().motion.c_str(), &res) != 0)
            state.SkipWithError("analysis failed");
    }
    state.counters["epochs"] = res.Len;
}

void BM_WcMotionNight(benchmark::State &state) { runProgram(state, {"wc", "-l", night().motion}, true); }

} // namespace

BENCHMARK(BM_WcPulseNight)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_RespNight)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_RespOverWc)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_WcMotionNight)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_NollispeNightProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_NollispeNightInProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

int main(int argc, char **argv)
{
    // Child mode: one sleep analysis, so its peak memory can be measured.
    if (argc == 3 && std::strcmp(argv[1], "--run-nollispe") == 0) {
        TSleepStateResult res;
        std::memset(&res, 0, sizeof res);
        return Nollispe(argv[2], &res) == 0 ? 0 : 1;
    }
    // Writes the night's two files into a folder and ends: for profiling
    // resp, or comparing two builds' outputs, on the same input.
    if (argc == 3 && std::strcmp(argv[1], "--write-night") == 0) {
        Night n;
        n.dir = argv[2];
        n.pulse = (n.dir / "ppg_dat1.txt").string();
        n.motion = (n.dir / "acc_dat1.txt").string();
        writeNight(n);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    night();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
