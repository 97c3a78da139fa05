// The updater program itself, started as the main program starts it: as the
// working copy in a program folder, one copy at a time.
#include "childprocess.h"

#include "tl/inifile.h"
#include "tl/platform/localpeers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(CaddovarProgram, WithoutAKeyItReportsTheFailureAndEndsLeavingTheHandshakeFileAtZero)
{
    QTemporaryDir folder, runtime;
    const QString copy = folder.path() + QStringLiteral("/Caddovel");
    ASSERT_TRUE(QFile::copy(QStringLiteral(TL_CADDOVAR), copy));
    QDir(folder.path()).mkdir(QStringLiteral("download_files"));
    QFile stale(folder.path() + QStringLiteral("/download_files/stale.part"));
    stale.open(QIODevice::WriteOnly);
    stale.close();
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    qputenv("TESSALOOM_UNATTENDED", "1");

    QElapsedTimer clock;
    clock.start();
    const auto result = tl::testsupport::runChild({copy.toStdString()});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_LT(clock.elapsed(), 30000);

    const tl::IniFile info(folder.path() + QStringLiteral("/DownInfo.ini"));
    for (const char *key : {"connected", "updatePermit", "updateFind"})
        EXPECT_EQ(info.readInteger(QStringLiteral("parameter"), QString::fromLatin1(key), 9), 0) << key;
    EXPECT_FALSE(QFile::exists(folder.path() + QStringLiteral("/download_files/stale.part")));
    QFile log(folder.path() + QStringLiteral("/temp/testu0.txt"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("failed: no update key set"));
    qunsetenv("TESSALOOM_UNATTENDED");
}

TEST(CaddovarProgram, ASecondCopyEndsAtOnceTouchingNothing)
{
    QTemporaryDir folder, runtime;
    const QString copy = folder.path() + QStringLiteral("/Caddovel");
    ASSERT_TRUE(QFile::copy(QStringLiteral(TL_CADDOVAR), copy));
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    tl::platform::LocalPeers peers;
    std::unique_ptr<tl::platform::IPresence> running;
    ASSERT_EQ(peers.claim(QStringLiteral("Tessaloom Update"), &running), tl::platform::IPeers::Claim::Acquired);

    const auto result = tl::testsupport::runChild({copy.toStdString()});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("Caddovel")});
}

} // namespace
