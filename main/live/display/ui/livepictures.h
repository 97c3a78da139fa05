#pragma once

// Pieces the live windows draw alike: the heart that shows a beat, and the
// sweeping wave and flow charts.

#include <QPixmap>

class QWidget;

namespace tl::charts {
class ChartView;
}

namespace tl::live {

// The beat indicator: a red heart of size x size pixels.
QPixmap heartPixmap(int size);

// A sweep chart: x from 0 to `width` samples, y from 0 to `top`, no cursor.
charts::ChartView *sweepChart(QWidget *parent, const char *name, int width, double top);

// A title in the chart's top left corner (a label named `labelName`, its
// text set by the language file's loader).
void titleChart(charts::ChartView *view, const char *labelName);

} // namespace tl::live
