// What the user waits for after the review window's Draw button: 30 nights
// of three 9,600-sample records each, from the click until the window is
// painted (the record files read, the trend built, the charts, grids and
// labels drawn). review_bench's BM_DrawMonth times the file loading alone.
#include "core/database/testsupport.h"
#include "review/reviewwindow/reviewtestdata.h"
#include "review/ui/form_review.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <benchmark/benchmark.h>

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

void BM_DrawClickToPaintedWindow(benchmark::State &state)
{
    MonthWindow &m = month();
    auto *draw = m.w->findChild<QPushButton *>(QStringLiteral("SBtn_Spo2ADraw"));
    if (!draw || !m.exposed) {
        state.SkipWithError("no window or no Draw button");
        return;
    }
    for (auto _ : state) {
        draw->click();
        // What the click posted (layouts, updates), then one paint of the
        // whole window, as the next frame shows it.
        QApplication::processEvents();
        m.w->repaint();
    }
    // A click that drew nothing would time nothing.
    state.counters["points"] = m.w->series().ss_spo2.count();
    if (m.w->series().ss_spo2.count() < 30 * 3 * 9600)
        state.SkipWithError("the trend was not drawn");
}
BENCHMARK(BM_DrawClickToPaintedWindow)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
