#include "tl/apppaths.h"

#include <QCoreApplication>
#include <QDir>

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

AppPaths AppPaths::forExecutable()
{
    return forAppDir(QCoreApplication::applicationDirPath());
}

QString programFileName(const QString &baseName)
{
    return baseName;
}

} // namespace tl
