#pragma once

#include <QPixmap>
#include <QString>

namespace tl::core {

// Draws one of our SVG pictures at the given size (device pixels follow the
// screen's scale, so the picture stays sharp).
QPixmap svgPicture(const QString &resource, QSize size, qreal devicePixelRatio = 1.0);

} // namespace tl::core
