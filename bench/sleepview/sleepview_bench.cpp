// The sleep view over 24 hours: loading the sleep files, laying out the
// eight charts after a scroll or zoom at "All", one cursor read-out and the
// analysis run of the window on screen.
#include "charts/render/chart.h"
#include "review/analysis/sleepviewrun.h"
#include "review/sleepview/sleepfiles_test.h"
#include "review/sleepview/sleepload.h"
#include "review/sleepview/sleepnav.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sys/resource.h>

using namespace tl;
using namespace tl::sleepview;

namespace {

// Measures the sleep view on one generated day of data. The first call of night() writes the snore
// and pulse files into a temporary folder, and the load benchmark reads either of them into a
// series of its own. The other benchmarks share the one series that loadedDay() fills from the
// snore file, so a change one of them makes to it is seen by those that run later.
const TDateTime kNight = encodeDateTime(2017, 1, 1, 22, 0, 0);
constexpr int kDay = 86'400;

void ensureGui()
{
    // Static because QGuiApplication keeps references to argc and argv for as long as it lives.
    static int argc = 1;
    static char name[] = "sleepview_bench";
    static char *argv[] = {name, nullptr};
    if (!QGuiApplication::instance()) {
        // Qt reads this when the application is constructed, so it must be set first; offscreen
        // needs no display.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QGuiApplication(argc, argv);
    }
}

struct Night {
    QTemporaryDir dir;
    QString snore, pulse;
    Night()
    {
        snore = dir.filePath(QStringLiteral("snu1.dat"));
        pulse = dir.filePath(QStringLiteral("snp2.dat"));
        testing::writeSnu(snore, kNight, testing::snoreNight(kDay));
        testing::writePpg(pulse, kNight, testing::pulseNight(kDay));
    }
};

Night &night()
{
    // Built on the first call, which the benchmarks make before their timed loops, so writing the
    // files is not measured.
    static Night n;
    return n;
}

double peakMegabytes()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    // On Linux ru_maxrss is in kB, so 204,800 gives 200. It is the peak of the whole process so
    // far and never falls: a later benchmark reports at least what an earlier one reached.
    return double(u.ru_maxrss) / 1024.0;
}

LoadOptions dayOptions()
{
    LoadOptions o;
    o.SleepSelStart = kNight;
    // TDateTime counts days, so 1.0 covers the kDay seconds written to the files.
    o.SleepSelEnd = kNight + 1.0;
    o.appDir = night().dir.path();
    return o;
}

void BM_Load24h(benchmark::State &state)
{
    const bool snore = state.range(0) != 0;
    const std::vector<SleepFileRef> files{{1, snore ? night().snore : night().pulse, snore}};
    // Kept across iterations, so from the second load on it is already filled when passed in.
    SleepPageSeries series;
    for (auto _ : state) {
        const LoadOutcome out = LoadSleepCharts(files, dayOptions(), series);
        if (out.status != LoadStatus::Loaded)
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(series.data.ss_respA.count());
    }
    state.counters["resp_points"] = double(series.data.ss_respA.count());
    state.counters["peak_MB"] = peakMegabytes();
}
BENCHMARK(BM_Load24h)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

SleepPageSeries &loadedDay()
{
    static SleepPageSeries series;
    static bool loaded = false;
    // The library may enter a benchmark function several times while it settles the iteration
    // count; the flag keeps the load to one.
    if (!loaded) {
        LoadSleepCharts({{1, night().snore, true}}, dayOptions(), series);
        loaded = true;
    }
    return series;
}

// Eight charts of a 1,000-pixel plot re-laid after the window moved: the
// series layers are drawn anew (the pyramids stay).
void BM_Relayout8Charts(benchmark::State &state)
{
    ensureGui();
    SleepPageSeries &s = loadedDay();
    using charts::SeriesKind;
    using charts::SeriesStyle;
    charts::Chart chartSet[8];
    charts::SampleSeries *data[8] = {&s.data.ss_bodyA,    &s.data.ss_respA, &s.data.ss_snoreA, &s.data.ss_rrA,
                                     &s.data.ss_snuSpo2A, &s.ss_snuSeA,     &s.ss_snuPeA,      &s.data.ss_snuPrA};
    for (int i = 0; i < 8; ++i) {
        SeriesStyle style(i == 0 ? SeriesKind::ColouredBars : SeriesKind::FastLine, 255);
        if (i == 0)
            style.valueColours = {0, 32768, 65535, 255};
        chartSet[i].addSeries(data[i], style);
        // Places 1 and 2 in data are respiration and snore, which get the 0 to 4096 scale; the
        // order of that array decides this and the bar style of place 0.
        chartSet[i].leftAxis().setRange(0, i == 1 || i == 2 ? 4096 : 200);
    }
    QImage image(1044, 120, QImage::Format_ARGB32_Premultiplied);
    const MsTime from = toMs(kNight);
    int step = 0;
    for (auto _ : state) {
        // "All" with the window a millisecond further each time, so nothing is cached.
        const MsTime shift = (step++ % 2);
        // The shift alternates 0, 1, 0, 1, so each pass sets a range other than the one just
        // drawn.
        for (charts::Chart &c : chartSet) {
            c.setBottomRange(fromMs(from + shift), fromMs(from + MsTime(kDay) * 1000 + shift));
            // A new painter for each chart, ended before the next begins, as an image takes one
            // active painter at a time.
            QPainter p(&image);
            c.paintSeries(p, image.rect());
        }
    }
}
BENCHMARK(BM_Relayout8Charts)->Unit(benchmark::kMillisecond);

void BM_CursorReadout(benchmark::State &state)
{
    SleepPageSeries &s = loadedDay();
    // 1,000 pixels over 24 hours make 86.4 s a pixel, so the 7-pixel step below moves the cursor
    // about 10 minutes.
    const charts::PlotMapper m(QRect(44, 0, 1000, 100), kNight, kNight + 1.0, 0, 100);
    const std::array<QString, 4> names{QStringLiteral("-"), QStringLiteral("1"), QStringLiteral("2"),
                                       QStringLiteral("3")};
    int x = 44;
    for (auto _ : state) {
        x = x >= 1043 ? 45 : x + 7;
        benchmark::DoNotOptimize(readoutsAtPixel(s.data, m, x, names));
    }
}
BENCHMARK(BM_CursorReadout)->Unit(benchmark::kMicrosecond);

void BM_AnalysisRun24h(benchmark::State &state)
{
    SleepPageSeries &s = loadedDay();
    // The series are shared with the benchmarks above, so their view is set here, outside the
    // timed loop, before the analyses use them.
    for (charts::SampleSeries *series : {&s.data.ss_snuSpo2A, &s.data.ss_snuPrA, &s.data.ss_bodyA, &s.data.ss_respA,
                                         &s.data.ss_snoreA, &s.data.ss_rrA})
        series->showAll();
    analysis::AnalysisContext ctx;
    ctx.appDir = night().dir.path();
    bool reportOk = false;
    for (auto _ : state) {
        const auto run = analysis::runSleepViewAnalyses(s.data, false, ctx, reportOk);
        benchmark::DoNotOptimize(run.sleep.ApnEventCount);
    }
}
BENCHMARK(BM_AnalysisRun24h)->Unit(benchmark::kMillisecond);

} // namespace
