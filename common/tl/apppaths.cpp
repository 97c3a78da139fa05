#include "tl/apppaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace tl {

AppPaths AppPaths::forAppDir(const QString &appDir)
{
    AppPaths p;
    p.appDir = QDir::cleanPath(QDir::fromNativeSeparators(appDir));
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

QString programFileName(const QString &baseName) { return baseName; }

} // namespace tl
