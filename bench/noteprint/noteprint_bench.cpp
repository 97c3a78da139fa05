// Laying the monitor's note out into pages, at the note's longest: 200
// lines filling 11,000 characters, and one paragraph of 11,000 characters
// that wraps by itself.
#include "live/noteprint/noteprint.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>

namespace {

// Times the page layout of one note text, built before the loop as many lines (argument 1) or as
// one paragraph (argument 0), under an application created only if none exists.
void ensureApplication()
{
    // Static because QGuiApplication keeps referring to argc and argv for as long as it lives.
    static int argc = 1;
    static char name[] = "tl_noteprint_bench";
    static char *argv[] = {name, nullptr};
    if (!QGuiApplication::instance()) {
        // Qt chooses its platform when the application is constructed, so this must be set first;
        // offscreen needs no display.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QGuiApplication(argc, argv);
    }
}

QString longNote(bool lines)
{
    QString text;
    int n = 0;
    while (text.size() < 11000) {
        text += QStringLiteral("Bed %1 checked, SpO2 and pulse steady, probe refitted at %2.").arg(n % 7 + 1).arg(n);
        text += lines ? QLatin1Char('\n') : QLatin1Char(' ');
        ++n;
    }
    // The loop stops after a whole sentence, usually past the limit; the cut makes both forms
    // exactly 11,000 characters.
    return text.left(11000);
}

void BM_NotePages(benchmark::State &state)
{
    ensureApplication();
    const tl::live::NoteContent note{QStringLiteral("Monitoring notes"), QStringLiteral("Doctor:"),
                                     longNote(state.range(0) != 0)};
    qsizetype pages = 0;
    for (auto _ : state) {
        const auto laid = tl::live::notePages(note);
        pages = laid.size();
        benchmark::DoNotOptimize(pages);
    }
    state.counters["pages"] = double(pages);
}
BENCHMARK(BM_NotePages)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace
