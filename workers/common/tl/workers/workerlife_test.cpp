#include "tl/workers/workerlife.h"

#include "tl/platform/fakebluetooth.h"
#include "tl/platform/fakepeers.h"
#include "tl/platform/virtualscheduler.h"

#include "testfiles.h"
#include <QDir>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tl::workers;
using namespace tl::platform;

using tl::testing::put;
using tl::testing::readAll;

TEST(WorkerLife, claimMapsOntoRunEndSilentlyAndMutexError)
{
    FakePeers peers;
    std::unique_ptr<IPresence> first, second;
    EXPECT_EQ(claimWorkerTitle(peers, QStringLiteral("Wireless Device"), &first), StartVerdict::Run);
    EXPECT_EQ(claimWorkerTitle(peers, QStringLiteral("Wireless Device"), &second), StartVerdict::EndSilently);
    EXPECT_EQ(claimWorkerTitle(peers, QStringLiteral("Wireless Device_3"), &second), StartVerdict::Run);
    peers.claimFails = true;
    std::unique_ptr<IPresence> third;
    EXPECT_EQ(claimWorkerTitle(peers, QStringLiteral("Wireless Device_4"), &third), StartVerdict::MutexError);
}

TEST(WorkerLife, logTakesTheFirstFreeFileAndRotatesWhenAllSixExist)
{
    QTemporaryDir dir;
    const QString temp = dir.path() + "/temp";
    QDir().mkpath(temp);
    auto name = [&](int k) { return temp + QStringLiteral("/tmp%1.txt").arg(k); };
    for (int k : {0, 1, 3, 4, 5})
        put(name(k), QByteArray::number(k));
    {
        WorkerLog log;
        ASSERT_TRUE(log.open(dir.path()));
        EXPECT_EQ(log.path(), name(2));
        log.line(QStringLiteral("Program Start at : 2026-12-17 10:00:00"));
    }
    EXPECT_EQ(readAll(name(2)), "Program Start at : 2026-12-17 10:00:00\r\n");
    EXPECT_EQ(readAll(name(3)), "3"); // nothing moved

    WorkerLog log;
    ASSERT_TRUE(log.open(dir.path()));
    EXPECT_EQ(log.path(), name(5));
    log.line(QStringLiteral("new"));
    EXPECT_EQ(readAll(name(0)), "1");
    EXPECT_EQ(readAll(name(1)), "Program Start at : 2026-12-17 10:00:00\r\n");
    EXPECT_EQ(readAll(name(4)), "5");
    EXPECT_EQ(readAll(name(5)), "new\r\n");
}

// The close request is looked up at every poll, under any spelling of its
// name: the worker's own file from its start holds no request, the request
// comes later in a file another program spelled its own way.
TEST(WorkerLife, quitPollEndsTheWorkerOnceWithinItsInterval)
{
    for (const char *spelling : {"BTD_quit.ini", "btd_quit.ini", "BTD_QUIT.INI"}) {
        SCOPED_TRACE(spelling);
        QTemporaryDir dir;
        VirtualScheduler scheduler;
        int quits = 0;
        QuitPoll poll(scheduler, dir.path(), [&] { ++quits; });
        poll.start();
        scheduler.advance(4000);
        EXPECT_EQ(quits, 0);
        const QString own = dir.path() + "/BTD_quit.ini";
        put(own, "[BDT]\r\nclose_flag=0\r\n");
        scheduler.advance(1500);
        EXPECT_EQ(quits, 0);
        // Written a while before the request.
        QFile ownFile(own);
        ASSERT_TRUE(ownFile.open(QIODevice::ReadWrite));
        ASSERT_TRUE(ownFile.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
        ownFile.close();
        put(dir.path() + "/" + spelling, "[BDT]\r\nclose_flag=1\r\n");
        scheduler.advance(1500);
        EXPECT_EQ(quits, 1);
        EXPECT_FALSE(poll.isActive());
        scheduler.advance(6000);
        EXPECT_EQ(quits, 1);
    }
}

// The set is stored at every change and read back in its checked form only.
TEST(WorkerLife, pairedByUsIsStoredAtEveryChangeAndReadsBackOnlyAddresses)
{
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/temp/paired_by_us.txt");
    PairedByUs set(dir.path());
    EXPECT_TRUE(set.load());
    set.insert(QStringLiteral("(00:11:22:33:44:01)"));
    set.insert(QStringLiteral("(00:11:22:33:44:02)"));
    set.insert(QStringLiteral("(00:11:22:33:44:01)"));
    EXPECT_TRUE(set.stored());
    EXPECT_EQ(readAll(file), "(00:11:22:33:44:01)\n(00:11:22:33:44:02)\n");
    EXPECT_TRUE(set.remove(QStringLiteral("(00:11:22:33:44:01)")));
    EXPECT_FALSE(set.remove(QStringLiteral("(00:11:22:33:44:01)")));
    EXPECT_EQ(readAll(file), "(00:11:22:33:44:02)\n");

    put(file, "(00:11:22:33:44:02)\r\n../../etc\n\n00:11:22:33:44:03\n(00:11:22:33:44:02)\n(00:11:22:33:44)\n");
    PairedByUs next(dir.path());
    EXPECT_TRUE(next.load());
    EXPECT_EQ(next.addresses(),
              (QStringList{QStringLiteral("(00:11:22:33:44:02)"), QStringLiteral("00:11:22:33:44:03")}));
    next.clear();
    EXPECT_FALSE(QFile::exists(file));
}

// At exit every pairing of ours goes. One the service refused stays for the
// next run, one the stack does not know goes; a service that leaves an
// unpairing unanswered ends the step, and that address and the ones after
// it stay for the next run.
TEST(WorkerLife, exitUnpairsOursAndKeepsWhatWasNotUnpairedForTheNextRun)
{
    VirtualScheduler scheduler;
    FakeBtScenario scenario;
    const QString a = QStringLiteral("(00:11:22:33:44:01)"), b = QStringLiteral("(00:11:22:33:44:02)"),
                  c = QStringLiteral("(00:11:22:33:44:03)"), d = QStringLiteral("(00:11:22:33:44:04)"),
                  unknown = QStringLiteral("(00:11:22:33:44:0E)");
    for (const QString &address : {a, b, c, d}) {
        FakeBtDevice device;
        device.address = address;
        device.name = QStringLiteral("OXI");
        device.paired = true;
        scenario.devices.append(device);
    }
    scenario.devices[1].unpairError = int(BtError::Failed);
    scenario.devices[2].unpairError = int(BtError::Timeout);
    FakeBluetooth bluetooth(scheduler, scenario);
    QTemporaryDir dir;
    PairedByUs set(dir.path());
    for (const QString &address : {a, b, unknown, c, d})
        set.insert(address);

    set.unpairAll(bluetooth);
    EXPECT_EQ(bluetooth.calls(), (QStringList{"unpair " + a, "unpair " + b, "unpair " + unknown, "unpair " + c}));
    EXPECT_EQ(set.addresses(), (QStringList{b, c, d}));
    PairedByUs next(dir.path());
    ASSERT_TRUE(next.load());
    EXPECT_EQ(next.addresses(), (QStringList{b, c, d}));

    // The next run's service answers: the set empties and its file goes.
    scenario.devices[1].unpairError = 0;
    scenario.devices[2].unpairError = 0;
    FakeBluetooth answering(scheduler, scenario);
    next.unpairAll(answering);
    EXPECT_TRUE(next.addresses().isEmpty());
    EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/temp/paired_by_us.txt")));
}
