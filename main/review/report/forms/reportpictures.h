#pragma once

// The chart pictures the SpO2 report forms carry, drawn by the chart
// renderer into images of the review panels' sizes.

#include "review/analysis/rangeanalysis.h"

#include <QImage>
#include <QPointF>
#include <QSize>
#include <QString>

#include <vector>

namespace tl::charts {
class Chart;
}

namespace tl::report {

// One chart of the trend stack: a fixed height in pixels, or 0 to share the
// height the fixed ones leave with the other 0 rows.
struct TrendPictureRow {
    charts::Chart *chart = nullptr;
    int fixedHeight = 0;
};

// The trend charts stacked top to bottom as the page shows them, each drawn
// over the visible range without its cursor, on white. size is the summary
// report's picture (736 x 450).
QImage renderTrendPicture(const std::vector<TrendPictureRow> &rows, const QSize &size);

// The title and axis titles of a report chart.
struct ReportChartTexts {
    QString title, leftTitle, bottomTitle;
};

// The time chart of the brief analysis: the share of time below each SpO2
// level (points x = level, y = share in per cent) as a red line with markers;
// the SpO2 axis runs from axisStart (60, or 30 when the lowest SpO2 is below
// 60) to 100.
QImage renderTimeChartPicture(const std::vector<QPointF> &timePoints, int axisStart, const ReportChartTexts &texts,
                              const QSize &size);

// The event chart of the brief analysis: one red bar per bin of the events'
// lowest SpO2, the count axis up to the largest bin + 10 and the SpO2 axis
// from the figures' start to 100.
QImage renderEventChartPicture(const analysis::ListChartFigures &figures, const ReportChartTexts &texts,
                               const QSize &size);

} // namespace tl::report
