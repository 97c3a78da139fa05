#pragma once

// Pieces the live windows draw alike: the heart that shows a beat, and the
// sweeping wave and flow charts.

#include <QPixmap>
#include <QWidget>

namespace tl::charts {
class ChartView;
}

namespace tl::live {

// The beat indicator: a red heart of size x size pixels.
QPixmap heartPixmap(int size);

// The wave's level beside the pulse wave: a vertical bar of 0..127, `width`
// pixels wide, painted flat (a frame, the level from the bottom in the
// highlight colour). A new value is painted with the window's next paint: a
// progress bar repaints at once on every value, and its style's shaded bar
// costs several times more.
class WaveLevelBar final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMaximum = 127;
    WaveLevelBar(QWidget *parent, const char *name, int width);
    int value() const { return m_value; }
    void setValue(int value);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_value = 0;
};

// The heart beside the wave, shown after a beat mark, or nothing in its
// place: showing it lays nothing out anew (a widget shown or hidden makes
// its window's layouts run again, up to the window).
class HeartMark final : public QWidget
{
    Q_OBJECT

public:
    HeartMark(QWidget *parent, const char *name, int size);
    bool shown() const { return m_shown; }
    void setShown(bool shown);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_heart;
    bool m_shown = false;
};

// A sweep chart: x from 0 to `width` samples, y from 0 to `top`, no cursor.
charts::ChartView *sweepChart(QWidget *parent, const char *name, int width, double top);

// A title in the chart's top left corner (a label named `labelName`, its
// text set by the language file's loader).
void titleChart(charts::ChartView *view, const char *labelName);

} // namespace tl::live
