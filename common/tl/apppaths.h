#pragma once

#include <QString>

namespace tl {

// The program folder and the folders below it. None of them ends in a
// separator; every other path is one of them plus a relative part that
// begins with "/" ("/lan/para.ini", "/temp").
struct AppPaths {
    QString appDir;
    QString lanDir;
    QString dataDir;

    // Paths of a program folder (lanDir and dataDir follow from it).
    static AppPaths forAppDir(const QString &appDir);
    // The folder of the running executable.
    static AppPaths forExecutable();

    QString app(const QString &relative) const { return appDir + relative; }
    QString lan(const QString &relative) const { return lanDir + relative; }
    QString tempDir() const { return appDir + QStringLiteral("/temp"); }
    QString bedDir(int bed) const { return appDir + QStringLiteral("/temp/BT") + QString::number(bed); }
    // The serial-port numbers of the installation: "<AppDir>/temp/comports.txt".
    QString comPortsFile() const { return tempDir() + QStringLiteral("/comports.txt"); }
};

// The program folder of a program that runs from `folder`: a bed worker's
// copy runs in "<AppDir>/temp/BT<n>" (n = 1..7) and belongs to <AppDir> (so
// it shares the installation's port numbers); any other folder is itself.
QString installationFolder(const QString &folder);

// Makes sure the working folder "<appDir>/temp" exists. When it cannot be
// created, returns false and sets *error to failText with "%1" replaced by the
// folder (one language text serves every caller that prepares the folder).
bool ensureTempFolder(const AppPaths &paths, const QString &failText, QString *error);

// The file name of one of the suite's programs in the program folder. The
// original names carry ".exe"; here programs have no extension.
QString programFileName(const QString &baseName);

} // namespace tl
