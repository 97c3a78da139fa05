// The spot-check page and the record text files: the copy of 50,000 spot
// checks into the working table with the first draw of both charts, the
// re-plot after a title click, and the import and export of a full record
// (10,240 samples) as CSV.
#include "charts/model/sampleseries.h"
#include "charts/render/chart.h"
#include "core/database/testsupport.h"
#include "storage/records/recordpaths.h"
#include "review/recordio/recordio.h"
#include "review/reviewwindow/dotreadings.h"
#include "review/reviewwindow/gridmodels.h"
#include "review/reviewwindow/reviewtestdata.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

using namespace tl;
using namespace tl::review;
namespace td = tl::review::testdata;

namespace {

// Made once, so the timed copies don't pay for building the texts.
const std::array<QString, 3> kModes{QStringLiteral("Spot"), QStringLiteral("Continuous"), QStringLiteral("Sleep")};

struct SpotDb {
    core::testing::DmFixture f;
    SpotDb()
    {
        f.dm->DataModuleCreate();
        db::Database &db = f.dm->absDB_main;
        td::addPatient(db, 1, QStringLiteral("C1"), QStringLiteral("Ann"));
        db::Transaction tr(db);
        // One reading an hour; the division by 24.0 gives fractions of a day, where whole numbers
        // would put 24 readings at the same moment. Reading i = 5 has the values 90 and 60 and the
        // last argument 3. The values run from 85 to 99 and from 55 to 114.
        for (int i = 0; i < 50'000; ++i)
            td::addSpot(db, 1, i + 1, td::at(2020, 1, 1, 8) + i / 24.0, 85 + i % 15, 55 + i % 60, 1 + i % 3);
        tr.commit();
    }
};

// Shared by the spot benchmarks. Each one copies the readings into the working table itself, so
// any of them can be run alone.
SpotDb &spots()
{
    static SpotDb d;
    return d;
}

// Both charts of the page as the window paints them.
struct SpotCharts {
    // Declared before the charts that point to them, so they are destroyed after them.
    charts::SampleSeries spo2, pr;
    charts::Chart top, bottom;
    QImage image{QSize(1200, 420), QImage::Format_RGB32};
    SpotCharts()
    {
        // The x axis counts rows, not time, so the curves follow the order of the grid after a
        // sort.
        for (charts::Chart *c : {&top, &bottom})
            c->bottomAxis().setKind(charts::AxisKind::Row);
        top.addSeries(&spo2, {charts::SeriesKind::Line, 0x0000FF, 2});
        bottom.addSeries(&pr, {charts::SeriesKind::Line, 0x008000, 2});
        top.leftAxis().setRange(50, 102);
        bottom.leftAxis().setRange(40, 250);
    }
    // The page's load: the grid's first screen and both charts drawn.
    void show(DotRepository &repo, DotListModel &grid, const QString &statement)
    {
        grid.open(statement);
        for (int r = 0; r < 30; ++r)
            for (int c = 0; c < grid.columnCount(); ++c)
                benchmark::DoNotOptimize(grid.data(grid.index(r, c)));
        // Two lists of equal length, one entry per reading; the loop below runs over the first and
        // indexes both.
        const auto [first, second] = repo.plotValues(DotKind::Spot, statement);
        spo2.clear();
        pr.clear();
        spo2.reserve(int(first.size()));
        pr.reserve(int(first.size()));
        for (size_t i = 0; i < first.size(); ++i) {
            // The row number, from 1, stands in the place of the time; the bottom range below runs
            // from 1 to the number of readings to match.
            spo2.addPoint(MsTime(i + 1), first[i]);
            pr.addPoint(MsTime(i + 1), second[i]);
        }
        image.fill(Qt::white);
        QPainter p(&image);
        for (charts::Chart *c : {&top, &bottom}) {
            // The points were replaced behind the charts' backs, so they are told before they
            // paint.
            c->allDataChanged();
            c->setBottomRange(1, double(first.size()));
        }
        // The charts share the image's height of 420: 205 for the upper one, 215 for the lower.
        top.paint(p, QRect(0, 0, 1200, 205), true);
        bottom.paint(p, QRect(0, 205, 1200, 215), true);
    }
};

void BM_SpotCopyAndFirstDraw(benchmark::State &state)
{
    SpotDb &d = spots();
    DotRepository repo(d.f.dm->absDB_main);
    DotListModel grid(DotKind::Spot, d.f.dm->absDB_main);
    SpotCharts charts;
    for (auto _ : state) {
        // The grid is emptied before the working table is filled again and opened anew in show(),
        // so no row of the round before stays in it.
        grid.clear();
        benchmark::DoNotOptimize(repo.copyReadings(DotKind::Spot, 1, kModes));
        charts.show(repo, grid, dotListStatement(DotKind::Spot));
    }
}
BENCHMARK(BM_SpotCopyAndFirstDraw)->Unit(benchmark::kMillisecond);

void BM_SpotReplotAfterSort(benchmark::State &state)
{
    SpotDb &d = spots();
    DotRepository repo(d.f.dm->absDB_main);
    // Copied once outside the loop; a title click sorts what is already in the working table.
    repo.copyReadings(DotKind::Spot, 1, kModes);
    DotListModel grid(DotKind::Spot, d.f.dm->absDB_main);
    SpotCharts charts;
    SortState sort{QStringLiteral("ENDTI"), true};
    QString statement = dotListStatement(DotKind::Spot);
    for (auto _ : state) {
        // The result goes back in as the next round's input, so each round is one more click on
        // the same title.
        statement = sortStatement(statement, QStringLiteral("Spo2Val"), sort);
        charts.show(repo, grid, statement);
    }
}
BENCHMARK(BM_SpotReplotAfterSort)->Unit(benchmark::kMillisecond);

// The part of the re-plot that opens the sorted list; no cell is read and nothing is drawn.
void BM_SpotSortGridOnly(benchmark::State &state)
{
    SpotDb &d = spots();
    DotRepository repo(d.f.dm->absDB_main);
    repo.copyReadings(DotKind::Spot, 1, kModes);
    DotListModel grid(DotKind::Spot, d.f.dm->absDB_main);
    SortState sort{QStringLiteral("ENDTI"), true};
    QString statement = dotListStatement(DotKind::Spot);
    for (auto _ : state) {
        statement = sortStatement(statement, QStringLiteral("Spo2Val"), sort);
        grid.open(statement);
    }
}
BENCHMARK(BM_SpotSortGridOnly)->Unit(benchmark::kMillisecond);

// The other part: reading both value columns in sorted order, without the grid or the charts.
// Together with BM_SpotSortGridOnly it shows where the time of BM_SpotReplotAfterSort goes.
void BM_SpotSortValuesOnly(benchmark::State &state)
{
    SpotDb &d = spots();
    DotRepository repo(d.f.dm->absDB_main);
    repo.copyReadings(DotKind::Spot, 1, kModes);
    SortState sort{QStringLiteral("ENDTI"), true};
    QString statement = dotListStatement(DotKind::Spot);
    for (auto _ : state) {
        statement = sortStatement(statement, QStringLiteral("Spo2Val"), sort);
        benchmark::DoNotOptimize(repo.plotValues(DotKind::Spot, statement));
    }
}
BENCHMARK(BM_SpotSortValuesOnly)->Unit(benchmark::kMillisecond);

// One record of the greatest length, stored as the program stores it, and its CSV text.
struct FullRecord {
    core::testing::DmFixture f;
    QString recordPath;
    QString csv;
    FullRecord()
    {
        f.dm->DataModuleCreate();
        td::addPatient(f.dm->absDB_main, 1, QStringLiteral("C1"), QStringLiteral("Ann"));
        const auto r = td::makeRecord(td::at(2024, 3, 1, 22), records::TSpO2RecordFile::kMaxSamples, 2);
        recordio::SaveRecordBuffer(f.dm->absDB_main, f.g.paths.dataDir, {1, QStringLiteral("Ann")}, r, {}, {});
        // The path is put together here and not returned by the save, so it relies on this being
        // the patient's first record, stored under the name 1.
        recordPath = records::recordFilePath(f.g.paths.dataDir, 1, QStringLiteral("1"));
        csv = f.dir.filePath(QStringLiteral("full.csv"));
        // The import benchmark's input is made by the export itself, so the two always agree on
        // the layout.
        recordio::exportRecordCsv(recordPath, csv, {});
    }
};

FullRecord &fullRecord()
{
    static FullRecord r;
    return r;
}

void BM_ImportCsv10240(benchmark::State &state)
{
    FullRecord &r = fullRecord();
    QFile file(r.csv);
    file.open(QIODevice::ReadOnly);
    // Read once before the loop, so the import figure is the parsing alone without the disk.
    const QByteArray text = file.readAll();
    records::TSpO2RecordFile buffer;
    int live = 0;
    for (auto _ : state) {
        // The same buffer serves each round and is cleared first, so no samples of the round
        // before remain; the clearing is part of the time.
        recordio::ClearRecordBuffer(buffer, live);
        benchmark::DoNotOptimize(recordio::parseRecordText(text, recordio::TextLayout::Csv, buffer));
    }
}
BENCHMARK(BM_ImportCsv10240)->Unit(benchmark::kMillisecond);

void BM_ExportCsv10240(benchmark::State &state)
{
    FullRecord &r = fullRecord();
    // A file of its own, overwritten each round, so the import's full.csv stays untouched.
    const QString target = r.f.dir.filePath(QStringLiteral("again.csv"));
    for (auto _ : state)
        benchmark::DoNotOptimize(recordio::exportRecordCsv(r.recordPath, target, {}));
}
BENCHMARK(BM_ExportCsv10240)->Unit(benchmark::kMillisecond);

} // namespace

// The charts paint text, which needs a QGuiApplication, so it is created here before any benchmark
// runs.
int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
