#pragma once

#include "review/report/bandreport.h"

#include <QSize>
#include <QString>

namespace tl::report {

// The quality the preview saves its pages with.
constexpr int kJpegQuality = 75;

// The file name a page is saved under: the chosen name without every
// trailing ".jpg" (any case), then ".jpg".
QString jpegFileName(const QString &chosen);

// Writes the page, drawn stretched to pixelSize, as a baseline JPEG. The page
// is painted and encoded a strip of rows at a time, so memory stays small at
// any zoom. The file is written under a temporary name and renamed at the
// end; on failure nothing new is left at path and error holds the technical
// reason (the window puts it after its own text).
bool saveJpegPage(const ReportPage &page, const QSize &pixelSize, const QString &path, int quality = kJpegQuality,
                  QString *error = nullptr);

} // namespace tl::report
