/*
 * Tests the claiming of titles, the probing for a holder and the close request, with real lock
 * files and sockets in a temporary folder. Several tests hold the title in the test process
 * itself, so a close handler runs only once the test spins an event loop. Others start a helper
 * program that holds the title in a second process, is asked to close or is killed, and shows that
 * the title becomes free again. The file-name encoding of titles is checked separately from a
 * table.
 */
#include "tl/platform/localpeers.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include "eventwait.h"

using tl::platform::IPeers;
using tl::platform::IPresence;
using tl::platform::LocalPeers;

namespace {

using tl::testsupport::spinUntil;

class LocalPeersTest : public ::testing::Test
{
protected:
    // A subfolder that does not exist yet: the temporary directory is there, but the first claim
    // has to make this level itself, with its private mode.
    QString folder() const { return m_dir.path() + QStringLiteral("/peers"); }

    // Starts the helper holding a title and returns once it answered.
    std::unique_ptr<QProcess> startHolder(const QString &title, QByteArray *answer)
    {
        auto process = std::make_unique<QProcess>();
        process->start(QStringLiteral(TL_PLATFORM_TEST_HELPER), {QStringLiteral("claim"), folder(), title});
        EXPECT_TRUE(process->waitForStarted());
        // Ends at the first full line, or when 10 s pass without output or the helper ends; the
        // answer is then empty or partial and the caller's comparison fails.
        while (!process->canReadLine() && process->waitForReadyRead(10000)) { }
        *answer = process->readLine().trimmed();
        return process;
    }

