/*
 * Keeps a chart as two cached images, so that cursor moves and appended points repaint only a few
 * columns. A paint first compares the chart's keys with those stored at the last rendering,
 * redraws what is stale, copies the result to the screen and draws the cursor on top. Appending
 * patches the series image in place and then stores the new key and point counts, so the next
 * paint finds it current. Input handlers only emit signals with clamped columns; moving the cursor
 * is left to whoever receives them.
 */
#include "charts/ui/chartview.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <cstring>

#include "charts/model/sampleseries.h"

namespace tl::charts {

ChartView::ChartView(QWidget *parent) : QWidget(parent)
{
    // Qt then does not clear the widget before a paint, so paintEvent must cover its whole area,
    // which the copied layer does.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);
}

void ChartView::refresh() { update(); }

void ChartView::setBottomRange(double minimum, double maximum)
{
    m_chart.setBottomRange(minimum, maximum);
    update();
}

void ChartView::setCursorX(int x)
{
    const PlotMapper m = mapper();
    // Must be read before the chart takes the new column, or the old line would stay on screen.
    // Both are clamped, so a move between two columns beyond the same edge repaints nothing.
    const int oldX = m.clampX(m_chart.cursorX());
    m_chart.setCursorX(x);
    const int newX = m.clampX(x);
    if (!m_chart.cursorVisible() || oldX == newX)
        return;
    update(QRect(oldX, 0, 1, height()));
    update(QRect(newX, 0, 1, height()));
}

void ChartView::setCursorVisible(bool visible)
{
    if (m_chart.cursorVisible() == visible)
        return;
    m_chart.setCursorVisible(visible);
    const int x = clampX(m_chart.cursorX());
    update(QRect(x, 0, 1, height()));
}

void ChartView::updateLayers()
{
    const QSize s = size();
    const size_t bgKey = m_chart.backgroundKey(s);
    // Both images keep their buffers while the size stays: a new one is
    // memory the system must hand out afresh (page by page, a cost that
    // shows on the first Draw of a long trend).
    if (m_background.size() != s || bgKey != m_backgroundKey) {
        if (m_background.size() != s)
            m_background = QImage(s, QImage::Format_RGB32);
        QPainter p(&m_background);
        m_chart.paintBackground(p, QRect(QPoint(0, 0), s));
        m_backgroundKey = bgKey;
        // The series image contains a copy of the background, so a new background makes it stale
        // too.
        m_seriesKey = 0;
        ++m_backgroundRenders;
    }
    const size_t seriesKey = m_chart.seriesKey(s);
    if (m_layers.size() != s || seriesKey != m_seriesKey) {
        if (m_layers.size() != s || m_layers.format() != m_background.format())
            m_layers = QImage(s, m_background.format());
        // A raw copy works only while both images have the same size and format, which the check
        // above ensures.
        std::memcpy(m_layers.bits(), m_background.constBits(), size_t(m_background.sizeInBytes()));
        QPainter p(&m_layers);
        m_chart.paintSeries(p, QRect(QPoint(0, 0), s));
        m_seriesKey = seriesKey;
        // The layout key and the counts describe what this image shows. appended() compares
        // against them to decide whether a strip will do.
        m_layoutKey = m_chart.layoutKey(s);
        m_counts.clear();
        for (int i = 0; i < m_chart.seriesCount(); ++i)
            m_counts.push_back(m_chart.seriesData(i)->count());
        ++m_seriesRenders;
    }
}

void ChartView::appended()
{
    const QSize s = size();
    // A strip can only extend an image that is still valid. Before the first paint the layer has
    // no size, so this leads to a whole repaint as well.
    if (s.isEmpty() || m_layers.size() != s || m_chart.backgroundKey(s) != m_backgroundKey
        || m_chart.layoutKey(s) != m_layoutKey || int(m_counts.size()) != m_chart.seriesCount()) {
        update();
        return;
    }
    const QRect target(QPoint(0, 0), s);
    int x0 = INT_MAX, x1 = INT_MIN;
    for (int i = 0; i < m_chart.seriesCount(); ++i) {
        const int was = m_counts[size_t(i)];
        const int now = m_chart.seriesData(i)->count();
        if (now < was) {
            update(); // cleared or cut: the whole layer
            return;
        }
        if (now == was)
            continue;
        // Starts at the last point already drawn, since the line from it to the first new point is
        // missing. Going from 300 to 305 points covers the columns of points 299 to 304. A series
        // that was empty starts at point 0.
        x0 = std::min(x0, m_chart.pointColumn(target, i, std::max(was - 1, 0)));
        x1 = std::max(x1, m_chart.pointColumn(target, i, now - 1));
    }
    if (x0 > x1)
        return;
    // Pens and point markers reach a few pixels beyond their point.
    constexpr int kReach = 8;
    const PlotMapper m = mapper();
    x0 = std::max(x0 - kReach, m.left());
    x1 = std::min(x1 + kReach, m.right());
    // New points lie outside the plot. The counts stay as they were, so the next call still starts
    // from the last point drawn.
    if (x0 > x1)
        return;
    const QRect strip(x0, 0, x1 - x0 + 1, s.height());
    {
        QPainter p(&m_layers);
        // The background goes down first to wipe the strip; painting over the old series would
        // blend smoothed edges twice.
        p.drawImage(strip, m_background, strip);
        m_chart.paintSeriesStrip(p, target, x0, x1);
    }
    // Without the new key the next paint would take the layer for stale and redraw all of it.
    m_seriesKey = m_chart.seriesKey(s);
    for (int i = 0; i < m_chart.seriesCount(); ++i)
        m_counts[size_t(i)] = m_chart.seriesData(i)->count();
    ++m_stripRenders;
    update(strip);
}

void ChartView::paintEvent(QPaintEvent *event)
{
    if (size().isEmpty())
        return;
    updateLayers();
    QPainter p(this);
    p.drawImage(event->rect(), m_layers, event->rect());
    m_chart.paintCursor(p, rect());
    if (hasFocus()) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 2, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        // Drawn one pixel inside because a pen two wide straddles its line and would be cut off at
        // the widget's edge.
        p.drawRect(rect().adjusted(1, 1, -1, -1));
    }
}

