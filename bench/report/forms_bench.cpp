// Laying out and painting each of the eight report forms onto an A4 image
// at 96 dpi, the desaturation and hypopnea/apnea lists with 500 rows each;
// all eight to one PDF; and the summary's trend picture of an 8-hour night.
#include "charts/model/sampleseries.h"
#include "charts/render/chart.h"
#include "review/report/forms/reportforms.h"
#include "review/report/forms/reportpictures.h"
#include "review/report/forms/resultforms.h"
#include "review/report/forms/sleepreports.h"
#include "review/report/forms/spotreports.h"
#include "tl/datetime.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <cmath>
#include <functional>

using namespace tl::report;

namespace {

// Creates the one QGuiApplication of the process on the first call; later calls find the instance
// and do nothing. It is never deleted, so it lasts until the program ends.
void ensureApplication()
{
    // QGuiApplication keeps a reference to argc and uses argv for as long as it lives, so these
    // are static; locals would dangle once the function returns.
    static int argc = 1;
    static char name[] = "tl_reportforms_bench";
    static char *argv[] = {name, nullptr};
    if (!QGuiApplication::instance()) {
        // Must come before the constructor, which picks the platform plugin; offscreen lets the
        // bench run without a display.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QGuiApplication(argc, argv);
    }
}

// If the file can't be opened, fromText() gets a null string and the benchmarks still run, so a
// wrong TL_SHIPPED_LAN_DIR doesn't stop the program.
tl::core::LanguageFile english()
{
    QFile f(QStringLiteral(TL_SHIPPED_LAN_DIR "/English.ini"));
    return tl::core::LanguageFile::fromText(f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString());
}

// Gives neighbouring pixels different colours, so that painting the picture isn't the cheap case
// of one flat area. Pixel (300, 10) becomes red 300 % 256 = 44, green 10, blue 310 % 256 = 54.
QImage pattern(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
    return image;
}

// 500 events a night: every field of both event lists.
class NightEvents : public RowSource
{
public:
    int rowCount() const override { return 500; }
    QVariant value(int row, const QString &field) const override
    {
        // Events start 50 seconds apart from 22:00, so the last, row 499, starts 24,950 seconds
        // later, at 04:55:50 the next morning. Each lasts 25 seconds, so no two overlap.
        const double start = tl::encodeDateTime(2024, 3, 7, 22, 0, 0) + row * 50 * tl::kOneSecond;
        if (field == QLatin1String("Start") || field == QLatin1String("StartTi"))
            return tl::toQDateTime(start);
        if (field == QLatin1String("Finish"))
            return tl::toQDateTime(start + 25 * tl::kOneSecond);
        // The duration travels as a date-time 25 seconds after the zero of the time scale, not as
        // a number of seconds.
        if (field == QLatin1String("Duration"))
            return tl::toQDateTime(25 * tl::kOneSecond);
        // Rows 0, 3, 6 and so on are APN, which makes 167 of the 500; the other 333 are HYP.
        if (field == QLatin1String("EType"))
            return row % 3 ? QStringLiteral("HYP") : QStringLiteral("APN");
        // Any other field name gets a number from 1 to 100, row 250 giving 51, so a misspelt field
        // shows up as a number and not as an error.
        return row % 100 + 1;
    }
};

LabelValues values()
{
    LabelValues v;
    v[QStringLiteral("QRLab_TName")] = QStringLiteral("Anna Muster");
    v[QStringLiteral("QRLab_TRcdDate")] = QStringLiteral("2024-03-07 22:05:09");
    v[QStringLiteral("QRLab_ODIVal")] = QStringLiteral("ODI = 12 / 7.50000 = 1.60");
    // Fills the 61 labels time100 down to time40.
    for (int level = 100; level >= 40; --level)
        v[QStringLiteral("time%1").arg(level)] = QStringLiteral("1.5");
    return v;
}

// Holds all that the builders read, made once so that the timed loops don't pay for it. The
// functions from all() capture this, and two of them pass on the address of events, so the object
// must stay in place and outlive them and their reports.
struct Forms {
    tl::core::LanguageFile file = english();
    HospitalHeader hospital{QStringLiteral("City Hospital"), QStringLiteral("Main street 1"), QStringLiteral("555-1"),
                            QStringLiteral("555-2")};
    LabelValues v = values();
    NightEvents events;
    QImage trend = pattern(ComReportTrendPixels);
    QImage small = pattern(ListChartPicturePixels);
    QImage sleep = pattern(SleepTrendPixels);
    QImage spot = pattern(SpotChartPixels);

