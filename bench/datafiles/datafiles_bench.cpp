// Reading the largest OXIMETER.DAT and RM-44.DAT the formats allow from
// disk into the lists and the record recordSlots (goal: under 50 ms each).
#include "device/datafiles/datafiles.h"
#include "device/datafiles/datafileslots.h"

#include "datafilegen.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace tl;

namespace {

// state.range(0) = 1: fresh record slots every time (the first read after
// the window opens allocates them); 0: slots reused from the previous read.
void readFull(benchmark::State &state, const QString &name, const QByteArray &bytes)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/" + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        state.SkipWithError("cannot write the file");
        return;
    }
    file.close();
    auto recordSlots = std::make_unique<download::RecordSlots>();
    for (auto _ : state) {
        if (state.range(0)) {
            state.PauseTiming();
            recordSlots = std::make_unique<download::RecordSlots>();
            state.ResumeTiming();
        }
        QByteArray read;
        datafiles::loadDataFile(path, read, datafiles::dataFileSpan(name));
        datafiles::DataFileContents contents;
        datafiles::readDataFile(name, read, contents);
        const int n = datafiles::fillRecordSlots(contents, *recordSlots);
        benchmark::DoNotOptimize(n);
        state.counters["records"] = n;
        state.counters["spots"] = double(contents.temperatures.size() + contents.spotChecks.size());
    }
}

void BM_ReadFullOximeterDat(benchmark::State &state)
{
    readFull(state, datafiles::kOximeterDatName, sim::makeOximeterDat(sim::fullOximeterRecords(1)).bytes);
}
BENCHMARK(BM_ReadFullOximeterDat)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ReadFullRm44Dat(benchmark::State &state)
{
    readFull(state, datafiles::kRm44DatName, sim::makeRm44Dat(sim::fullRm44Content(2)).bytes);
}
BENCHMARK(BM_ReadFullRm44Dat)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Many short records: the head table full (1,023 records of 200 samples).
void BM_ReadManyRecordsOximeterDat(benchmark::State &state)
{
    readFull(state, datafiles::kOximeterDatName,
             sim::makeOximeterDat(sim::sampleOximeterRecords(datafiles::kMaxHeads, 200, 3)).bytes);
}
BENCHMARK(BM_ReadManyRecordsOximeterDat)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
