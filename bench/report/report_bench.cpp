// Saving a report page as JPEG at 500 %: time, and the peak memory above the
// program's level before the first save (counter peak_mb_above_start).
#include "processmemory.h"

#include "review/report/jpegpage.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTextStream>

using namespace tl::report;

namespace {

void ensureApplication()
{
    static int argc = 1;
    static char name[] = "tl_report_bench";
    static char *argv[] = {name, nullptr};
    if (!QGuiApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QGuiApplication(argc, argv);
    }
}

// An A4 page like a result form: header texts, a framed title, lines and the
// 736 x 450 trend picture.
ReportPage formLikePage()
{
    ReportPage page{QSizeF(210, 297), {}};
    auto add = [&page](const ReportItem &item) { page.items.append(PlacedItem{item, item.rectMm}); };
    for (int row = 0; row < 40; ++row)
        add(ReportItem::label(QRectF(7, 10 + row * 6, 90, 5), QStringLiteral("Label %1: 12:34:56").arg(row)));
    add(ReportItem::frame(QRectF(50, 10, 110, 12)));
    for (int row = 0; row < 10; ++row)
        add(ReportItem::line(QRectF(7, 260 + row * 2, 196, 0)));
    QImage trend(736, 450, QImage::Format_RGB32);
    for (int y = 0; y < trend.height(); ++y)
        for (int x = 0; x < trend.width(); ++x)
            trend.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
    add(ReportItem::picture(QRectF(7, 110, 196, 120), trend));
    return page;
}

void BM_JpegA4At500Percent(benchmark::State &state)
{
    ensureApplication();
    const ReportPage page = formLikePage();
    const QSize size(794 * 5, 1123 * 5); // A4 at 96 dpi, 500 %
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.jpg"));
    tl::bench::resetPeak();
    const long before = tl::bench::peakKb();
    for (auto _ : state) {
        QString error;
        if (!saveJpegPage(page, size, path, kJpegQuality, &error))
            state.SkipWithError(error.toUtf8().constData());
    }
    state.counters["peak_mb_above_start"] = double(tl::bench::peakKb() - before) / 1024.0;
    state.counters["file_kb"] = double(QFile(path).size()) / 1024.0;
}
BENCHMARK(BM_JpegA4At500Percent)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
