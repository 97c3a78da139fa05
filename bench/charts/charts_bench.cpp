// Chart drawing: the redraw of one chart 1,000 pixels wide after a range
// change, the pyramid build of a 24-hour series at 25 Hz, and a cursor move
// over eight stacked charts.
#include "charts/model/sampleseries.h"
#include "charts/render/chart.h"
#include "charts/render/minmaxpyramid.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <memory>
#include <random>

using namespace tl;
using namespace tl::charts;

namespace {

// Target 1054 px wide: a plot of exactly 1,000 columns.
const QSize kSize(1054, 200);

void fill(SampleSeries &s, int points, MsTime stepMs)
{
    std::mt19937 rng(5);
    s.clear();
    s.reserve(points);
    for (int i = 0; i < points; ++i) {
        const MsTime t = MsTime(i) * stepMs;
        if (i % 50'000 == 49'999)
            s.addNull(t);
        else
            // The same shape in time whatever the rate: a slow wave and noise.
            s.addPoint(t, 90.0 + 8 * std::sin(double(t) / 3'000'000.0) + double(rng() % 20) / 10.0);
    }
}

// Points, and the milliseconds between them: 28,800 (8 h at 1 s), 172,800
// (48 h at 1 s), 2,160,000 (24 h at 25 Hz).
MsTime stepFor(int points) { return points == 2'160'000 ? 40 : 1000; }

void BM_RedrawAfterRangeChange(benchmark::State &state)
{
    const int points = int(state.range(0));
    SampleSeries s;
    fill(s, points, stepFor(points));
    Chart chart;
    chart.addSeries(&s, SeriesStyle{SeriesKind::Line, 0x0000FF});
    chart.leftAxis().setRange(80, 100);
    const double span = double(s.ms(points - 1)) / 86'400'000.0;
    QImage background(kSize, QImage::Format_RGB32);
    background.fill(Qt::white);
    QImage layer(kSize, QImage::Format_RGB32);
    int k = 0;
    for (auto _ : state) {
        // Whole series in view, shifted a little each time: every point is
        // in range, the worst case.
        const double shift = span * 0.001 * (k++ % 10);
        chart.setBottomRange(shift, span + shift);
        layer = background.copy();
        QPainter p(&layer);
        chart.paintSeries(p, QRect(QPoint(0, 0), kSize));
        p.end();
        benchmark::DoNotOptimize(layer.constBits());
    }
    state.counters["points"] = points;
}
BENCHMARK(BM_RedrawAfterRangeChange)->Arg(28'800)->Arg(172'800)->Arg(2'160'000)->Unit(benchmark::kMillisecond);

// The same with a one-hour window in the middle (the polyline or a few
// points per column).
void BM_RedrawOneHourWindow(benchmark::State &state)
{
    const int points = int(state.range(0));
    SampleSeries s;
    fill(s, points, stepFor(points));
    Chart chart;
    chart.addSeries(&s, SeriesStyle{SeriesKind::Line, 0x0000FF});
    chart.leftAxis().setRange(80, 100);
    const double mid = double(s.ms(points / 2)) / 86'400'000.0;
    QImage layer(kSize, QImage::Format_RGB32);
    int k = 0;
    for (auto _ : state) {
        const double from = mid + (k++ % 10) / 86'400.0;
        chart.setBottomRange(from, from + 1.0 / 24);
        layer.fill(Qt::white);
        QPainter p(&layer);
        chart.paintSeries(p, QRect(QPoint(0, 0), kSize));
    }
}
BENCHMARK(BM_RedrawOneHourWindow)->Arg(28'800)->Arg(172'800)->Arg(2'160'000)->Unit(benchmark::kMillisecond);

void BM_PyramidBuild(benchmark::State &state)
{
    SampleSeries s;
    fill(s, 2'160'000, 40);
    MinMaxPyramid pyramid;
    for (auto _ : state) {
        pyramid.build(s);
        benchmark::ClobberMemory();
    }
    size_t blocks = 0;
    for (int k = 0, n = 2'160'000 / MinMaxPyramid::kLeaf; k < pyramid.levels(); ++k, n /= 2)
        blocks += size_t(n);
    // Two doubles and a flag byte per block, padded to 24 bytes.
    state.counters["pyramid_bytes_per_point"] = double(blocks * 24) / 2'160'000.0;
    state.counters["series_bytes_per_point"] = double(sizeof(MsTime) + sizeof(double) + 1);
}
BENCHMARK(BM_PyramidBuild)->Unit(benchmark::kMillisecond);

// A cursor move on eight stacked charts: each chart repaints the strip of
// the old and the new cursor column from its cached layers and paints the
// cursor, as the widget's paint does.
void BM_CursorMoveEightCharts(benchmark::State &state)
{
    constexpr int kCharts = 8;
    const QSize size(1054, 110);
    std::vector<std::unique_ptr<Chart>> charts;
    std::vector<QImage> layers;
    SampleSeries s;
    fill(s, 28'800, 1000);
    for (int c = 0; c < kCharts; ++c) {
        auto chart = std::make_unique<Chart>();
        chart->addSeries(&s, SeriesStyle{SeriesKind::Line, 0x0000FF});
        chart->leftAxis().setRange(80, 100);
        chart->setBottomRange(0, 8.0 / 24);
        QImage layer(size, QImage::Format_RGB32);
        layer.fill(Qt::white);
        QPainter p(&layer);
        chart->paintSeries(p, layer.rect());
        p.end();
        layers.push_back(layer);
        charts.push_back(std::move(chart));
    }
    QImage screen(size.width(), size.height() * kCharts, QImage::Format_RGB32);
    int x = 100;
    for (auto _ : state) {
        const int old = x;
        x = 100 + (x + 7) % 800;
        QPainter p(&screen);
        for (int c = 0; c < kCharts; ++c) {
            p.save();
            p.translate(0, c * size.height());
            for (int col : {old, x}) {
                const QRect strip(col, 0, 1, size.height());
                p.setClipRect(strip);
                p.drawImage(strip, layers[size_t(c)], strip);
            }
            p.setClipping(false);
            charts[size_t(c)]->setCursorX(x);
            charts[size_t(c)]->paintCursor(p, QRect(QPoint(0, 0), size));
            p.restore();
        }
    }
}
BENCHMARK(BM_CursorMoveEightCharts)->Unit(benchmark::kMicrosecond);

} // namespace
