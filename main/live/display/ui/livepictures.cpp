/*
 * Paints the level bar and the beat heart by hand and sets up the sweep charts around them. The
 * bar and the heart each hold one small state: their setters store a changed value and ask for a
 * paint, and the paint event draws from that stored value alone. The chart helpers make a view, or
 * add a title label to one, as children in Qt's parent tree.
 */
#include "live/display/ui/livepictures.h"

#include "charts/ui/chartview.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace tl::live {

QPixmap heartPixmap(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = size;
    QPainterPath path;
    path.moveTo(s / 2, s * 0.9);
    path.cubicTo(s * 0.05, s * 0.55, s * 0.05, s * 0.1, s / 2, s * 0.3);
    path.cubicTo(s * 0.95, s * 0.1, s * 0.95, s * 0.55, s / 2, s * 0.9);
    p.fillPath(path, QColor(220, 30, 40));
    return pixmap;
}

WaveLevelBar::WaveLevelBar(QWidget *parent, const char *name, int width) : QWidget(parent)
{
    setObjectName(QLatin1String(name));
    setFixedWidth(width);
    // Qt does not erase the background of an opaque widget, so paintEvent has to cover each pixel;
    // its first fill over the whole rectangle does that.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void WaveLevelBar::setValue(int value)
{
    // Clamping comes before the comparison, so 200 sent to a bar already at 127 asks for no paint.
    value = std::clamp(value, 0, kMaximum);
    if (value == m_value)
        return;
    m_value = value;
    update();
}

void WaveLevelBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect r = rect();
    p.fillRect(r, palette().color(QPalette::Mid));
    const QRect inside = r.adjusted(1, 1, -1, -1);
    p.fillRect(inside, palette().color(QPalette::Base));
    // An inside height of 100 and a value of 64 give 6400 / 127 = 50 rows. With the inside from
    // row 1 to 100, the fill starts at 100 - 50 + 1 = 51 and ends on the last row.
    const int level = int(qint64(inside.height()) * m_value / kMaximum);
    if (level > 0)
        p.fillRect(QRect(inside.left(), inside.bottom() - level + 1, inside.width(), level),
                   palette().color(QPalette::Highlight));
}

HeartMark::HeartMark(QWidget *parent, const char *name, int size) : QWidget(parent), m_heart(heartPixmap(size))
{
    setObjectName(QLatin1String(name));
    setFixedSize(size, size);
}

void HeartMark::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    update();
}

void HeartMark::paintEvent(QPaintEvent *)
{
    if (m_shown)
        QPainter(this).drawPixmap(0, 0, m_heart);
}

charts::ChartView *sweepChart(QWidget *parent, const char *name, int width, double top)
{
    auto *view = new charts::ChartView(parent);
    view->setObjectName(QLatin1String(name));
    view->chart().bottomAxis().setKind(charts::AxisKind::Value);
    view->chart().leftAxis().setRange(0, top);
    view->chart().setBottomRange(0, width);
    view->setCursorVisible(false);
    return view;
}

void titleChart(charts::ChartView *view, const char *labelName)
{
    // Right of the left axis' numbers.
    constexpr int kTitleLeft = 48;
    // A layout keeps the label as wide as its text, whatever the language.
    auto *title = new QLabel(view);
    title->setObjectName(QLatin1String(labelName));
    title->setStyleSheet(QStringLiteral("background: rgba(255, 255, 255, 160); padding: 0 2px;"));
    // The layout is installed on the view itself, and a widget takes only one layout, so a view is
    // to be titled once.
    auto *corner = new QVBoxLayout(view);
    corner->setContentsMargins(kTitleLeft, 2, 0, 0);
    corner->addWidget(title, 0, Qt::AlignTop | Qt::AlignLeft);
}

} // namespace tl::live

#include "moc_livepictures.cpp"
