// The main program's side of the update over a real program folder, with
// fake peers (the updater and the Bluetooth worker) and virtual time.
#include "core/mainwindow/updatehandshake.h"

#include "tl/apppaths.h"
#include "tl/inifile.h"
#include "tl/platform/fakepeers.h"
#include "tl/platform/fakeprocesses.h"
#include "tl/platform/virtualscheduler.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tl::core {
namespace {

// Both titles are the keys by which the fake peers are started, closed and looked up, so they have
// to match the titles UpdateHandshake uses; with a different one the expected close requests would
// not be recorded.
const QString kUpdaterTitle = QStringLiteral("Tessaloom Update");
const QString kWorkerTitle = QStringLiteral("Wireless Device");

// Drives a real UpdateHandshake over a temporary folder. The hooks write into one list, events, so
// a test checks the order of the steps as well as their presence. The handshake is declared last
// and so destroyed first, while the scheduler and the fakes it was given still exist.
class Handshake : public ::testing::Test
{
protected:
    void SetUp() override
    {
        paths = AppPaths::forAppDir(dir.path());
        // Without this file checkForUpdate starts no process, so each test begins with it in
        // place.
        writeFile(QStringLiteral("/Caddovel"), "updater");
        handshake = std::make_unique<UpdateHandshake>(
            paths, scheduler, peers, processes,
            UpdateHandshake::Texts{QStringLiteral("newest"), QStringLiteral("A new version is available:"),
                                   QStringLiteral("Tessaloom")},
            UpdateHandshake::Hooks{
                [this](bool on) { events << (on ? QStringLiteral("menu on") : QStringLiteral("menu off")); },
                [this](const QString &text, const QString &caption) {
                    // The caption comes first in the log: the "newest" text is recorded as
                    // "Tessaloom: newest".
                    events << caption + QStringLiteral(": ") + text;
                },
                [this](const QString &ask, const QString &note, bool) {
                    events << QStringLiteral("ask ") + ask;
                    shownNote = note;
                },
                [this] { events << QStringLiteral("close database"); },
                [this] { events << QStringLiteral("terminate"); }});
    }
    void writeFile(const QString &relative, const QByteArray &bytes)
    {
        // The name is given with its leading slash, as paths.app() gets it elsewhere in these
        // tests.
        QFile f(paths.app(relative));
        // Truncate makes each call replace the whole file, so keys from an earlier write do not
        // survive.
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        // The QFile destructor closes and flushes at the end of the function, so the handshake
        // finds the bytes on disk at the next tick.
        f.write(bytes);
    }
    IniFile downInfo() const { return IniFile(paths.app(QStringLiteral("/DownInfo.ini"))); }

