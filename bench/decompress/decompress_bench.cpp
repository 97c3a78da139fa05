// Speed of the two decompression step programs on generated pulse-wave
// nights, beside gzip -d producing an output of the same size in the same
// run. Each figure is MB of output per second (bytes_per_second); the
// *OverGzip benchmarks run a step and gzip in turns and report the ratio of
// their CPU times (the goal for Quillart is speed_over_gzip >= 2).
#include "benchprocess.h"
#include "kv71generator.h"

#include "childprocess.h"
#include "tempfolder.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Night {
    fs::path dir;
    size_t deltaSize = 0;
    size_t rawSize = 0;
};

int spawnAndWait(const std::vector<std::string> &args, const fs::path &cwd)
{
    tl::testsupport::ChildOptions options;
    options.workDir = cwd;
    options.output = tl::testsupport::ChildOptions::Output::Discard;
    options.searchPath = true;
    const int code = tl::testsupport::runChild(args, options).exitCode;
    return code >= 1000 ? -1 : code;
}

void writeFile(const fs::path &path, const std::vector<uint8_t> &bytes)
{
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Generated once per length: the three stages and gzip copies of the two
// outputs.
const Night &night(uint32_t seconds)
{
    static std::map<uint32_t, Night> nights;
    auto it = nights.find(seconds);
    if (it != nights.end())
        return it->second;
    Night n;
    // Kept until the program ends.
    static std::vector<std::unique_ptr<tl::testsupport::TempFolder>> folders;
    folders.push_back(std::make_unique<tl::testsupport::TempFolder>("tl_bench_steps"));
    n.dir = folders.back()->path();
    tl::sim::kv71::GeneratorOptions o;
    o.seed = 2024;
    o.seconds = seconds;
    const auto record = tl::sim::kv71::generateRecord(o);
    writeFile(n.dir / "in03.DAT", record.compressed);
    writeFile(n.dir / "in04.DAT", record.delta);
    writeFile(n.dir / "raw05.DAT", record.raw);
    n.deltaSize = record.delta.size();
    n.rawSize = record.raw.size();
    spawnAndWait({"gzip", "-kf6", "in04.DAT"}, n.dir);
    spawnAndWait({"gzip", "-kf6", "raw05.DAT"}, n.dir);
    return nights.emplace(seconds, std::move(n)).first->second;
}

using tl::bench::childCpuMs;

// Wall time on a shared machine includes waiting for a core; the step's own
// CPU time (child_cpu_ms) is the figure to compare with gzip's.
void runStep(benchmark::State &state, const std::vector<std::string> &args, size_t outputBytes)
{
    const Night &n = night(static_cast<uint32_t>(state.range(0)));
    const double cpuBefore = childCpuMs();
    for (auto _ : state) {
        if (spawnAndWait(args, n.dir) != 0) {
            state.SkipWithError("step failed");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(outputBytes));
    if (state.iterations() > 0)
        state.counters["child_cpu_ms"] = (childCpuMs() - cpuBefore) / double(state.iterations());
}

const std::vector<std::string> kGzipDeltaSize = {"sh", "-c", "gzip -dc in04.DAT.gz > gz04.DAT"};
const std::vector<std::string> kGzipRawSize = {"sh", "-c", "gzip -dc raw05.DAT.gz > gz05.DAT"};

void BM_Quillart(benchmark::State &state)
{
    const Night &n = night(static_cast<uint32_t>(state.range(0)));
    runStep(state, {TL_QUILLART_PATH, "in03.DAT", "out04.DAT"}, n.deltaSize);
}

void BM_GzipD_DeltaSize(benchmark::State &state)
{
    const Night &n = night(static_cast<uint32_t>(state.range(0)));
    runStep(state, kGzipDeltaSize, n.deltaSize);
}

void BM_Dravenwy(benchmark::State &state)
{
    const Night &n = night(static_cast<uint32_t>(state.range(0)));
    runStep(state, {TL_DRAVENWY_PATH, "in04.DAT", "out05.DAT"}, n.rawSize);
}

void BM_GzipD_RawSize(benchmark::State &state)
{
    const Night &n = night(static_cast<uint32_t>(state.range(0)));
    runStep(state, kGzipRawSize, n.rawSize);
}

// A step and gzip -dc in turns, so both meet the same load on a shared
// machine; speed_over_gzip is gzip's CPU time over the step's.
void runStepOverGzip(benchmark::State &state, const std::vector<std::string> &step,
                     const std::vector<std::string> &gzip)
{
    const Night &n = night(static_cast<uint32_t>(state.range(0)));
    double stepMs = 0;
    double gzipMs = 0;
    for (auto _ : state) {
        for (const bool isGzip : {false, true}) {
            const double before = childCpuMs();
            if (spawnAndWait(isGzip ? gzip : step, n.dir) != 0) {
                state.SkipWithError("step failed");
                return;
            }
            (isGzip ? gzipMs : stepMs) += childCpuMs() - before;
        }
    }
    const auto iterations = static_cast<double>(state.iterations());
    if (iterations == 0 || stepMs <= 0)
        return;
    state.counters["step_cpu_ms"] = stepMs / iterations;
    state.counters["gzip_cpu_ms"] = gzipMs / iterations;
    state.counters["speed_over_gzip"] = gzipMs / stepMs;
}

void BM_QuillartOverGzip(benchmark::State &state)
{
    runStepOverGzip(state, {TL_QUILLART_PATH, "in03.DAT", "out04.DAT"}, kGzipDeltaSize);
}

void BM_DravenwyOverGzip(benchmark::State &state)
{
    runStepOverGzip(state, {TL_DRAVENWY_PATH, "in04.DAT", "out05.DAT"}, kGzipRawSize);
}

constexpr int64_t k8Hours = 28'800;
constexpr int64_t k24Hours = 86'400;

} // namespace

BENCHMARK(BM_Quillart)->Arg(k8Hours)->Arg(k24Hours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GzipD_DeltaSize)->Arg(k8Hours)->Arg(k24Hours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Dravenwy)->Arg(k8Hours)->Arg(k24Hours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GzipD_RawSize)->Arg(k8Hours)->Arg(k24Hours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QuillartOverGzip)->Arg(k8Hours)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_DravenwyOverGzip)->Arg(k8Hours)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
