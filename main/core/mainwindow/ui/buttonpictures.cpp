/*
 * Supplies button pictures, taking one from the table of ready pixels when name, size and scale
 * fit and rendering the SVG file otherwise.
 */
#include "core/mainwindow/ui/buttonpictures.h"

#include "core/mainwindow/ui/svgpicture.h"

#include <QImage>

namespace tl::core {

QPixmap buttonPicture(const QString &name, QSize size, qreal devicePixelRatio)
{
    if (devicePixelRatio == 1.0) {
        // The table holds pictures for scale 1 only; a name or size without a match falls through
        // to the SVG below.
        for (const DrawnPicture &p : drawnButtonPictures()) {
            if (QSize(p.width, p.height) == size && name == QLatin1String(p.name)) {
                // fromImage copies the pixels out of the read-only table.
                const QImage image(reinterpret_cast<const uchar *>(p.pixels), p.width, p.height, p.width * 4,
                                   QImage::Format_ARGB32_Premultiplied);
                return QPixmap::fromImage(image);
            }
        }
    }
    return svgPicture(QStringLiteral(":/mainwindow/%1.svg").arg(name), size, devicePixelRatio);
}

} // namespace tl::core
