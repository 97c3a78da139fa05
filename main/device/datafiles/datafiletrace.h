#pragma once

#include <QString>
#include <QStringList>

namespace tl::datafiles {

// Writes a reader's trace lines into the rotating trace file
// <appDir>/temp/<n><name>.txt (n = 0..3: the first missing one, or, with
// all four there, 1 over 0, 2 over 1, 3 over 2 and 3 anew). Returns the file
// written, empty when it could not be written.
QString writeRotatingTrace(const QString &appDir, const QString &name, const QStringList &lines);

} // namespace tl::datafiles
