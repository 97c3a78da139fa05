/*
 * Chooses the log file to write next and prepares the Bluetooth server's settings and program copy
 * in the program folder.
 */
#include "device/select/selectfiles.h"

#include "core/routines/files.h"

#include <tl/fileops.h>
#include <tl/workerfiles.h>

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
    const workerfiles::BtMessageFiles files(appDir);
    const QString btd = files.path(workerfiles::kBtd);
    // The result is not checked: without BTD_Oxi.ini the two settings still go into BTD.ini.
    copyOver(files.path(workerfiles::kBtdOxi), btd);
    workerfiles::writeBtdSpp(btd, 0);
    workerfiles::writeBtdDevName(btd, QStringLiteral("TZ-87E"));
    const QString server = appDir + QStringLiteral("/Tavrosk");
    if (!QFile::exists(server))
        return {};
    const QString copy = appDir + QStringLiteral("/Tavrosk_tmp");
    // A failed copy also returns empty, with the settings already written.
    if (!copyOver(server, copy))
        return {};
    return copy;
}

} // namespace tl::select
