// The built main program started from a copy of the program folder, as an
// installation would run it.
#include "tl/inifile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// Copies the executables and lan/ of the built program folder.
void copyProgramFolder(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = to + file.mid(from.size());
        QDir().mkpath(QFileInfo(target).absolutePath());
        ASSERT_TRUE(QFile::copy(file, target)) << qPrintable(target);
        QFile::setPermissions(target, QFile::permissions(file));
    }
}

bool waitFor(const std::function<bool()> &condition, QProcess &process)
{
    for (int i = 0; i < 300; ++i) {
        if (condition())
            return true;
        if (process.state() == QProcess::NotRunning)
            return condition();
        process.waitForFinished(100);
    }
    return condition();
}

TEST(Program, FirstStartInAFreshFolder)
{
    QTemporaryDir dir;
    copyProgramFolder(QStringLiteral(TL_APPDIR_BUILT), dir.path());
    QFile::remove(dir.path() + QStringLiteral("/lan/para.ini"));

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("fr_FR.UTF-8"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("fr_FR.UTF-8"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path() + QStringLiteral("/run"));
    QDir().mkpath(dir.path() + QStringLiteral("/run"));
    program.setProcessEnvironment(env);
    program.start(dir.path() + QStringLiteral("/Corvenna"), {});
    ASSERT_TRUE(program.waitForStarted());

    const QString database = dir.path() + QStringLiteral("/SPO2 Data/spo2Info.abs");
    EXPECT_TRUE(waitFor([&] { return QFileInfo::exists(database); }, program));
    const tl::IniFile para(dir.path() + QStringLiteral("/lan/para.ini"));
    EXPECT_EQ(para.readInteger(QStringLiteral("parameter"), QStringLiteral("lan"), 0), 7);
    EXPECT_FALSE(QFileInfo::exists(dir.path() + QStringLiteral("/lan/Corvenna")));

    program.kill();
    program.waitForFinished();
}

} // namespace
