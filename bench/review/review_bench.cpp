// The review window's list and trend figures: the first screen of a list of
// 100,000 patients and a search over it; the draw of 30 nights of 1 s
// records, a scroll step (view, range analysis, labels, repaint of the four
// trend charts) and a cursor drag step (read-out and grid row).
#include "charts/render/chart.h"
#include "core/database/patientsearch.h"
#include "core/database/testsupport.h"
#include "review/analysis/rangeanalysis.h"
#include "review/reviewwindow/chartnavigator.h"
#include "review/reviewwindow/gridmodels.h"
#include "review/reviewwindow/resultlabels.h"
#include "review/reviewwindow/reviewtestdata.h"
#include "review/reviewwindow/trenddata.h"

#include <QGuiApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

using namespace tl;
using namespace tl::review;
namespace td = tl::review::testdata;

namespace {

// A database of 100,000 patients that the list and search benchmarks share and only read;
// BM_AddPatients builds its own.
struct PatientDb {
    core::testing::DmFixture f;
    PatientDb()
    {
        f.dm->DataModuleCreate();
        db::Database &db = f.dm->absDB_main;
        // One transaction around all the rows; otherwise each insert would be committed by itself
        // and the set-up would take far longer.
        db::Transaction tr(db);
        // Patient 1234 gets the case ID C001234 and the name "Patient 257 1234", as 1234 % 977 =
        // 257. The search texts in kSearches rely on this pattern.
        for (int i = 1; i <= 100'000; ++i)
            td::addPatient(db, i, QStringLiteral("C%1").arg(i, 6, 10, QLatin1Char('0')),
                           QStringLiteral("Patient %1 %2").arg(i % 977).arg(i));
        tr.commit();
    }
};

// Built on the first call. The benchmarks call it ahead of their loops, so the inserts aren't
// timed.
PatientDb &patients()
{
    static PatientDb p;
    return p;
}

void BM_PatientListFirstScreen(benchmark::State &state)
{
    PatientDb &p = patients();
    for (auto _ : state) {
        // A new model each round, so no rows fetched in the round before are at hand.
        PatientListModel model(p.f.dm->absDB_main);
        const PatientStatement st = patientListStatement();
        model.open(st.select, st.params);
        ReviewRepository repo(p.f.dm->absDB_main);
        benchmark::DoNotOptimize(repo.countPatients(st));
        // Reads 30 rows of 10 columns, as a view does to fill its first screen.
        for (int r = 0; r < 30; ++r)
            for (int c = 0; c < 10; ++c)
                benchmark::DoNotOptimize(model.data(model.index(r, c)));
    }
}
BENCHMARK(BM_PatientListFirstScreen)->Unit(benchmark::kMillisecond);

// A search as the window runs it: the statement (through the name index
// when it narrows the search), the lazily fetching list (its first rows)
// and the count. Arg 0: a name part held by 816 patients; arg 1: a part
// held by every patient; arg 2: one held by 11,333 (the index is asked and
// the table scanned); arg 3: a case ID part held by 111.
struct SearchCase {
    SearchField field;
    const char *text;
};
// The benchmark argument is the position in this table. "t 97" can match only right after
// "Patient", so it finds the remainders 97 and 970 to 976. "atient 5" finds 5, 50 to 59 and 500 to
// 599, which are 111 remainders. "0123" finds IDs such as C012345, C001234 and C010123.
constexpr SearchCase kSearches[] = {{SearchField::Name, "t 97"},
                                    {SearchField::Name, "patient"},
                                    {SearchField::Name, "atient 5"},
                                    {SearchField::CaseID, "0123"}};

// The common body of both search benchmarks, which differ only in who makes the statement: the
// repository when indexed, the plain search function otherwise. Making it is part of the timed
// round, so what the repository asks the index counts too.
void runSearch(benchmark::State &state, bool indexed)
{
    PatientDb &p = patients();
    PatientListModel model(p.f.dm->absDB_main);
    ReviewRepository repo(p.f.dm->absDB_main);
    const SearchCase &c = kSearches[state.range(0)];
    const QString text = QString::fromUtf8(c.text);
    int count = 0;
    for (auto _ : state) {
        const PatientStatement st =
            indexed ? repo.searchStatement(c.field, text) : patientSearchStatement(c.field, text);
        model.open(st.select, st.params);
        count = repo.countPatients(st, model);
        // The row count is checked at each step because a search may find fewer than 30 patients.
        for (int r = 0; r < 30 && r < model.rowCount(); ++r)
            benchmark::DoNotOptimize(model.data(model.index(r, 2)));
    }
    state.counters["found"] = count;
}
void BM_PatientSearch(benchmark::State &state) { runSearch(state, true); }
BENCHMARK(BM_PatientSearch)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
// The same searches by the scan alone, as before the index.
void BM_PatientSearchScan(benchmark::State &state) { runSearch(state, false); }
BENCHMARK(BM_PatientSearchScan)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// 100,000 patients added in one transaction without the search indexes (0)
// and with them (1): the time per patient, the file's size, and (1) the
// time to make the indexes over the rows, as the upgrade of an older file
// does.
void BM_AddPatients(benchmark::State &state)
{
    const bool indexed = state.range(0) == 1;
    for (auto _ : state) {
        // Making the database and setting up its indexes stays off the clock.
        state.PauseTiming();
        core::testing::DmFixture f;
        f.dm->DataModuleCreate();
        db::Database &db = f.dm->absDB_main;
        // The index goes in both cases, so both start from the same state. The first name is
        // dropped as a table and the others as triggers; walking backwards drops the triggers
        // before the table they belong with.
        for (const db::PatientSearchIndex &x : db::patientSearchIndexes())
            for (qsizetype i = x.names.size() - 1; i >= 0; --i)
                db.exec((i == 0 ? QStringLiteral("DROP TABLE ") : QStringLiteral("DROP TRIGGER "))
                        + db::quoted(x.names[i]));
        // Made while there are no patients yet, so the timed inserts below pay for keeping the
        // index up to date and not for building it over old rows.
        if (indexed)
            for (const db::PatientSearchIndex &x : db::patientSearchIndexes())
                db::ensurePatientSearchIndex(db, x);
        state.ResumeTiming();
        // A separate timer, as the counters need figures of their own: a total of 2 seconds is 20
        // microseconds per patient.
        QElapsedTimer timer;
        timer.start();
        {
            db::Transaction tr(db);
            for (int i = 1; i <= 100'000; ++i)
                td::addPatient(db, i, QStringLiteral("C%1").arg(i, 6, 10, QLatin1Char('0')),
                               QStringLiteral("Patient %1 %2").arg(i % 977).arg(i));
            // The commit lies inside the measured span, so the cost of writing the rows out is
            // counted.
            tr.commit();
        }
        state.counters["us_per_patient"] = double(timer.nsecsElapsed()) / 1e3 / 100'000;
        state.PauseTiming();
        const auto pages = db.scalar(QStringLiteral("PRAGMA page_count")).toLongLong();
        const auto pageSize = db.scalar(QStringLiteral("PRAGMA page_size")).toLongLong();
        // Pages times page size is the database size in bytes; 10,000 pages of 4,096 bytes give
        // 40.96 MB.
        state.counters["db_MB"] = double(pages * pageSize) / 1e6;
        if (indexed) {
            for (const db::PatientSearchIndex &x : db::patientSearchIndexes())
                db.exec(QStringLiteral("DROP TABLE ") + db::quoted(x.table));
            // Restarted after the drop, so index_100k_ms covers only building the indexes over the
            // existing rows and the commit. The benchmark's own clock is paused meanwhile.
            timer.restart();
            db::Transaction tr(db);
            for (const db::PatientSearchIndex &x : db::patientSearchIndexes())
                db::ensurePatientSearchIndex(db, x);
            tr.commit();
            state.counters["index_100k_ms"] = double(timer.nsecsElapsed()) / 1e6;
        }
        state.ResumeTiming();
    }
}
// One round each, since a round already adds 100,000 patients.
BENCHMARK(BM_AddPatients)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

// The count of the scanning search by itself, with no list opened, to set against the whole
// search.
void BM_PatientSearchCount(benchmark::State &state)
{
    PatientDb &p = patients();
    ReviewRepository repo(p.f.dm->absDB_main);
    for (auto _ : state)
        benchmark::DoNotOptimize(repo.countPatients(patientSearchStatement(SearchField::Name, QStringLiteral("t 97"))));
}
BENCHMARK(BM_PatientSearchCount)->Unit(benchmark::kMillisecond);

// 30 nights, three records of 9,600 one-second samples each: 864,000 points.
struct Month {
    // The record files live here and are deleted with the object, so it must outlast whoever loads
    // them.
    QTemporaryDir dir;
    QList<RecordRow> rows;
    Month()
    {
        // Runs on across the nights, from 1 to 90, so each record has a number and a file name of
        // its own, R1 to R90.
        int cure = 0;
        for (int day = 0; day < 30; ++day)
            for (int k = 0; k < 3; ++k) {
                // Times are in days. The records of a night start 9,700 seconds apart and hold
                // 9,600 one-second samples, which leaves a gap of about 100 seconds; the third
                // ends some 29,000 seconds after 22:00, shortly after six. The rows are thus in
                // time order, which TrendPage relies on when it takes the first start and the last
                // finish.
                const auto rec = td::makeRecord(td::at(2024, 3, 1, 22) + day + k * (9700.0 / 86400), 9600, 1, 700);
                RecordRow row;
                row.CureNo = ++cure;
                row.IndexNo = 1;
                row.Start = rec.JH_time;
                row.Finish = rec.End_time;
                row.TFileName = QStringLiteral("R%1").arg(cure);
                QDir().mkpath(dir.path() + QStringLiteral("/1"));
                // Written to the path that recordFilePath() gives for the row's file name, under
                // the folder of patient 1 made above; the row carries only the name.
                records::writeSpO2RecordFile(recordFilePath(dir.path(), 1, row.TFileName), rec);
                rows.append(row);
            }
    }
};

Month &month()
{
    static Month m;
    return m;
}

// The highest resident memory of the process so far, in kB on Linux. It never falls, so a
// difference of two readings shows growth beyond the earlier peak, and zero when the work stayed
// below it.
long peakKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

void BM_DrawMonth(benchmark::State &state)
{
    // Called before the first memory reading, so that writing the records doesn't count as growth.
    Month &m = month();
    const long before = peakKb();
    for (auto _ : state) {
        // New series each round, so growing their buffers is part of the time.
        Spo2PageSeries s;
        AxisLimits axis;
        benchmark::DoNotOptimize(loadTrend(m.dir.path(), m.rows, s, axis));
        state.counters["points"] = s.ss_spo2.count();
    }
    state.counters["peak_rss_kB"] = double(peakKb());
    state.counters["peak_growth_kB"] = double(peakKb() - before);
}
BENCHMARK(BM_DrawMonth)->Unit(benchmark::kMillisecond);

// The trend page without its window: the loaded month, the navigator and four charts. The charts
// point into s, which is declared before them and so outlives them.
struct TrendPage {
    Spo2PageSeries s;
    ChartNavigator nav{ChartNavigator::Kind::Trend};
    charts::Chart charts[4];
    QImage image{QSize(820, 150), QImage::Format_ARGB32_Premultiplied};
    TrendPage()
    {
        AxisLimits axis;
        loadTrend(month().dir.path(), month().rows, s, axis);
        // The navigator first gets the whole month, then a 12-hour window from its start; the
        // second call reads the window that the first one set.
        nav.reset(toMs(month().rows.first().Start), toMs(month().rows.last().Finish));
        nav.choose({WindowChoice::Hours, 12}, nav.window().start);
        // The order matters to BM_TrendScrollStep, which addresses the two mark charts as 1 and 2.
        charts[0].addSeries(&s.ss_spo2, {charts::SeriesKind::Line, 255, 3});
        charts[1].addSeries(&s.ss_se, {charts::SeriesKind::EventMarks, 0xFF0000});
        charts[2].addSeries(&s.ss_pe, {charts::SeriesKind::EventMarks, 0xFF0000});
        charts[3].addSeries(&s.ss_pr, {charts::SeriesKind::Line, 32768, 3});
        for (auto &c : charts)
            c.allDataChanged();
    }
};

void BM_TrendScrollStep(benchmark::State &state)
{
    // Static, because the library calls this function several times to settle the number of
    // rounds, and the month would be loaded at each call.
    static TrendPage page;
    analysis::AnalysisContext ctx;
    QTemporaryDir temp;
    ctx.appDir = temp.path();
    int pos = 0;
    for (auto _ : state) {
        // Steps through the positions and wraps: with a maximum of 3 it goes 1, 2, 3, 0. A maximum
        // of 0 stays at 0.
        pos = (pos + 1) % (page.nav.maximum() + 1);
        page.nav.scrollTo(pos);
        for (auto &c : page.charts)
            c.setBottomRange(fromMs(page.nav.viewStart()), fromMs(page.nav.viewEnd()));
        const auto r = analysis::AnalyzeSelectedRange(page.s.ss_spo2, page.s.ss_pr,
                                                      analysis::visibleRangeOf(page.s.ss_spo2), false, ctx);
        // The marks depend on the visible range, so they are replaced at each step and their two
        // charts told before painting. The SpO2 and pulse points don't change.
        setEventMarks(page.s.ss_se, r.seMarks);
        setEventMarks(page.s.ss_pe, r.peMarks);
        page.charts[1].dataChanged(0);
        page.charts[2].dataChanged(0);
        benchmark::DoNotOptimize(rangeResultTexts(r));
        for (auto &c : page.charts) {
            // One painter per chart, ended before the next begins, as an image takes one painter
            // at a time. All four charts are painted over each other in the same image.
            QPainter p(&page.image);
            c.paint(p, page.image.rect(), true);
        }
    }
}
BENCHMARK(BM_TrendScrollStep)->Unit(benchmark::kMillisecond);

void BM_TrendCursorDragStep(benchmark::State &state)
{
    static TrendPage page;
    std::vector<MsTime> starts;
    for (const RecordRow &r : month().rows)
        starts.push_back(toMs(r.Start));
    const charts::PlotMapper m = page.charts[0].mapper(page.image.rect());
    int x = m.left();
    for (auto _ : state) {
        // Moves one pixel to the right per round and starts again at the left edge.
        x = x >= m.right() ? m.left() : x + 1;
        // The times of the pixel columns on both sides go along with the pointer's own, giving the
        // read-out the span around it.
        const Readout r =
            readoutAt(page.s.ss_spo2, page.s.ss_pr, toMs(m.valueAt(x)), toMs(m.valueAt(x - 1)), toMs(m.valueAt(x + 1)));
        benchmark::DoNotOptimize(recordAtTime(starts, r.time));
        // The column is worked out from the time of the read-out, not taken from x, so the cursor
        // stands where the value was read.
        benchmark::DoNotOptimize(m.columnOf(fromMs(r.time)));
    }
}
BENCHMARK(BM_TrendCursorDragStep)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    // Set before the application is made, as its constructor chooses the platform. Qt then takes
    // its own options out of argv before the benchmark library reads the rest.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