    QTemporaryDir dir;
    AppPaths paths;
    platform::VirtualScheduler scheduler;
    platform::FakePeers peers;
    platform::FakeProcesses processes;
    QStringList events;
    QString shownNote;
    std::unique_ptr<UpdateHandshake> handshake;
};

// A "v" of either case anywhere in the text counts, not just at the start: "6.2 (rev)" stays as it
// is because of the one in "rev". An empty version still gets the letter and becomes "V".
TEST(UpdateVersionText, PutsAVInFrontOnlyWhenThereIsNone)
{
    const struct {
        const char *newVer, *shown;
    } cases[] = {{"6.2.0.0", "V6.2.0.0"},
                 {"v6.2", "v6.2"},
                 {"Ver 6.2", "Ver 6.2"},
                 {"", "V"},
                 {"6.2 (rev)", "6.2 (rev)"}};
    for (const auto &c : cases)
        EXPECT_EQ(updateVersionText(QString::fromLatin1(c.newVer)), QString::fromLatin1(c.shown)) << c.newVer;
}

TEST_F(Handshake, AnOldUpdaterIsClosedBeforeTheNewOneStarts)
{
    peers.setRunning(kUpdaterTitle, true);
    // Leftovers of an earlier run: taken at face value they would announce version 6.0 at once.
    writeFile(QStringLiteral("/DownInfo.ini"), "[parameter]\r\nupdateFind=1\r\nnewVer=6.0\r\n");
    handshake->checkForUpdate();
    EXPECT_EQ(events, QStringList{QStringLiteral("menu off")});
    // Each period sends one more close request while the old updater is still there, so two
    // periods give two entries and no start.
    scheduler.advance(2 * UpdateHandshake::kEndUpdateMs);
    EXPECT_EQ(peers.closesSent, (QStringList{kUpdaterTitle, kUpdaterTitle}));
    EXPECT_TRUE(processes.calls.isEmpty());

    peers.setRunning(kUpdaterTitle, false);
    // The next tick finds the title gone and starts the new updater without another close.
    scheduler.advance(UpdateHandshake::kEndUpdateMs);
    ASSERT_EQ(processes.calls.size(), 1);
    EXPECT_EQ(processes.calls[0].program, paths.app(QStringLiteral("/Caddovel")));
    EXPECT_TRUE(processes.calls[0].detached);
    EXPECT_TRUE(processes.calls[0].arguments.isEmpty());
    // The defaults 9 and "x" differ from the expected values, so a key that is missing cannot pass
    // as one that was reset.
    EXPECT_EQ(downInfo().readInteger(QStringLiteral("parameter"), QStringLiteral("updateFind"), 9), 0);
    EXPECT_EQ(downInfo().readString(QStringLiteral("parameter"), QStringLiteral("newVer"), QStringLiteral("x")),
              QString());
    // Control has passed from the first timer, which waits for the old updater to end, to the
    // second, which polls DownInfo.ini.
    EXPECT_FALSE(handshake->endUpdateActive());
    EXPECT_TRUE(handshake->updateActive());
}

TEST_F(Handshake, NoNewerVersionIsReportedAndTheMenuComesBack)
{
    handshake->checkForUpdate();
    // With no old updater running, one period is enough to reach the start.
    scheduler.advance(UpdateHandshake::kEndUpdateMs);
    scheduler.advance(5 * UpdateHandshake::kUpdateMs); // no file yet, then updateFind 0: still polling
    writeFile(QStringLiteral("/DownInfo.ini"), "[parameter]\r\nupdateFind=0\r\n");
    scheduler.advance(UpdateHandshake::kUpdateMs);
    EXPECT_TRUE(handshake->updateActive());
    // 0 means no result yet and keeps the polling alive; -1 ends it with the message, and the menu
    // is enabled after that.
    downInfo().writeInteger(QStringLiteral("parameter"), QStringLiteral("updateFind"), -1);
    scheduler.advance(UpdateHandshake::kUpdateMs);
    EXPECT_EQ(events, (QStringList{QStringLiteral("menu off"), QStringLiteral("Tessaloom: newest"),
                                   QStringLiteral("menu on")}));
    EXPECT_FALSE(handshake->updateActive());
}

TEST_F(Handshake, WithoutTheUpdaterCopyNothingStarts)
{
    // Takes away the copy SetUp wrote; 10000 ms of virtual time then pass without a process call.
    QFile::remove(paths.app(QStringLiteral("/Caddovel")));
    handshake->checkForUpdate();
    scheduler.advance(10000);
    EXPECT_EQ(events, QStringList{QStringLiteral("menu off")});
    EXPECT_TRUE(processes.calls.isEmpty());
}

TEST_F(Handshake, ANewerVersionIsAskedAndADeclineIsWrittenBack)
{
    handshake->checkForUpdate();
    // The start has to come before the file is written: it resets updateFind to 0 and newVer to
    // empty, which would wipe the answer prepared below.
    scheduler.advance(UpdateHandshake::kEndUpdateMs);
    writeFile(QStringLiteral("/DownInfo.ini"), "[parameter]\r\nupdateFind=1\r\nnewVer=6.2\r\n");
    writeFile(QStringLiteral("/MerravinNote.txt"), "Faster downloads\r\n<b>bold</b>\r\n");
    scheduler.advance(UpdateHandshake::kUpdateMs);
    // Entry 0 is "menu off". The question is the second text of Texts followed by the version in
    // brackets, with the V that updateVersionText adds to "6.2".
    EXPECT_EQ(events.value(1), QStringLiteral("ask A new version is available: ( V6.2 )"));
    // The note reaches the hook unchanged, with its tags as plain characters and its CR LF kept.
    EXPECT_EQ(shownNote, QStringLiteral("Faster downloads\r\n<b>bold</b>\r\n"));
    // Polling stops once the question is put, so the same updateFind=1 does not ask again.
    EXPECT_FALSE(handshake->updateActive());

    handshake->answered(false); // Cancel or the title-bar close
    EXPECT_EQ(downInfo().readInteger(QStringLiteral("parameter"), QStringLiteral("updatePermit"), 0), -1);
    EXPECT_EQ(events.last(), QStringLiteral("menu on"));
    EXPECT_FALSE(events.contains(QStringLiteral("terminate")));
}

// answered() works without a check before it, so the log has no "menu off", and DownInfo.ini does
// not exist until the answer is written.
TEST_F(Handshake, AgreeingClosesTheDatabaseAndTheWorkerAndEndsWithoutAQuestion)
{
    peers.setRunning(kWorkerTitle, true);
    peers.setRunning(QStringLiteral("Wireless Device_2"), true);
    handshake->answered(true);
    EXPECT_EQ(downInfo().readInteger(QStringLiteral("parameter"), QStringLiteral("updatePermit"), 0), 1);
    EXPECT_EQ(events,
              (QStringList{QStringLiteral("menu on"), QStringLiteral("close database"), QStringLiteral("terminate")}));
    // The worker stays up here, so the full three requests go out. The match is on the whole
    // title: "Wireless Device_2" gets none.
    EXPECT_EQ(peers.closesSent, (QStringList{kWorkerTitle, kWorkerTitle, kWorkerTitle}))
        << "per-bed workers get nothing";

    // A worker gone after the first close: the second finds nothing and
    // the third is not sent.
    peers.closesSent.clear();
    peers.closeEndsProgram = true;
    handshake->answered(true);
    EXPECT_EQ(peers.closesSent, (QStringList{kWorkerTitle, kWorkerTitle}));
}

TEST(ReleaseNote, IsReadAsPlainTextWithASizeCap)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/MerravinNote.txt");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    // The literal is split because a hex escape takes in every hex digit that follows: joined up,
    // "\xBFabc" would be read as one oversized escape. The file is 3 + 3 + 1000 = 1006 bytes.
    f.write("\xEF\xBB\xBF"
            "abc"
            + QByteArray(1000, 'x'));
    f.close();
    // The cap counts bytes before decoding and includes the byte order mark: 6 bytes are 3 of mark
    // and 3 of text.
    EXPECT_EQ(readReleaseNote(path, 6), QStringLiteral("abc"));
    // 1006 bytes less the 3 of the mark; the default cap therefore lies no lower than 1006.
    EXPECT_EQ(readReleaseNote(path).size(), 1003);
    EXPECT_TRUE(readReleaseNote(dir.path() + QStringLiteral("/none")).isEmpty());
}

} // namespace
} // namespace tl::core
