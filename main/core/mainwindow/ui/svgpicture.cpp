#include "core/mainwindow/ui/svgpicture.h"

#include <QPainter>
#include <QSvgRenderer>

// The pictures are linked in from a static library: register them by hand.
static void initMainPictures() { Q_INIT_RESOURCE(mainwindow); }

namespace tl::core {

QPixmap svgPicture(const QString &resource, QSize size, qreal devicePixelRatio)
{
    static const bool registered = (initMainPictures(), true);
    Q_UNUSED(registered);
    QPixmap pixmap(size * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(resource);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return pixmap;
}

} // namespace tl::core
