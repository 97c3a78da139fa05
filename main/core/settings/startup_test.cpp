/*
 * Drives the start and the shutdown against fake peers, messages and system language, with a
 * temporary folder as the program folder. StartupTest holds that setup; WorkerStopTest adds bed
 * folders and the expected order of close requests. The fakes record what was asked of them, so
 * the tests read both results and side effects.
 */
#include "core/settings/startup.h"

#include "tl/inifile.h"
#include "tl/platform/fakemessages.h"
#include "tl/platform/fakepeers.h"
#include "tl/platform/fakesystemlanguage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tl::core {
namespace {

using platform::IMessages;

// Members are built in the order of declaration: paths needs dir, and services keeps references to
// the three fakes, so it must stay after them.
class StartupTest : public ::testing::Test
{
protected:
    StartupOutcome start() { return runStartup(g, paths, services); }

    QTemporaryDir dir;
    AppPaths paths = AppPaths::forAppDir(dir.path());
    AppGlobals g;
    platform::FakePeers peers;
    platform::FakeMessages messages;
    // DEU should lead to language 6, which picks German.ini.
    platform::FakeSystemLanguage language{QStringLiteral("DEU")};
    StartupServices services{peers, messages, language};
};

TEST_F(StartupTest, CreatesLanAndTakesTheClaim)
{
    const StartupOutcome out = start();
    EXPECT_TRUE(out.proceed);
    EXPECT_TRUE(out.presence);
    EXPECT_TRUE(QFileInfo(paths.lanDir).isDir());
    // The fallback 0 differs from the expected 6, so a missing key cannot pass.
    EXPECT_EQ(IniFile(paths.lan(QStringLiteral("/para.ini")))
                  .readInteger(QStringLiteral("parameter"), QStringLiteral("lan"), 0),
              6);
    EXPECT_EQ(peers.claims, QStringList{QStringLiteral("Tessaloom")});
    EXPECT_EQ(messages.count(), 0);
    EXPECT_FALSE(QFileInfo::exists(paths.dataDir)); // the database is not this step's
}

TEST_F(StartupTest, UncreatableLanFolderEndsWithItsText)
{
    // With a file of that name isDir is false and mkdir fails, so no permissions need changing.
    QFile blocker(paths.lanDir); // a file where the folder should be
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const StartupOutcome out = start();
    EXPECT_FALSE(out.proceed);
    EXPECT_NE(out.exitCode, 0);
    const QString expected = QStringLiteral("create ") + paths.appDir + QStringLiteral("/lan fail !");
    EXPECT_EQ(out.error, expected);
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.last().text, expected);
    EXPECT_TRUE(peers.claims.isEmpty()); // no claim taken
}

TEST_F(StartupTest, SecondInstanceIsRefused)
{
    // The folder is made by hand here, as the language file must be in place before start() reads
    // it.
    QDir().mkpath(paths.lanDir);
    QFile lang(paths.lan(QStringLiteral("/German.ini")));
    ASSERT_TRUE(lang.open(QIODevice::WriteOnly));
    // The bytes C3 A4 are ä in UTF-8; the escape ends there because the following u is no hex
    // digit.
    lang.write("[Var_def]\nprogRun=Programm l\xC3\xA4uft bereits\nmutexErr=Sperrfehler\n");
    lang.close();

    struct Case {
        bool running, claimFails;
        QString text;
    } cases[] = {{true, false, QString::fromUtf8("Programm läuft bereits")},
                 {false, true, QStringLiteral("Sperrfehler")}};
    // Both cases share one fixture, so each pass sets both switches and empties the message list;
    // the count of 1 is then this pass's own.
    for (const auto &c : cases) {
        peers.setRunning(QStringLiteral("Tessaloom"), c.running);
        peers.claimFails = c.claimFails;
        messages.shown.clear();
        const StartupOutcome out = start();
        EXPECT_FALSE(out.proceed);
        EXPECT_FALSE(out.presence);
        ASSERT_EQ(messages.count(), 1);
        EXPECT_EQ(messages.last().text, c.text);
        EXPECT_EQ(messages.last().caption, QStringLiteral("Tessaloom"));
        EXPECT_EQ(messages.last().icon, IMessages::Icon::Information);
        EXPECT_TRUE(peers.closesSent.isEmpty()); // the running instance is left alone
    }
}

