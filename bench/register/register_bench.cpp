// The patient register's search over 100,000 patients: a text typed into
// the search box that lists 10,000 of them (every tenth name), from the
// text's change until the window is painted (the rows found counted, those
// on screen read, the grid's columns fitted), the register's whole list and
// count, and what the window reads of them.
//
// Side by side on the shared 8-core machine under load (taskset -c 2-7, 12
// runs each), BM_RegisterSearchShown: 180.7 +- 33.4 ms CPU (211.6 +- 38.3
// wall) before the search sorted what it found, used the name index and
// read its rows as values; 99.6 +- 17.2 ms CPU (124.7 +- 17.0 wall) after.
// BM_RegisterListAndCount: 135.0 +- 23.0 ms before, 73.5 +- 15.3 after.
// The grid then came to read its rows in batches as it reaches them (load
// 5.5-9, 12 runs each): BM_RegisterSearchShown 81.6 +- 9.6 ms CPU (84.6 +-
// 10.6 wall) before, 36.8 +- 4.8 ms CPU (41.7 +- 6.7 wall) after.
// The search then gathered the rows of its narrowest trigram by a join and
// sorted the rows found itself (load 21-25, 4 runs of 6 each, alternately):
// BM_RegisterSearchShown 37.3 +- 3.1 ms CPU before, 29.8 +- 6.3 after
// (35.0 and 21.5-23.0 at load 8-12); BM_RegisterListingAndFirstRows 21.2
// ms before, 12.1 after.
#include "core/database/testsupport.h"
#include "core/register/patientregister.h"
#include "core/register/ui/form_patient.h"
#include "tl/datetime.h"
#include "tl/platform/fakedesktop.h"

#include "benchprocess.h"

#include <QApplication>
#include <QLineEdit>
#include <QTableView>
#include <QSqlQuery>
#include <QTest>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define TL_CALLGRIND 1
#else
#define TL_CALLGRIND 0
#endif

using namespace tl;
using namespace tl::core;

namespace {

constexpr int kPatients = 100'000;
// In every tenth name: "Patient 9 Miller", "Patient 19 Miller", ...
const char *const kTenThousand = "9 mill";
// In one name only: what the box holds before each timed search.
const char *const kOne = "patient 54321 mil";

struct Register {
    core::testing::DmFixture f;
    platform::FakeFileDialogs dialogs;
    std::unique_ptr<TForm_Patient> form;
    QLineEdit *text = nullptr;