    QTemporaryDir m_dir;
};

TEST_F(LocalPeersTest, claimHoldsTitleUntilPresenceEnds)
{
    LocalPeers peers(folder());
    LocalPeers other(folder());
    std::unique_ptr<IPresence> presence;
    ASSERT_EQ(peers.claim(QStringLiteral("Tessaloom"), &presence), IPeers::Claim::Acquired);
    ASSERT_TRUE(presence);

    std::unique_ptr<IPresence> second;
    // Both objects live in one process, yet the second claim is refused: a flock lock belongs to
    // the open file, and each claim opens the lock file anew, so LOCK_NB gives EWOULDBLOCK.
    EXPECT_EQ(other.claim(QStringLiteral("Tessaloom"), &second), IPeers::Claim::AlreadyRunning);
    EXPECT_FALSE(second);
    EXPECT_TRUE(other.isRunning(QStringLiteral("Tessaloom")));
    // Titles are told apart exactly.
    EXPECT_FALSE(other.isRunning(QStringLiteral("Tessaloom Update")));
    EXPECT_FALSE(other.isRunning(QStringLiteral("tessaloom")));

    presence.reset();
    // The presence's destructor closes the server and then the lock, so both the probe and a new
    // claim see the title free at once.
    EXPECT_FALSE(other.isRunning(QStringLiteral("Tessaloom")));
    EXPECT_EQ(other.claim(QStringLiteral("Tessaloom"), &second), IPeers::Claim::Acquired);
}

TEST_F(LocalPeersTest, relatedTitlesAreHeldApart)
{
    LocalPeers peers(folder());
    std::unique_ptr<IPresence> wireless, bed1, bed2;
    EXPECT_EQ(peers.claim(QStringLiteral("Wireless Device"), &wireless), IPeers::Claim::Acquired);
    EXPECT_EQ(peers.claim(QStringLiteral("Wireless Device_1"), &bed1), IPeers::Claim::Acquired);
    EXPECT_EQ(peers.claim(QStringLiteral("Wireless Device_2"), &bed2), IPeers::Claim::Acquired);
    bed1.reset();
    EXPECT_TRUE(peers.isRunning(QStringLiteral("Wireless Device")));
    EXPECT_FALSE(peers.isRunning(QStringLiteral("Wireless Device_1")));
    EXPECT_TRUE(peers.isRunning(QStringLiteral("Wireless Device_2")));
}

TEST(LocalPeersFileStem, keepsTitlesApartAndInsideTheFolder)
{
    // In "../x" the first dot is encoded because the stem is still empty, the second stays, and
    // the slash becomes %2F, so no path separator survives. The percent sign is itself encoded as
    // %25, which keeps a title containing "%20" apart from one containing a space.
    const struct {
        const char *title;
        const char *stem;
    } cases[] = {
        {"Tessaloom", "Tessaloom"},
        {"Wireless Device_3", "Wireless%20Device_3"},
        {"Wireless%20Device_3", "Wireless%2520Device_3"},
        {"../x", "%2E.%2Fx"},
        {"a.b", "a.b"},
        {"Ä", "%C3%84"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LocalPeers::fileStem(QString::fromUtf8(c.title)), QString::fromUtf8(c.stem)) << c.title;
}

TEST_F(LocalPeersTest, closeRequestRunsHandlerOnOwnerThreadFromEventLoop)
{
    LocalPeers peers(folder());
    std::unique_ptr<IPresence> presence;
    ASSERT_EQ(peers.claim(QStringLiteral("Wireless Device_4"), &presence), IPeers::Claim::Acquired);
    int calls = 0;
    QThread *thread = nullptr;
    presence->setCloseHandler([&] {
        ++calls;
        thread = QThread::currentThread();
    });

    LocalPeers sender(folder());
    // Works with holder and sender on one thread: the connection waits in the listening socket's
    // queue, and the bytes in the socket buffer, until the event loop accepts them.
    EXPECT_TRUE(sender.sendClose(QStringLiteral("Wireless Device_4")));
    EXPECT_TRUE(sender.sendClose(QStringLiteral("Wireless Device_4")));
    EXPECT_EQ(calls, 0); // never inside the sender's call
    ASSERT_TRUE(spinUntil([&] { return calls == 2; }));
    EXPECT_EQ(thread, QThread::currentThread());
}

// A request served before the program has set its handler (still starting)
// is kept and acted on once the handler is there, once.
TEST_F(LocalPeersTest, closeRequestBeforeTheHandlerIsKeptForIt)
{
    LocalPeers peers(folder());
    std::unique_ptr<IPresence> presence;
    ASSERT_EQ(peers.claim(QStringLiteral("Wireless Device_5"), &presence), IPeers::Claim::Acquired);
    EXPECT_TRUE(LocalPeers(folder()).sendClose(QStringLiteral("Wireless Device_5")));
    QEventLoop loop;
    QTimer::singleShot(200, &loop, &QEventLoop::quit); // the request is read meanwhile
    loop.exec();
    int calls = 0;
    presence->setCloseHandler([&] { ++calls; });
    ASSERT_TRUE(spinUntil([&] { return calls == 1; }));
    // Time for a second call to show, if there were one; setCloseHandler clears the pending flag
    // as it queues the handler.
    QTimer::singleShot(100, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(calls, 1);
}

TEST_F(LocalPeersTest, handlerMayEndThePresence)
{
    LocalPeers peers(folder());
    std::unique_ptr<IPresence> presence;
    ASSERT_EQ(peers.claim(QStringLiteral("Tessaloom Update"), &presence), IPeers::Claim::Acquired);
    // Destroys the server and the stored handler while the handler runs. This works because the
    // call is queued with its own copy of the function, outside the socket's read loop.
    presence->setCloseHandler([&] { presence.reset(); });
    EXPECT_TRUE(peers.sendClose(QStringLiteral("Tessaloom Update")));
    ASSERT_TRUE(spinUntil([&] { return !presence; }));
    EXPECT_FALSE(peers.isRunning(QStringLiteral("Tessaloom Update")));
}

TEST_F(LocalPeersTest, nothingToReachWhenNobodyHoldsTheTitle)
{
    LocalPeers peers(folder());
    // Neither call makes the folder, so there is no socket file to connect to and the connection
    // fails.
    EXPECT_FALSE(peers.isRunning(QStringLiteral("Wireless Device")));
    EXPECT_FALSE(peers.sendClose(QStringLiteral("Wireless Device")));
}

TEST_F(LocalPeersTest, claimFailsWhenTheLockCannotBeMade)
{
    // The folder's place is taken by a file.
    QFile blocker(m_dir.path() + QStringLiteral("/file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // mkdir below a regular file fails with ENOTDIR, not EEXIST, so prepareFolder gives up before
    // a lock is tried.
    LocalPeers underFile(blocker.fileName() + QStringLiteral("/peers"));
    std::unique_ptr<IPresence> presence;
    EXPECT_EQ(underFile.claim(QStringLiteral("Tessaloom"), &presence), IPeers::Claim::Failed);

    // The lock file's place is taken by a folder.
    LocalPeers peers(folder());
    // mkpath also makes the peers folder, so this time prepareFolder succeeds and the failure
    // comes from open, which cannot open a directory for writing.
    ASSERT_TRUE(QDir().mkpath(peers.lockPath(QStringLiteral("Tessaloom"))));
    EXPECT_EQ(peers.claim(QStringLiteral("Tessaloom"), &presence), IPeers::Claim::Failed);
    EXPECT_FALSE(presence);
}

TEST_F(LocalPeersTest, folderIsPrivateToTheUser)
{
    ASSERT_TRUE(QDir().mkpath(folder()));
    // Mode 0707: the bits 07 under the mask 077 are set, so claim must tighten the folder to 0700
    // rather than refuse it, as the user owns it.
    QFile::setPermissions(folder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                                        | QFile::ExeOther | QFile::WriteOther);
    LocalPeers peers(folder());
    std::unique_ptr<IPresence> presence;
    ASSERT_EQ(peers.claim(QStringLiteral("Tessaloom"), &presence), IPeers::Claim::Acquired);
    EXPECT_EQ(QFile::permissions(folder()) & (QFile::ReadOther | QFile::WriteOther | QFile::ExeOther), 0);
}

TEST_F(LocalPeersTest, secondProcessIsRefusedAndCanCloseTheHolder)
{
    QByteArray answer;
    auto holder = startHolder(QStringLiteral("Tessaloom"), &answer);
    ASSERT_EQ(answer, "acquired");

    LocalPeers peers(folder());
    std::unique_ptr<IPresence> presence;
    EXPECT_EQ(peers.claim(QStringLiteral("Tessaloom"), &presence), IPeers::Claim::AlreadyRunning);
    EXPECT_TRUE(peers.isRunning(QStringLiteral("Tessaloom")));

    ASSERT_TRUE(peers.sendClose(QStringLiteral("Tessaloom")));
    // Waiting for the exit matters: the holder's lock is gone by then, so the claim below cannot
    // meet it.
    ASSERT_TRUE(holder->waitForFinished(10000));
    EXPECT_EQ(holder->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(holder->exitCode(), 0);
    EXPECT_EQ(holder->readAll().trimmed(), "closed");
    EXPECT_EQ(peers.claim(QStringLiteral("Tessaloom"), &presence), IPeers::Claim::Acquired);

    // Now we hold it: the other process is the one refused.
    auto refused = startHolder(QStringLiteral("Tessaloom"), &answer);
    EXPECT_EQ(answer, "running");
    ASSERT_TRUE(refused->waitForFinished(10000));
    EXPECT_EQ(refused->exitCode(), 1);
}

TEST_F(LocalPeersTest, killedHolderFreesTheTitle)
{
    QByteArray answer;
    auto holder = startHolder(QStringLiteral("Wireless Device"), &answer);
    ASSERT_EQ(answer, "acquired");
    holder->kill(); // SIGKILL: no clean-up runs in the holder
    ASSERT_TRUE(holder->waitForFinished(10000));

    LocalPeers peers(folder());
    EXPECT_TRUE(QFile::exists(peers.socketPath(QStringLiteral("Wireless Device"))));
    // The file alone does not count: nobody listens behind it, so the connection is refused.
    EXPECT_FALSE(peers.isRunning(QStringLiteral("Wireless Device")));
    // What the killed holder left takes no request: the sender is told.
    EXPECT_FALSE(peers.sendClose(QStringLiteral("Wireless Device")));
    std::unique_ptr<IPresence> presence;
    ASSERT_EQ(peers.claim(QStringLiteral("Wireless Device"), &presence), IPeers::Claim::Acquired);
    // The socket file the killed holder left behind was replaced by ours: a
    // request that reaches it as a program starts (before its handler is set
    // and its event loop runs, the sender long gone) is acted on, once.
    EXPECT_TRUE(peers.sendClose(QStringLiteral("Wireless Device")));
    int calls = 0;
    presence->setCloseHandler([&] { ++calls; });
    EXPECT_TRUE(spinUntil([&] { return calls == 1; }));
    EXPECT_TRUE(peers.sendClose(QStringLiteral("Wireless Device")));
    EXPECT_TRUE(spinUntil([&] { return calls == 2; }));
}

} // namespace
