#pragma once

// Pieces the live windows draw alike: the heart that shows a beat, and the
// sweeping wave and flow charts.

#include <QPixmap>

class QProgressBar;
class QWidget;

namespace tl::charts {
class ChartView;
}

namespace tl::live {

// The beat indicator: a red heart of size x size pixels.
QPixmap heartPixmap(int size);

// The wave's level beside the pulse wave: a vertical bar of 0..127, `width`
// pixels wide, without text. It is painted flat (a frame, the level from the
// bottom in the highlight colour): the style's rounded, shaded bar costs
// several times more, and a progress bar repaints at once on every new
// value.
QProgressBar *waveLevelBar(QWidget *parent, const char *name, int width);

// A sweep chart: x from 0 to `width` samples, y from 0 to `top`, no cursor.
charts::ChartView *sweepChart(QWidget *parent, const char *name, int width, double top);

// A title in the chart's top left corner (a label named `labelName`, its
// text set by the language file's loader).
void titleChart(charts::ChartView *view, const char *labelName);

} // namespace tl::live
