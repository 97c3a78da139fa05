#pragma once

#include "charts/render/chart.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QWidget>

#include <vector>

namespace tl::charts {

// The chart widget: paints its chart in layers (axes and grid cached by size
// and axes, series redrawn when ranges or data change, cursor on every
// paint) and hands mouse presses, moves and releases to the page with the
// pixel clamped to the plot area. A view given a focus policy takes the
// cursor keys: Left/Right one column, Home/End the plot's ends, PgUp/PgDn a
// step of the view (the page scrolls); with the focus it shows a frame.
class ChartView : public QWidget
{
    Q_OBJECT
public:
    explicit ChartView(QWidget *parent = nullptr);

    Chart &chart() { return m_chart; }
    const Chart &chart() const { return m_chart; }

    // After a range, axis, style or data change: repaint the series layer.
    void refresh();
    // After points were only added at the end of series (and
    // chart().dataAppended() called for each): repaints the strip of
    // columns the new points reach, joined to the point before them, and
    // keeps the rest of the layer. Anything else that changed (a cleared
    // sweep, a range, an axis) makes it a whole repaint.
    void appended();
    void setBottomRange(double minimum, double maximum);

    // Moves the cursor; only the old and the new column are repainted.
    void setCursorX(int x);
    int cursorX() const { return m_chart.cursorX(); }
    void setCursorVisible(bool visible);

    PlotMapper mapper() const { return m_chart.mapper(rect()); }
    int plotLeft() const { return mapper().left(); }
    int plotRight() const { return mapper().right(); }
    int clampX(int x) const { return mapper().clampX(x); }
    double valueAt(int x) const { return mapper().valueAt(x); }
    // The "leftmost column with time >= T" rule with its edge cases.
    int columnOf(double value) const { return mapper().columnOf(value); }

    // How often each cached layer was rebuilt (for tests and benchmarks).
    int backgroundRenders() const { return m_backgroundRenders; }
    int seriesRenders() const { return m_seriesRenders; }
    int stripRenders() const { return m_stripRenders; }

    QSize sizeHint() const override { return {600, 160}; }

signals:
    void chartMousePressed(Qt::MouseButton button, int x);
    void chartMouseMoved(Qt::MouseButtons buttons, int x);
    void chartMouseReleased(Qt::MouseButton button, int x);
    // A key asks for the cursor at column x (clamped to the plot area).
    void chartKeyCursor(int x);
    // PgUp (-1) or PgDn (+1).
    void chartKeyPage(int direction);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void updateLayers();

    Chart m_chart;
    QImage m_background;
    QImage m_layers;
    size_t m_backgroundKey = 0;
    size_t m_seriesKey = 0;
    size_t m_layoutKey = 0;
    std::vector<int> m_counts; // points of each series in the layer
    int m_stripRenders = 0;
    int m_backgroundRenders = 0;
    int m_seriesRenders = 0;
};

// Stacked charts that share one bottom range and one cursor column.
class ChartGroup : public QObject
{
    Q_OBJECT
public:
    explicit ChartGroup(QObject *parent = nullptr) : QObject(parent) { }

    void addChart(ChartView *view);
    const QList<ChartView *> &charts() const { return m_charts; }

    void setBottomRange(double minimum, double maximum);
    void setCursorX(int x);
    int cursorX() const { return m_cursorX; }
    void setCursorVisible(bool visible);

private:
    QList<ChartView *> m_charts;
    int m_cursorX = 0;
};

} // namespace tl::charts
