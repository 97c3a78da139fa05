#include "device/select/selectfiles.h"

#include "core/routines/files.h"

#include <tl/inifile.h>

#include <QFile>

namespace tl::select {

QString nextLogFile(const QString &appDir, const QString &name)
{
    return core::nextRotatingFile(4, [&](int n) {
        return appDir + QStringLiteral("/temp/") + name + QString::number(n) + QStringLiteral(".txt");
    });
}

QString prepareBluetoothServer(const QString &appDir)
{
    const QString oxi = appDir + QStringLiteral("/BTD_Oxi.ini");
    const QString btd = appDir + QStringLiteral("/BTD.ini");
    if (QFile::exists(oxi)) {
        QFile::remove(btd);
        QFile::copy(oxi, btd);
    }
    IniFile ini(btd);
    ini.writeInteger(QStringLiteral("BDT"), QStringLiteral("SPP"), 0);
    ini.writeString(QStringLiteral("BDT"), QStringLiteral("DevName"), QStringLiteral("TZ-87E"));
    const QString server = appDir + QStringLiteral("/Tavrosk");
    if (!QFile::exists(server))
        return {};
    const QString copy = appDir + QStringLiteral("/Tavrosk_tmp");
    QFile::remove(copy);
    if (!QFile::copy(server, copy))
        return {};
    return copy;
}

} // namespace tl::select