    // Returns each form's name with a function that builds it. Nothing is built here: the texts
    // are loaded and the report is made at each call of the function, which puts that work inside
    // the timed loops. BM_FormToA4Image picks forms by their position in this list.
    std::vector<std::pair<const char *, std::function<ReportDefinition()>>> all() const
    {
        return {
            {"comReport", [this] { return buildComReport(LoadComReportTexts(&file), hospital, v, trend); }},
            {"ListChart",
             [this] { return buildListChartReport(LoadListChartTexts(&file), hospital, v, small, small); }},
            {"TimeList", [this] { return buildTimeListReport(LoadTimeListTexts(&file), hospital, v); }},
            {"desReport", [this] { return buildDesReport(LoadDesReportTexts(&file), hospital, v, &events); }},
            {"Report",
             [this] {
                 return buildSleepReport(LoadSleepReportTexts(&file, {}, {30, 50, 20}, 100), hospital, v, sleep);
             }},
            {"apnReport", [this] { return buildApnReport(LoadApnReportTexts(&file), hospital, v, &events); }},
            {"PrtNibp", [this] { return buildSpotReport(LoadSpotReportTexts(&file), hospital, v, spot); }},
            {"PrtTemp", [this] { return buildTempReport(LoadTempReportTexts(&file), hospital, v, spot); }},
        };
    }
};

const Forms &forms()
{
    ensureApplication();
    static const Forms f;
    return f;
}

// One form: its texts loaded, laid out and every page painted at 96 dpi.
void BM_FormToA4Image(benchmark::State &state)
{
    // Kept in a local because name and build below are references into it.
    const auto all = forms().all();
    const auto &[name, build] = all[size_t(state.range(0))];
    state.SetLabel(name);
    int pageCount = 0;
    for (auto _ : state) {
        const ReportDefinition def = build();
        const ReportPages pages = layoutReport(def);
        // Takes the count of the latest round; the form and its data don't change between rounds.
        pageCount = int(pages.size());
        for (const ReportPage &page : pages) {
            // Millimetres to pixels at 96 dpi: A4's 210 x 297 mm gives 793.7 x 1122.5, rounded to
            // 794 x 1123.
            QImage image(QSize(qRound(page.sizeMm.width() / 25.4 * 96), qRound(page.sizeMm.height() / 25.4 * 96)),
                         QImage::Format_RGB32);
            QPainter painter(&image);
            renderPage(painter, page, QRectF(image.rect()));
        }
    }
    state.counters["pages"] = pageCount;
}
// The range holds the positions in Forms::all(), 0 to 7, and has to grow with that list.
BENCHMARK(BM_FormToA4Image)->DenseRange(0, 7)->Unit(benchmark::kMillisecond);

// All eight forms one after the other into one PDF.
void BM_AllEightFormsToPdf(benchmark::State &state)
{
    const Forms &f = forms();
    QTemporaryDir dir;
    int pageCount = 0;
    for (auto _ : state) {
        // Each round writes the same file anew. The painter is declared after the writer and so is
        // destroyed first, which finishes the document inside the timed round.
        QPdfWriter pdf(dir.filePath(QStringLiteral("all.pdf")));
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        pdf.setResolution(300);
        QPainter painter(&pdf);
        // Back to zero for each new document, or its first page would be preceded by an empty one.
        pageCount = 0;
        for (const auto &[name, build] : f.all()) {
            const ReportDefinition def = build();
            // Set ahead of the form's newPage(), which starts the page with the layout then in
            // force.
            pdf.setPageOrientation(def.page.orientation == PageSetup::Orientation::Landscape ? QPageLayout::Landscape
                                                                                             : QPageLayout::Portrait);
            for (const ReportPage &page : layoutReport(def)) {
                // The painter has already begun the first page, so newPage() is called from the
                // second page on, counted across all forms.
                if (pageCount++ > 0)
                    pdf.newPage();
                // Width and height are asked for at each page because they swap with the
                // orientation; portrait A4 at 300 dpi is about 2480 x 3508.
                renderPage(painter, page, QRectF(0, 0, pdf.width(), pdf.height()));
            }
        }
    }
    state.counters["pages"] = pageCount;
}
BENCHMARK(BM_AllEightFormsToPdf)->Unit(benchmark::kMillisecond);

// The summary's 736 x 450 trend picture of an 8-hour night at one point per
// second: SpO2, two mark rows and the pulse rate.
void BM_TrendPictureOfANight(benchmark::State &state)
{
    ensureApplication();
    // The charts hold pointers to these series, so the series are declared first and destroyed
    // last.
    tl::charts::SampleSeries spo2, pr, marks;
    const tl::MsTime start = tl::toMs(tl::encodeDateTime(2024, 3, 7, 22, 0, 0));
    const int points = 8 * 3600;
    for (int i = 0; i < points; ++i) {
        // The waves keep SpO2 between 90 and 98 and the pulse between 60 and 80, with periods of
        // about 31 and 52 minutes.
        spo2.addPoint(tl::MsTime(start + i * 1000LL), 94 + 4 * std::sin(i / 300.0));
        pr.addPoint(tl::MsTime(start + i * 1000LL), 70 + 10 * std::sin(i / 500.0));
    }
    // Marks 700 seconds apart; the last lies at 39 * 700 = 27,300 seconds, inside the night's
    // 28,800. Both mark rows below draw this one series.
    for (int i = 0; i < 40; ++i)
        marks.addPoint(tl::MsTime(start + i * 700'000LL), 2.5);
    tl::charts::Chart c1, c2, c3, c4;
    c1.addSeries(&spo2, {tl::charts::SeriesKind::Line, 0xFF0000, 3});
    c2.addSeries(&marks, {tl::charts::SeriesKind::EventMarks, 0x0000FF});
    c3.addSeries(&marks, {tl::charts::SeriesKind::EventMarks, 0x0000FF});
    c4.addSeries(&pr, {tl::charts::SeriesKind::Line, 0x008000, 3});
    // One common time range lines the four charts up under each other.
    for (tl::charts::Chart *c : {&c1, &c2, &c3, &c4})
        c->setBottomRange(tl::fromMs(start), tl::fromMs(start + points * 1000LL));
    for (auto _ : state)
        benchmark::DoNotOptimize(renderTrendPicture({{&c1, 0}, {&c2, 17}, {&c3, 17}, {&c4, 0}}, ComReportTrendPixels));
}
BENCHMARK(BM_TrendPictureOfANight)->Unit(benchmark::kMillisecond);

} // namespace
