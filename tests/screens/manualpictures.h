#pragma once
// The user manual's pictures (lan/manual/pictures) made from the pictures
// the screens program and the keyboard walk draw: each cut to what its
// section shows, scaled down to twice its width on the page, reduced to the
// 256 colours it uses most and written with the strongest PNG compression.

#include <QImage>
#include <QRect>
#include <QString>

#include <vector>

namespace tl::screens {

struct ManualPicture {
    // The drawn picture: %1 the language number, %2 the manual's suffix
    // ("en", "cn", "tw").
    const char *source;
    // The manual's picture: %2 as above; without it one picture serves all
    // three manuals (a window with texts of its own), made from English's.
    const char *target;
    QRect crop; // empty: the whole picture
};

// Every picture the manuals show.
const std::vector<ManualPicture> &manualPictures();

// The picture as the manual keeps it: `crop` cut out (when not empty),
// scaled to at most `maxWidth` pixels wide and reduced to at most 256
// colours, the most used ones (the rest drawn in the nearest of them).
QImage manualImage(const QImage &drawn, const QRect &crop, int maxWidth = 940);

// Writes every manual picture from the drawn pictures in `drawnDir` to
// `picturesDir`; a missing drawn picture is named on stderr. Returns how
// many were missing or could not be written.
int writeManualPictures(const QString &drawnDir, const QString &picturesDir);

} // namespace tl::screens
