// What the user waits for after the review window's Draw button: 30 nights
// of three 9,600-sample records each, from the click until the window is
// painted (the record files read, the trend built, the charts, grids and
// labels drawn). review_bench's BM_DrawMonth times the file loading alone.
//
// BM_DrawFirstClick is the click as the user meets it: a fresh program
// (this one, started again with --first-click) opens the window, shows it
// and clicks Draw once; the child measures that click (wall and CPU time of
// all its threads) and the parent reports it. BM_DrawClickToPaintedWindow
// is every later click in the same window.
//
// Side by side on the shared 8-core machine under load (taskset -c 2-7, 10
// fresh programs each, twice), first click, CPU: 375 +- 63 and 477 +- 57 ms
// before the series went to huge pages and the charts and pyramids kept
// their buffers, 260 +- 31 and 294 +- 80 ms after (fresh_pages 9,310 and
// about 2,550). Later clicks: 32.4 +- 2.9 ms before, 37.6 +- 3.5 after.
#include "core/database/testsupport.h"
#include "review/reviewwindow/reviewtestdata.h"
#include "review/ui/form_review.h"

#include "benchprocess.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

#include <sys/resource.h>

using namespace tl;
using namespace tl::review;
namespace td = tl::review::testdata;

namespace {

struct MonthWindow {
    core::testing::DmFixture f;
    std::unique_ptr<TForm_Review> w;
    bool exposed = false;
    MonthWindow()
    {
        f.dm->DataModuleCreate();
        QDir().mkpath(QFileInfo(f.g.paraIniPath()).absolutePath());
        QFile para(f.g.paraIniPath());
        para.open(QIODevice::WriteOnly);
        para.write("[parameter]\r\n");
        para.close();
        f.g.texts.str_all = QStringLiteral("All");
        f.g.texts.str_min = QStringLiteral("min");
        f.g.texts.str_hour = QStringLiteral("h");
        db::Database &db = f.dm->absDB_main;
        td::addPatient(db, 1, QStringLiteral("C-100"), QStringLiteral("Ann"));
        int cure = 0;
        for (int day = 0; day < 30; ++day)
            for (int k = 0; k < 3; ++k)
                td::addRecord(db, f.g.paths.dataDir, 1, ++cure,
                              td::makeRecord(td::at(2024, 3, 1, 22) + day + k * (9700.0 / 86400), 9600, 1, 700));
        w = std::make_unique<TForm_Review>(f.g, *f.dm, f.messages);
        w->resize(1272, 701);
        w->show();
        exposed = QTest::qWaitForWindowExposed(w.get());
        w->findChild<QTabWidget *>(QStringLiteral("Page_record"))->setCurrentIndex(1);
        QApplication::processEvents();
    }
    QPushButton *drawButton() const { return w->findChild<QPushButton *>(QStringLiteral("SBtn_Spo2ADraw")); }
    // The click, what it posted (layouts, updates), then one paint of the
    // whole window, as the next frame shows it.
    void clickAndPaint(QPushButton *draw)
    {
        draw->click();
        QApplication::processEvents();
        w->repaint();
    }
    bool drawn() const { return w->series().ss_spo2.count() >= 30 * 3 * 9600; }
};

std::unique_ptr<MonthWindow> &monthHolder()
{
    static std::unique_ptr<MonthWindow> m;
    return m;
}

// The window goes while the application still exists (a static destroyed
// after it crashed the program at its end).
MonthWindow &month()
{
    std::unique_ptr<MonthWindow> &m = monthHolder();
    if (!m) {
        m = std::make_unique<MonthWindow>();
        qAddPostRoutine([] { monthHolder().reset(); });
    }
    return *m;
}

// Pages the process touched for the first time so far.
long minorFaults()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt;
}

// The child's part: one window, one click; prints "<wall s> <cpu s> <fresh
// pages>".
int firstClickChild()
{
    MonthWindow m;
    QPushButton *draw = m.drawButton();
    if (!draw || !m.exposed)
        return 2;
    QElapsedTimer wall;
    const long faults0 = minorFaults();
    const double cpu0 = bench::cpuSeconds();
    wall.start();
    m.clickAndPaint(draw);
    const double seconds = double(wall.nsecsElapsed()) / 1e9;
    const double cpu = bench::cpuSeconds() - cpu0;
    const long faults = minorFaults() - faults0;
    if (!m.drawn())
        return 3;
    std::printf("%.6f %.6f %ld\n", seconds, cpu, faults);
    return 0;
}

void BM_DrawFirstClick(benchmark::State &state)
{
    double cpuSum = 0, faultSum = 0;
    for (auto _ : state) {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--first-click")});
        double wall = 0, cpu = 0;
        long faults = 0;
        if (!p.waitForFinished(120'000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0
            || std::sscanf(p.readAllStandardOutput().constData(), "%lf %lf %ld", &wall, &cpu, &faults) != 3) {
            state.SkipWithError("the child drew nothing");
            return;
        }
        state.SetIterationTime(wall);
        cpuSum += cpu;
        faultSum += double(faults);
    }
    state.counters["cpu_ms"] = cpuSum * 1e3 / double(state.iterations());
    state.counters["fresh_pages"] = faultSum / double(state.iterations());
}
BENCHMARK(BM_DrawFirstClick)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_DrawClickToPaintedWindow(benchmark::State &state)
{
    MonthWindow &m = month();
    QPushButton *draw = m.drawButton();
    if (!draw || !m.exposed) {
        state.SkipWithError("no window or no Draw button");
        return;
    }
    long faults = 0;
    for (auto _ : state) {
        const long before = minorFaults();
        m.clickAndPaint(draw);
        faults += minorFaults() - before;
    }
    // A click that drew nothing would time nothing.
    state.counters["points"] = m.w->series().ss_spo2.count();
    state.counters["fresh_pages"] = double(faults) / double(state.iterations());
    if (!m.drawn())
        state.SkipWithError("the trend was not drawn");
}
BENCHMARK(BM_DrawClickToPaintedWindow)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const bool child = argc > 1 && std::strcmp(argv[1], "--first-click") == 0;
    QApplication app(argc, argv);
    if (child)
        return firstClickChild();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
