/*
 * Derives the program's folders from one base folder, creates the temp folder on request and leads
 * a bed worker's folder back to its installation. Paths are normalized to forward slashes before
 * anything is appended or compared.
 */
#include "tl/apppaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace tl {

AppPaths AppPaths::forAppDir(const QString &appDir)
{
    AppPaths p;
    p.appDir = QDir::cleanPath(QDir::fromNativeSeparators(appDir));
    // The size check keeps the root "/" from becoming an empty path.
    while (p.appDir.size() > 1 && p.appDir.endsWith(QLatin1Char('/')))
        p.appDir.chop(1);
    p.lanDir = p.appDir + QStringLiteral("/lan");
    p.dataDir = p.appDir + QStringLiteral("/SPO2 Data");
    return p;
}

AppPaths AppPaths::forExecutable() { return forAppDir(QCoreApplication::applicationDirPath()); }

bool ensureTempFolder(const AppPaths &paths, const QString &failText, QString *error)
{
    const QString folder = paths.tempDir();
    if (QFileInfo(folder).isDir() || QDir().mkpath(folder))
        return true;
    if (error) {
        // Before any language file is read the text is empty; say it plainly.
        const QString text = failText.isEmpty() ? QStringLiteral("Create %1 fail!") : failText;
        *error = QString(text).replace(QStringLiteral("%1"), folder);
    }
    return false;
}

QString installationFolder(const QString &folder)
{
    const QString clean = QDir::cleanPath(QDir::fromNativeSeparators(folder));
    const QFileInfo bed(clean);
    const QString name = bed.fileName();
    bool ok = false;
    const int n = name.startsWith(QLatin1String("BT")) ? name.mid(2).toInt(&ok) : 0;
    const QString parent = bed.path();
    // Comparing the number's text refuses spellings such as "BT07", which toInt() reads as 7. So
    // "/opt/x/temp/BT3" gives "/opt/x", while "/opt/x/temp/BT8" and "/opt/x/BT3" stay as they are.
    if (ok && n >= 1 && n <= 7 && QString::number(n) == name.mid(2)
        && QFileInfo(parent).fileName() == QLatin1String("temp"))
        return QFileInfo(parent).path();
    return clean;
}

QString programFileName(const QString &baseName) { return baseName; }

} // namespace tl
