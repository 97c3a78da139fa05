/*
 * Writes the trace as UTF-8, one line per entry, into the file that the rotation over four numbers
 * picks, and returns its path only when no error showed.
 */
#include "device/datafiles/datafiletrace.h"

#include "core/routines/files.h"

#include <QFile>

namespace tl::datafiles {

QString writeRotatingTrace(const QString &appDir, const QString &name, const QStringList &lines)
{
    const QString path = core::nextRotatingFile(4, [&](int n) {
        return appDir + QStringLiteral("/temp/") + QString::number(n) + name + QStringLiteral(".txt");
    });
    // Truncate drops what an earlier trace left under that number.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return {};
    for (const QString &line : lines) {
        file.write(line.toUtf8());
        file.write("\n");
    }
    return file.error() == QFileDevice::NoError ? path : QString();
}

} // namespace tl::datafiles