    Register()
    {
        if (f.dm->DataModuleCreate() != TDM::Result::Ready)
            throw std::runtime_error("cannot create the database");
        db::Database &db = f.dm->absDB_main;
        db::Transaction tx(db);
        QSqlQuery p(db.connection());
        p.prepare(QStringLiteral("INSERT INTO Patient_Table (Indexno, CaseID, Name, SexIdx, SexName, Birthday, "
                                 "Height, Weight, Telephone, Address, Diag) VALUES (?,?,?,?,?,?,?,?,?,?,?)"));
        for (int i = 1; i <= kPatients; ++i) {
            p.bindValue(0, i);
            p.bindValue(1, QStringLiteral("ID%1").arg(i, 6, 10, QLatin1Char('0')));
            p.bindValue(2, QStringLiteral("Patient %1 Miller").arg(i));
            p.bindValue(3, 1 + i % 2);
            p.bindValue(4, i % 2 ? QStringLiteral("Female") : QStringLiteral("Male"));
            p.bindValue(5, fromQDateTime(QDateTime(QDate(1940, 1, 1).addDays(i % 25'000), QTime(0, 0))));
            p.bindValue(6, 150 + i % 50);
            p.bindValue(7, 50 + i % 60);
            p.bindValue(8, QStringLiteral("+41 44 %1").arg(i, 7, 10, QLatin1Char('0')));
            p.bindValue(9, QStringLiteral("Street %1, Town").arg(i % 300));
            p.bindValue(10, i % 3 ? QString() : QStringLiteral("Sleep apnoea"));
            if (!p.exec())
                throw std::runtime_error("cannot add a patient");
        }
        tx.commit();
    }

    void open()
    {
        form = std::make_unique<TForm_Patient>(f.g, *f.dm, f.messages, dialogs);
        form->resize(1100, 700);
        form->show();
        if (!QTest::qWaitForWindowExposed(form.get()))
            throw std::runtime_error("the register was not shown");
        text = form->findChild<QLineEdit *>(QStringLiteral("Edit_value"));
    }
};

long minorFaults()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt;
}

// Counts the paints of the list: the user meets one after a search.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// What the benchmarks time: the text typed at once, then what the window
// posted. Under callgrind (valgrind --tool=callgrind --instr-atstart=no)
// only this is counted, and the rest runs uninstrumented.
__attribute__((noinline)) void typeAndShow(QLineEdit *text, const char *typed)
{
#if TL_CALLGRIND
    CALLGRIND_START_INSTRUMENTATION;
#endif
    text->setText(QString::fromLatin1(typed));
    QApplication::processEvents();
#if TL_CALLGRIND
    CALLGRIND_STOP_INSTRUMENTATION;
#endif
}

Register &reg()
{
    static Register r;
    return r;
}

// The window goes while the application still exists (a window held in the
// static above until the program's end crashed it at its exit).
TForm_Patient &openedOnce()
{
    Register &r = reg();
    if (!r.form) {
        r.open();
        qAddPostRoutine([] { reg().form.reset(); });
    }
    return *r.form;
}

// The first search after the window opens, as the user meets it: a new
// window each time (opened and shown untimed, listing every patient), the
// text typed at once into its empty search box, then what the search posted,
// the list's one paint among it. The process's first window meets colder
// caches than the later ones: its figures apart.
void BM_RegisterFirstSearch(benchmark::State &state)
{
    Register &r = reg();
    // Not the window of the other benchmarks: this one must be the first.
    std::unique_ptr<TForm_Patient> kept = std::move(r.form);
    int rows = 0;
    int unpainted = 0;
    long faults = 0;
    double firstCpu = -1;
    long firstFaults = 0;
    for (auto _ : state) {
        state.PauseTiming();
        r.open();
        QApplication::processEvents();
        PaintCounter counter;
        r.form->DBGrid_pati->viewport()->installEventFilter(&counter);
        const long before = minorFaults();
        const double cpu0 = bench::cpuSeconds();
        state.ResumeTiming();
        typeAndShow(r.text, kTenThousand);
        state.PauseTiming();
        if (firstCpu < 0) {
            firstCpu = bench::cpuSeconds() - cpu0;
            firstFaults = minorFaults() - before;
        }
        faults += minorFaults() - before;
        if (counter.paints != 1)
            ++unpainted;
        rows = int(r.form->patientList()->length());
        r.form->DBGrid_pati->viewport()->removeEventFilter(&counter);
        r.form.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    r.form = std::move(kept);
    if (unpainted > 0)
        state.SkipWithError("a first search did not paint the list exactly once");
    state.counters["rows"] = rows;
    state.counters["fresh_pages"] = double(faults) / double(state.iterations());
    state.counters["first_window_cpu_ms"] = firstCpu * 1e3;
    state.counters["first_window_fresh_pages"] = double(firstFaults);
    if (rows != 10'000)
        state.SkipWithError("the search did not list 10,000 patients");
}
BENCHMARK(BM_RegisterFirstSearch)->Unit(benchmark::kMillisecond)->Iterations(12);

// The text as typed at once (a paste, or the last key of the typing): the
// box's change runs the search; then what it posted, the list's one paint
// among it. (A repaint forced after that would paint the list a second
// time, which the user never meets.)
void BM_RegisterSearchShown(benchmark::State &state)
{
    Register &r = reg();
    openedOnce();
    int rows = 0;
    long faults = 0;
    PaintCounter counter;
    r.form->DBGrid_pati->viewport()->installEventFilter(&counter);
    int unpainted = 0;
    for (auto _ : state) {
        state.PauseTiming();
        r.text->setText(QString::fromLatin1(kOne));
        QApplication::processEvents();
        counter.paints = 0;
        const long before = minorFaults();
        state.ResumeTiming();
        typeAndShow(r.text, kTenThousand);
        state.PauseTiming();
        faults += minorFaults() - before;
        if (counter.paints != 1)
            ++unpainted;
        state.ResumeTiming();
        rows = int(r.form->patientList()->length());
    }
    r.form->DBGrid_pati->viewport()->removeEventFilter(&counter);
    if (unpainted > 0)
        state.SkipWithError("a search did not paint the list exactly once");
    state.counters["rows"] = rows;
    // The shown columns' widths as fitted, in pixels: fitted to the rows on
    // screen, they stay those of the values listed.
    int widths = 0;
    for (int c = 0; c < PatientListModel::kColumnCount; ++c)
        if (!r.form->DBGrid_pati->isColumnHidden(c))
            widths += r.form->DBGrid_pati->columnWidth(c);
    state.counters["columns_px"] = widths;
    // Pages the search touched for the first time: each costs a fault.
    state.counters["fresh_pages"] = double(faults) / double(state.iterations());
    if (rows != 10'000)
        state.SkipWithError("the search did not list 10,000 patients");
}
BENCHMARK(BM_RegisterSearchShown)->Unit(benchmark::kMillisecond);

// The register's list and count of the same search, without the window.
void BM_RegisterListAndCount(benchmark::State &state)
{
    Register &r = reg();
    PatientRegister patients(*r.f.dm);
    const QString text = QString::fromLatin1(kTenThousand);
    int rows = 0;
    for (auto _ : state) {
        rows = int(patients.rows(PatientRegister::SearchField::Name, text).size());
        benchmark::DoNotOptimize(patients.count(PatientRegister::SearchField::Name, text));
    }
    state.counters["rows"] = rows;
}
BENCHMARK(BM_RegisterListAndCount)->Unit(benchmark::kMillisecond);

// What the window reads of the same search: the rows' ids (their number is
// the count) and the first batch of rows.
void BM_RegisterListingAndFirstRows(benchmark::State &state)
{
    Register &r = reg();
    PatientRegister patients(*r.f.dm);
    const QString text = QString::fromLatin1(kTenThousand);
    qsizetype rows = 0;
    for (auto _ : state) {
        const db::PatientListRepository::Listing listing = patients.listing(PatientRegister::SearchField::Name, text);
        rows = listing.rowids.size();
        benchmark::DoNotOptimize(patients.rowsOf(listing.rowids.mid(0, PatientListModel::kBatch)));
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_RegisterListingAndFirstRows)->Unit(benchmark::kMillisecond);

} // namespace