void ChartView::keyPressEvent(QKeyEvent *event)
{
    // Ctrl with a key belongs to the window (Ctrl+PgDn switches pages).
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
        // The base class ignores the key, which lets it travel on to the parent.
        QWidget::keyPressEvent(event);
        return;
    }
    const int x = clampX(m_chart.cursorX());
    switch (event->key()) {
    case Qt::Key_Left:
        // At the left edge this asks for the same column again rather than staying silent.
        emit chartKeyCursor(clampX(x - 1));
        break;
    case Qt::Key_Right:
        emit chartKeyCursor(clampX(x + 1));
        break;
    case Qt::Key_Home:
        emit chartKeyCursor(plotLeft());
        break;
    case Qt::Key_End:
        emit chartKeyCursor(plotRight());
        break;
    case Qt::Key_PageUp:
        emit chartKeyPage(-1);
        break;
    case Qt::Key_PageDown:
        emit chartKeyPage(1);
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void ChartView::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // The frame runs round the whole widget, so all of it is repainted, but the cached layers
    // stay.
    update();
}

void ChartView::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

void ChartView::mousePressEvent(QMouseEvent *event)
{
    emit chartMousePressed(event->button(), clampX(event->position().toPoint().x()));
}

void ChartView::mouseMoveEvent(QMouseEvent *event)
{
    emit chartMouseMoved(event->buttons(), clampX(event->position().toPoint().x()));
}

void ChartView::mouseReleaseEvent(QMouseEvent *event)
{
    emit chartMouseReleased(event->button(), clampX(event->position().toPoint().x()));
}

// The view takes over the group's cursor but not a bottom range, so the range has to be set after
// adding. Views are never removed from the list and must stay alive while the group is used.
void ChartGroup::addChart(ChartView *view)
{
    m_charts.append(view);
    view->setCursorX(m_cursorX);
}

void ChartGroup::setBottomRange(double minimum, double maximum)
{
    for (ChartView *view : m_charts)
        view->setBottomRange(minimum, maximum);
}

// The column is a pixel, not a time, so the charts agree on the time only if their plots have the
// same left edge and width.
void ChartGroup::setCursorX(int x)
{
    m_cursorX = x;
    for (ChartView *view : m_charts)
        view->setCursorX(x);
}

void ChartGroup::setCursorVisible(bool visible)
{
    for (ChartView *view : m_charts)
        view->setCursorVisible(visible);
}

} // namespace tl::charts

#include "moc_chartview.cpp"