class WorkerStopTest : public StartupTest
{
protected:
    void makeBedFolders()
    {
        for (int n = 1; n <= 7; ++n)
            QDir().mkpath(paths.bedDir(n));
    }
    // The seven bed titles in ascending order, with the unnumbered one put at the front for a
    // shutdown or at the end for the show: eight titles.
    QStringList expectedCloses(bool wirelessFirst)
    {
        QStringList titles;
        for (int n = 1; n <= 7; ++n)
            titles << QStringLiteral("Wireless Device_%1").arg(n);
        if (wirelessFirst)
            titles.prepend(QStringLiteral("Wireless Device"));
        else
            titles.append(QStringLiteral("Wireless Device"));
        return titles;
    }
};

TEST_F(WorkerStopTest, QuitFlagOnlyInProgramFolderWithoutBedFolders)
{
    const QStringList written = writeWorkerQuitFlags(paths);
    ASSERT_EQ(written, QStringList{paths.app(QStringLiteral("/BTD_quit.ini"))});
    EXPECT_TRUE(IniFile(written.first()).readBool(QStringLiteral("BDT"), QStringLiteral("close_flag"), false));
}

TEST_F(WorkerStopTest, QuitFlagsInEveryBedFolderWhenTheFirstExists)
{
    makeBedFolders();
    const QStringList written = writeWorkerQuitFlags(paths);
    ASSERT_EQ(written.size(), 8);
    for (int n = 1; n <= 7; ++n)
        EXPECT_EQ(IniFile(paths.bedDir(n) + QStringLiteral("/BTD_quit.ini"))
                      .readInteger(QStringLiteral("BDT"), QStringLiteral("close_flag"), 0),
                  1);
}

TEST_F(WorkerStopTest, CloseRequestsInTheOrderOfTheMoment)
{
    // Every title is set running, then bed 3 is taken out to stand for a worker that is not found.
    for (const QString &t : expectedCloses(false))
        peers.setRunning(t, true);
    peers.setRunning(QStringLiteral("Wireless Device_3"), false);

    for (bool atShow : {true, false}) {
        peers.closesSent.clear();
        stopWorkers(paths, peers, atShow ? WorkerStopMoment::AtShow : WorkerStopMoment::AtShutdown);
        QStringList expected;
        // Seven running titles give two requests each and bed 3 gives one, 7 × 2 + 1 = 15 entries;
        // the fake records the unanswered request too.
        for (const QString &t : expectedCloses(!atShow)) {
            expected << t;
            if (t != QStringLiteral("Wireless Device_3"))
                expected << t; // a found worker gets its second request
        }
        EXPECT_EQ(peers.closesSent, expected) << (atShow ? "at show" : "at shutdown");
    }
}

TEST_F(WorkerStopTest, NoAnswerKeepsEverything)
{
    // The answer is queued before the question is asked.
    messages.answers.enqueue(IMessages::Answer::No);
    bool closed = false;
    if (confirmShutdown(g, messages))
        runShutdown(paths, peers, [&] { closed = true; });
    EXPECT_FALSE(closed);
    EXPECT_FALSE(QFileInfo::exists(paths.app(QStringLiteral("/BTD_quit.ini"))));
    EXPECT_EQ(messages.last().buttons, IMessages::Buttons::YesNo);

    messages.answers.enqueue(IMessages::Answer::Yes);
    if (confirmShutdown(g, messages))
        runShutdown(paths, peers, [&] { closed = true; });
    EXPECT_TRUE(closed);
    EXPECT_TRUE(QFileInfo::exists(paths.app(QStringLiteral("/BTD_quit.ini"))));
    // No worker is running, yet the first request is recorded; at shutdown it goes to the
    // unnumbered title.
    EXPECT_EQ(peers.closesSent.first(), QStringLiteral("Wireless Device"));
}

} // namespace
} // namespace tl::core
