// Reading the largest OXIMETER.DAT and RM-44.DAT the formats allow from
// disk into the lists and the record recordSlots (goal: under 50 ms each).
#include "device/datafiles/datafiles.h"
#include "device/datafiles/datafileslots.h"

#include "datafilegen.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace tl;

namespace {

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
    download::RecordSlots recordSlots;
    for (auto _ : state) {
        QByteArray read;
        datafiles::loadDataFile(path, read, datafiles::dataFileSpan(name));
        datafiles::DataFileContents contents;
        datafiles::readDataFile(name, read, contents);
        const int n = datafiles::fillRecordSlots(contents, recordSlots);
        benchmark::DoNotOptimize(n);
        state.counters["records"] = n;
        state.counters["spots"] = double(contents.temperatures.size() + contents.spotChecks.size());
    }
}

void BM_ReadFullOximeterDat(benchmark::State &state)
{
    readFull(state, datafiles::kOximeterDatName, sim::makeOximeterDat(sim::fullOximeterRecords(1)).bytes);
}
BENCHMARK(BM_ReadFullOximeterDat)->Unit(benchmark::kMillisecond);

void BM_ReadFullRm44Dat(benchmark::State &state)
{
    readFull(state, datafiles::kRm44DatName, sim::makeRm44Dat(sim::fullRm44Content(2)).bytes);
}
BENCHMARK(BM_ReadFullRm44Dat)->Unit(benchmark::kMillisecond);

// Many short records: the head table full (1,023 records of 200 samples).
void BM_ReadManyRecordsOximeterDat(benchmark::State &state)
{
    readFull(state, datafiles::kOximeterDatName,
             sim::makeOximeterDat(sim::sampleOximeterRecords(datafiles::kMaxHeads, 200, 3)).bytes);
}
BENCHMARK(BM_ReadManyRecordsOximeterDat)->Unit(benchmark::kMillisecond);

} // namespace
