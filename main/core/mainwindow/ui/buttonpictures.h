#pragma once

#include <QPixmap>
#include <QString>

#include <cstdint>
#include <span>

namespace tl::core {

// The main window's button pictures at their size on a screen of scale 1,
// drawn from the SVG files at build time by svgPicture() itself
// (tl_drawpictures): parsing and drawing ten SVG files cost a tenth of the
// program's start. One row per picture, its pixels premultiplied ARGB.
struct DrawnPicture {
    const char *name; // the SVG file's name without ".svg"
    int width;
    int height;
    const std::uint32_t *pixels;
};
std::span<const DrawnPicture> drawnButtonPictures();

inline constexpr int kButtonPictureSide = 88;

// A button picture: the one drawn at build time when it was drawn for this
// size and scale, otherwise drawn from its SVG file now.
QPixmap buttonPicture(const QString &name, QSize size, qreal devicePixelRatio);

} // namespace tl::core
