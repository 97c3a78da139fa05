#include "live/display/ui/livepictures.h"

#include "charts/ui/chartview.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QVBoxLayout>

namespace tl::live {
namespace {

class WaveLevelBar final : public QProgressBar
{
public:
    using QProgressBar::QProgressBar;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QRect r = rect();
        p.fillRect(r, palette().color(QPalette::Mid));
        const QRect inside = r.adjusted(1, 1, -1, -1);
        p.fillRect(inside, palette().color(QPalette::Base));
        const int span = maximum() - minimum();
        if (span <= 0 || inside.height() <= 0)
            return;
        const int level = int(qint64(inside.height()) * (value() - minimum()) / span);
        if (level > 0)
            p.fillRect(QRect(inside.left(), inside.bottom() - level + 1, inside.width(), level),
                       palette().color(QPalette::Highlight));
    }
};

} // namespace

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

QProgressBar *waveLevelBar(QWidget *parent, const char *name, int width)
{
    auto *bar = new WaveLevelBar(parent);
    bar->setObjectName(QLatin1String(name));
    bar->setOrientation(Qt::Vertical);
    bar->setRange(0, 127);
    bar->setTextVisible(false);
    bar->setFixedWidth(width);
    return bar;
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
    auto *corner = new QVBoxLayout(view);
    corner->setContentsMargins(kTitleLeft, 2, 0, 0);
    corner->addWidget(title, 0, Qt::AlignTop | Qt::AlignLeft);
}

} // namespace tl::live
