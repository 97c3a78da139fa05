// The updater from its start to its end over a real program folder and a
// server on 127.0.0.1, its timers in virtual time, the main program and the
// Bluetooth worker played by fake peers.
#include "testkeys.h"
#include "updaterengine.h"

#include "foldersum.h"
#include "httptestserver.h"
#include "shippedlan.h"
#include "tl/inifile.h"
#include "tl/languagefiles.h"
#include "tl/platform/fakepeers.h"
#include "tl/platform/fakeprocesses.h"
#include "tl/platform/fakesystemlanguage.h"
#include "tl/platform/fakevolumes.h"
#include "tl/platform/virtualscheduler.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tl::updater {
namespace {

using Route = tl::testing::HttpTestServer::Route;
using testing::TarEntry;

// A file that can't be opened gives an empty array, the same as an empty file, so a missing file
// fails a comparison with real content and needs no check of its own.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates the parent folders first, which lets a test lay out paths such as
// download_files/backup/Corvenna in one call. The file closes as f goes out of scope, so an engine
// started afterwards reads the full content.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
}

// message() returns at once instead of waiting for a user, so the engine runs on without one.
// Tests clear the record by assigning a fresh RecordingView: the engine holds a reference to this
// very object, which stays valid through the assignment.
class RecordingView final : public IUpdaterView
{
public:
    void setCaption(const QString &c) override { caption = c; }
    void setProgress(qint64 p, qint64 m) override { progress.append({p, m}); }
    void setShown(bool s) override { shown = s; }
    void message(const QString &c, const QString &t) override { messages.append(c + QStringLiteral(" | ") + t); }
    void finish() override { finished = true; }

    QString caption;
    QList<QPair<qint64, qint64>> progress;
    bool shown = true;
    QStringList messages;
    bool finished = false;
};

// The program folder's content apart from what the updater keeps for
// itself (its download folder, logs, the hand-shake file, the note).
QByteArray programTreeHash(const QString &root)
{
    // download_files and temp are matched as prefixes, so everything below them is left out, as is
    // any other path starting with temp. The remaining names must match exactly.
    return tl::testing::folderContentChecksum(root, [](const QString &rel) {
        return rel.startsWith(QLatin1String("download_files")) || rel.startsWith(QLatin1String("temp"))
               || rel == QLatin1String("DownInfo.ini") || rel == QLatin1String("DownInfo.ini.lock")
               || rel == QLatin1String("MerravinNote.txt");
    });
}

// The fixture holds one program folder, one server and one virtual clock for the whole test, while
// the engine is replaced on each startEngine(). Several tests run more than one update this way,
// so state outside SetUp() carries over from one run to the next.
class UpdaterRun : public ::testing::Test
{
protected:
    // Tests with several cases call this again between them. It rewrites the program files and the
    // four served files, which undoes what a case changed there, but it leaves the view, the fake
    // peers, the volumes and the clock as they are.
    void SetUp() override
    {
        app = tmp.path();
        writeFile(app + QStringLiteral("/Corvenna"), "old program");
        writeFile(app + QStringLiteral("/lan/para.ini"),
                  "[parameter]\r\nlan=2\r\nver=6.1.0.0\r\nhospitalname=St. Ives\r\nhosptel=123\r\n");
        writeFile(app + QStringLiteral("/dev.ini"), "[System]\r\nCOM=3\r\n");
        // The engine takes the server address and the public key from this file in the program
        // folder. Cases about a missing configuration edit it after SetUp().
        IniFile urlDl(app + QStringLiteral("/urlDl.ini"));
        urlDl.writeString(QStringLiteral("parameter"), QStringLiteral("URL"), QString::fromLatin1(server.baseUrl()));
        // The key text must come from the same TestKey that signs in publish(), or each version
        // file would be refused.
        urlDl.writeString(QStringLiteral("parameter"), QStringLiteral("pubKey"), key.publicKeyText());
        package = testing::gzipBytes(testing::tarArchive({
            {"Corvenna.new", "new program", '0', {}, 0755},
            {"lan/para.ini", "[parameter]\r\nlan=0\r\nver=6.2.0.0\r\n"},
            {"lib/libx.so", "library"},
        }));
        note = "What is new:\r\n<b>not markup</b>\r\n";
        // Comes last because publish() hashes and measures package and note as they stand at that
        // moment.
        publish();
    }

    // The server's files, the version file signed.
    void publish(const QByteArray &files = "lanIdx1=Corvenna.new\r\nfile1=lan\\para.ini\r\nfile2=lib/libx.so\r\n",
                 const QByteArray &ver = "6.2.0.0")
    {
        // Gives the SHA-256 as lower-case hex, the form written into the [sha256] section.
        auto sha = [](const QByteArray &b) { return QCryptographicHash::hash(b, QCryptographicHash::Sha256).toHex(); };
        // Sums and sizes are taken from the members now. A case that sets package and then calls
        // publish() gets a correctly signed description of it; one that changes only the served
        // body afterwards leaves the signed values pointing at the old bytes. The default list
        // mixes a backslash and a slash as separators, though the archive entries use slashes.
        versionFile = "[parameter]\r\nver=" + ver + "\r\n[update]\r\nup_mode=0\r\n[files]\r\nexeName=Corvenna\r\n"
                      + files + "[sha256]\r\nQorv_files.tar.gz=" + sha(package) + "\r\nMerravinNoteEN.txt=" + sha(note)
                      + "\r\n[size]\r\nQorv_files.tar.gz=" + QByteArray::number(package.size())
                      + "\r\nMerravinNoteEN.txt=" + QByteArray::number(note.size()) + "\r\n";
        server.setBody("/Qorv_para.ini", versionFile);
        // The signature covers the exact bytes served above, so anything appended to the version
        // file later no longer matches it.
        server.setBody("/Qorv_para.ini.sig", key.signatureFile(versionFile));
        server.setBody("/MerravinNoteEN.txt", note);
        server.setBody("/Qorv_files.tar.gz", package);
    }

    // An earlier engine lives until the new one is constructed and is destroyed before start()
    // runs. The services are bound here, so volumesInUse and the other fakes must be set up
    // beforehand.
    void startEngine()
    {
        engine = std::make_unique<UpdaterEngine>(
            app,
            UpdaterServices{scheduler, peers, processes, language, *volumesInUse, transfers,
                            [](std::function<void()> work, std::function<void()> then) {
                                // Work and continuation run inline, so extraction and installation
                                // are complete within the timer tick that started them and the
                                // test needs no thread synchronisation.
                                work();
                                then();
                            }},
            view);
        engine->start();
    }

    // Real time for the network, then one step of virtual time; until the
    // condition holds or the virtual limit passes.
    bool runUntil(const std::function<bool()> &done, qint64 virtualLimitMs, qint64 stepMs = 1000, int realMs = 40)
    {
        // Two clocks are at work: sockets need real time, the engine's timers move only in
        // advance(). With a limit of 30000 and steps of 1000 there are at most 30 rounds of about
        // 40 ms, some 1.2 real seconds for 30 virtual ones.
        const qint64 end = scheduler.nowMs() + virtualLimitMs;
        // The condition is looked at between rounds only, so the virtual time on return is a whole
        // number of steps. A condition that is never true simply lets the given time pass.
        while (!done() && scheduler.nowMs() < end) {
            QElapsedTimer clock;
            clock.start();
            while (clock.elapsed() < realMs)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            scheduler.advance(stepMs);
        }
        // Asked once more because the last advance may have met the condition just as the limit
        // was reached.
        return done();
    }

    // Reads the file afresh on each call, since the engine writes it while the test waits. A
    // missing file or key gives 99, which differs from the -1, 0 and 1 used here, so a wait for 1
    // does not end early on it.
    int downInfo(const char *name) const
    {
        return IniFile(app + QStringLiteral("/DownInfo.ini"))
            .readInteger(QStringLiteral("parameter"), QString::fromLatin1(name), 99);
    }
    // Plays the main program's part of the hand-shake: 1 agrees, -1 declines. Nothing is signalled
    // to the engine, which sees the value when Timer_DLFile next polls the file.
    void answer(int permit)
    {
        IniFile(app + QStringLiteral("/DownInfo.ini"))
            .writeInteger(QStringLiteral("parameter"), QStringLiteral("updatePermit"), permit);
    }
    bool ended() const { return engine->phase() == UpdaterEngine::Phase::Ended; }
    // The shipped language files in the program folder's lan/.
    void shipLanguageFiles()
    {
        for (const QString &name : QDir(tl::testing::shippedLanDir()).entryList({QStringLiteral("*.ini")})) {
            // QFile::copy does not overwrite an existing file, so a copy left by an earlier call
            // has to go first.
            QFile::remove(app + QStringLiteral("/lan/") + name);
            QFile::copy(tl::testing::shippedLanDir() + QLatin1Char('/') + name, app + QStringLiteral("/lan/") + name);
        }
    }
    // Expected texts are read from the shipped file instead of being repeated here, so a reworded
    // English.ini does not break the tests. They fit because SetUp() selects language 2.
    static QString englishText(const char *key)
    {
        return IniFile(tl::testing::shippedLanDir() + QStringLiteral("/English.ini"))
            .readString(QStringLiteral("Var_def"), QString::fromLatin1(key));
    }
    QStringList downloadLeft() const
    {
        QStringList out;
        // Folders are listed along with files, so an empty folder left behind shows up too.
        QDirIterator it(app + QStringLiteral("/download_files"), QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        // The 15 characters skipped after the root are those of "/download_files", so an entry
        // reads like "/Qorv_para.ini", with its leading slash.
        while (it.hasNext())
            out << it.next().mid(app.size() + 15);
        // The iterator promises no order; sorting makes the list comparable with a fixed one.
        out.sort();
        return out;
    }

    tl::testing::HttpTestServer server;
    testing::TestKey key;
    QTemporaryDir tmp;
    QString app;
    QByteArray package, note, versionFile;
    platform::VirtualScheduler scheduler;
    platform::FakePeers peers;
    platform::FakeProcesses processes;
    platform::FakeSystemLanguage language{QStringLiteral("ENU")};
    platform::FakeVolumes volumes;
    // A pointer rather than the object itself, so a test can put its own IVolumes in place before
    // startEngine().
    const platform::IVolumes *volumesInUse = &volumes;
    NetworkTransfers transfers;
    RecordingView view;
    // Declared last and therefore destroyed first, while the scheduler, the peers, the transfers
    // and the view it refers to still exist.
    std::unique_ptr<UpdaterEngine> engine;
};

// Follows one update through the whole hand-shake: found, agreed to, held back while the main
// program and then the worker run, installed and restarted. The order of the setRunning() calls is
// what shows that each wait really holds.
TEST_F(UpdaterRun, AGoodUpdateReplacesTheFilesAndRestartsTheProgram)
{
    peers.setRunning(kMainTitle, true);
    startEngine();
    ASSERT_TRUE(runUntil([&] { return downInfo("updateFind") != 0 || ended(); }, 30000));
    EXPECT_EQ(downInfo("updateFind"), 1);
    EXPECT_EQ(downInfo("connected"), 1);
    EXPECT_EQ(IniFile(app + QStringLiteral("/DownInfo.ini"))
                  .readString(QStringLiteral("parameter"), QStringLiteral("newVer")),
              QStringLiteral("6.2.0.0"));
    EXPECT_EQ(readFile(app + QStringLiteral("/MerravinNote.txt")), note);
    EXPECT_FALSE(view.shown) << "hidden while the main program asks";

    // The user agrees; the main program and then the worker are still open.
    answer(1);
    ASSERT_TRUE(runUntil([&] { return engine->phase() == UpdaterEngine::Phase::WaitMain; }, 30000));
    peers.setRunning(kWorkerTitle, true);
    // The condition is never true, so this passes five steps of 2 s in which the engine could
    // wrongly go ahead. Little real time is needed because the package has already arrived.
    runUntil([] { return false; }, 10000, 2000, 5);
    EXPECT_EQ(readFile(app + QStringLiteral("/Corvenna")), "old program") << "nothing replaced while they run";
    EXPECT_TRUE(peers.closesSent.isEmpty()) << "the worker is asked only once the main program is gone";
    peers.setRunning(kMainTitle, false);
    // Two more 2-second steps with only the worker running, which must yield at least two close
    // requests.
    runUntil([] { return false; }, 4000, 2000, 5);
    EXPECT_GE(peers.closesSent.count(kWorkerTitle), 2) << "a close on every tick";
    // Checked while the worker is still open, so dev.ini must already be gone before the files are
    // replaced.
    EXPECT_FALSE(QFileInfo::exists(app + QStringLiteral("/dev.ini")));
    peers.setRunning(kWorkerTitle, false);

    ASSERT_TRUE(runUntil([&] { return ended(); }, 20000, 2000, 5));
    EXPECT_TRUE(engine->failure().isEmpty()) << engine->failure().toStdString();
    EXPECT_EQ(readFile(app + QStringLiteral("/Corvenna")), "new program");
    // The package entry carries mode 0755, and that must survive extraction and the swap or the
    // restart could not run the file.
    EXPECT_TRUE(QFileInfo(app + QStringLiteral("/Corvenna")).isExecutable());
    EXPECT_EQ(readFile(app + QStringLiteral("/lib/libx.so")), "library");
    const IniFile para(app + QStringLiteral("/lan/para.ini"));
    // The version comes from the package, while the language and the hospital name below are those
    // the user had before.
    EXPECT_EQ(para.readString(QStringLiteral("parameter"), QStringLiteral("ver")), QStringLiteral("6.2.0.0"));
    EXPECT_EQ(para.readInteger(QStringLiteral("parameter"), QStringLiteral("lan"), 0), 2);
    EXPECT_EQ(para.readString(QStringLiteral("parameter"), QStringLiteral("hospitalname")), QStringLiteral("St. Ives"));
    EXPECT_EQ(view.messages,
              QStringList{QStringLiteral("Tessaloom | The software has been updated successfully! ( V6.2.0.0 )")});
    ASSERT_EQ(processes.calls.size(), 1);
    EXPECT_EQ(processes.calls[0].program, app + QStringLiteral("/Corvenna"));
    // A detached process does not end with its parent, which matters as the updater finishes right
    // after starting it.
    EXPECT_TRUE(processes.calls[0].detached);
    EXPECT_TRUE(view.finished);

    // The log ends with a line break, so the last piece of the split is empty and the final line
    // sits at size() - 2.
    const QStringList log = QString::fromUtf8(readFile(engine->logPath())).split(QLatin1Char('\n'));
    EXPECT_TRUE(log.value(0).endsWith(QLatin1String(" created")));
    EXPECT_TRUE(log.value(1).startsWith(QStringLiteral("start to connect ") + QString::fromLatin1(server.baseUrl())));
    EXPECT_TRUE(log.contains(QStringLiteral("lanCnt = 1")));
    EXPECT_TRUE(log.contains(QStringLiteral("fileDLCnt = 2")));
    EXPECT_TRUE(log.value(log.size() - 2).startsWith(QLatin1String("program end at: ")));
    // The install's progress was shown, and nothing it needed stays behind.
    ASSERT_FALSE(view.progress.isEmpty());
    EXPECT_EQ(view.progress.last().first, view.progress.last().second);
    // The note, the version file and its signature may stay; the package, the extracted files, the
    // backup and the journal must be gone.
    EXPECT_EQ(downloadLeft(), (QStringList{QStringLiteral("/MerravinNoteEN.txt"), QStringLiteral("/Qorv_para.ini"),
                                           QStringLiteral("/Qorv_para.ini.sig")}));
}

// Lays out by hand what a crash in the middle of the swap leaves: the old file in place and in the
// backup, the new one beside it as Corvenna.new, and a journal in state Swapping.
TEST_F(UpdaterRun, AnInstallCutShortIsFinishedBeforeTheDownloadFolderIsClearedAndTheUserIsTold)
{
    shipLanguageFiles();
    const QString download = app + QStringLiteral("/download_files");
    writeFile(download + QStringLiteral("/backup/Corvenna"), "old program");
    writeFile(app + QStringLiteral("/Corvenna.new"), "new program");
    InstallJournal journal;
    journal.state = InstallJournal::State::Swapping;
    journal.version = QStringLiteral("6.2.0.0");
    // The 11 is the length in bytes of "new program", the content staged above.
    journal.items = {{QStringLiteral("Corvenna"), true, 11}};
    writeFile(download + QStringLiteral("/install.journal"), journal.toBytes());
    // (no key: the updater ends right after its start)
    IniFile(app + QStringLiteral("/urlDl.ini")).writeString(QStringLiteral("parameter"), QStringLiteral("pubKey"), {});
    startEngine();
    // No time has been run: recovery takes place inside start() itself, ahead of any timer or
    // transfer.
    EXPECT_EQ(engine->recovery().outcome, Recovery::Finished);
    ASSERT_FALSE(view.messages.isEmpty());
    EXPECT_EQ(view.messages.first(), QStringLiteral("Tessaloom Update | ") + englishText("updFinished"));
    EXPECT_EQ(readFile(app + QStringLiteral("/Corvenna")), "new program");
    EXPECT_FALSE(QFileInfo::exists(app + QStringLiteral("/Corvenna.new")));
    // The backup and the journal are gone as well, so clearing the folder came after they had
    // served the recovery.
    EXPECT_TRUE(downloadLeft().isEmpty()) << downloadLeft().join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(view.messages.value(1), QStringLiteral("Tessaloom Update | ") + englishText("updNotConfigured"));
    const QString log = QString::fromUtf8(readFile(engine->logPath()));
    EXPECT_TRUE(log.contains(QLatin1String("interrupted install finished (6.2.0.0)"))) << log.toStdString();
}

TEST_F(UpdaterRun, NoNewerVersionOrADeclineEndsTheUpdater)
{
    publish("lanIdx1=Corvenna.new\r\n", "6.1.0.0");
    peers.setRunning(kMainTitle, true);
    startEngine();
    ASSERT_TRUE(runUntil([&] { return ended(); }, 30000));
    // The result goes to the main program through DownInfo.ini, with -1 for no update.
    EXPECT_EQ(downInfo("updateFind"), -1);
    EXPECT_TRUE(view.messages.isEmpty()) << "the main program says it";
    // Started alone, the updater says it itself.
    peers.setRunning(kMainTitle, false);
    shipLanguageFiles();
    view = RecordingView();
    startEngine();
    ASSERT_TRUE(runUntil([&] { return ended(); }, 30000));
    EXPECT_EQ(view.messages, QStringList{QStringLiteral("Tessaloom Update | ") + englishText("updNothingNewer")})
        << view.messages.join(QLatin1Char('/')).toStdString();

    publish();
    view = RecordingView();
    startEngine();
    ASSERT_TRUE(runUntil([&] { return downInfo("updateFind") == 1; }, 30000));
    answer(-1);
    const qint64 answeredAt = scheduler.nowMs();
    // Limit and step are both 1000, so there is a single round and the decline has to be noticed
    // within one virtual second.
    ASSERT_TRUE(runUntil([&] { return ended(); }, 1000, 1000, 5));
    EXPECT_LE(scheduler.nowMs() - answeredAt, 1000);
    EXPECT_TRUE(processes.calls.isEmpty());
    EXPECT_EQ(readFile(app + QStringLiteral("/Corvenna")), "old program");
}

// Each case breaks one thing and then expects the same outcome: the matching refusal, a single box
// with its text, no program started, an unchanged program folder and no package or extracted files
// left.
TEST_F(UpdaterRun, ABadUpdateLeavesTheProgramFolderAsItWasAndSaysWhy)
{
    const QByteArray goodPackage = package;
    struct Case {
        const char *what;
        // Runs after SetUp(), so it changes a fresh, correctly signed update.
        std::function<void()> arrange;
        Refusal refusal;
        const char *text; // [Var_def] key of the box's text
    } cases[] = {
        {"tampered package",
         [&] { server.setBody("/Qorv_files.tar.gz", goodPackage.left(goodPackage.size() - 1) + "x"); },
         Refusal::Damaged, "updDamaged"},
        {"tampered version file", [&] { server.setBody("/Qorv_para.ini", versionFile + "\r\nfile3=x\r\n"); },
         Refusal::BadSignature, "updBadSignature"},
        {"missing signature", [&] { server.setBody("/Qorv_para.ini.sig", {}); }, Refusal::BadSignature,
         "updBadSignature"},
        {"no version file", [&] { server.setRoute("/Qorv_para.ini", Route(404)); }, Refusal::NoConnection,
         "updNoConnection"},
        {"traversal entry", [&] { publish("lanIdx1=Corvenna.new\r\nfile1=../outside\r\n"); }, Refusal::Unsafe,
         "updUnsafe"},
        {"absolute entry", [&] { publish("lanIdx1=/etc/passwd\r\n"); }, Refusal::Unsafe, "updUnsafe"},
        {"link in the package",
         [&] {
             package = testing::gzipBytes(testing::tarArchive({{"Corvenna.new", "new"}, {"lan", {}, '2', "/tmp"}}));
             // Published again so that hash and size match the new package; the link inside it is
             // then the sole reason to refuse.
             publish("lanIdx1=Corvenna.new\r\n");
         },
         Refusal::Unsafe, "updUnsafe"},
        {"pax path leading out",
         [&] {
             package = testing::gzipBytes(testing::tarArchive(
                 {{"Corvenna.new", "new"}, testing::paxHeader({{"path", "../outside"}}), {"harmless", "evil"}}));
             // A pax path record replaces the name of the entry after it, so "harmless" would be
             // written to ../outside if just the plain header name were checked.
             publish("lanIdx1=Corvenna.new\r\n");
         },
         Refusal::Unsafe, "updUnsafe"},
        {"package lacks a listed file", [&] { publish("lanIdx1=Corvenna.new\r\nfile1=not/there\r\n"); },
         Refusal::Damaged, "updDamaged"},
        // A server sending more than a file may hold sends a damaged file;
        // the connection did nothing wrong.
        {"version file above its limit",
         [&] { server.setBody("/Qorv_para.ini", versionFile + QByteArray(UpdaterEngine::kVersionFileMax, ';')); },
         Refusal::Damaged, "updDamaged"},
        {"signature above its limit",
         [&] { server.setBody("/Qorv_para.ini.sig", QByteArray(UpdaterEngine::kSignatureMax + 1, 'A')); },
         Refusal::Damaged, "updDamaged"},
        {"package longer than signed", [&] { server.setBody("/Qorv_files.tar.gz", goodPackage + "more"); },
         Refusal::Damaged, "updDamaged"},
        {"package that unpacks past its limit",
         [&] {
             package = testing::gzipBytes(testing::tarArchive({{"Corvenna.new", "new"},
                                                               testing::paxHeader({{"size", "9999999999"}}),
                                                               {"huge", QByteArray(4096, 'h')}}));
             // The pax header claims 9999999999 bytes for an entry that holds 4096, so the claimed
             // size alone must stop the extraction.
             publish("lanIdx1=Corvenna.new\r\n");
         },
         Refusal::Damaged, "updDamaged"},
        {"Content-Length above the body",
         [&] {
             Route r;
             r.body = goodPackage;
             // Promises ten bytes that never come. The transfer ends early, which counts as a lost
             // connection and not as a damaged file.
             r.contentLength = goodPackage.size() + 10;
             server.setRoute("/Qorv_files.tar.gz", r);
         },
         Refusal::NoConnection, "updNoConnection"},
        {"no key",
         [&] {
             IniFile(app + QStringLiteral("/urlDl.ini"))
                 .writeString(QStringLiteral("parameter"), QStringLiteral("pubKey"), {});
         },
         Refusal::NotConfigured, "updNotConfigured"},
        {"plain http off this machine",
         [&] {
             IniFile(app + QStringLiteral("/urlDl.ini"))
                 .writeString(QStringLiteral("parameter"), QStringLiteral("URL"),
                              QStringLiteral("http://update.example/"));
         },
         Refusal::NotConfigured, "updNotConfigured"},
        // Last: the volume stays short from here on.
        {"too little free space", [&] { volumes.setSpace(app + QStringLiteral("/download_files"), 1 << 30, 3 << 20); },
         Refusal::NoSpace, "updNoSpace"},
    };
    for (const Case &c : cases) {
        SetUp();
        shipLanguageFiles();
        c.arrange();
        // Taken after arrange(), because some cases edit urlDl.ini and that edit must not look
        // like a change made by the engine.
        const QByteArray before = programTreeHash(app);
        view = RecordingView();
        processes.calls.clear();
        startEngine();
        // Some cases fail before the question is asked and others only after the answer, so either
        // event ends this wait. The answer written next goes to a file that the tree hash leaves
        // out.
        runUntil([&] { return downInfo("updateFind") == 1 || ended(); }, 30000);
        answer(1);
        runUntil([&] { return ended(); }, 120000, 2000);
        EXPECT_TRUE(ended()) << c.what;
        EXPECT_FALSE(engine->failure().isEmpty()) << c.what;
        EXPECT_EQ(engine->refusal(), c.refusal) << c.what << ": " << engine->failure().toStdString();
        QString text = englishText(c.text);
        // The free space is 3 << 20 bytes, so 3 MiB. The need is the 16 MiB margin plus a package
        // of far less than 1 MiB, which rounds up to 17.
        if (c.refusal == Refusal::NoSpace)
            text = text.arg(QStringLiteral("17"), QStringLiteral("3"));
        EXPECT_EQ(view.messages, QStringList{QStringLiteral("Tessaloom Update | ") + text}) << c.what;
        EXPECT_TRUE(processes.calls.isEmpty()) << c.what;
        EXPECT_EQ(programTreeHash(app), before) << c.what;
        // This is where an entry named ../outside would land, next to the program folder and so
        // beyond the reach of the tree hash.
        EXPECT_FALSE(QFileInfo::exists(app + QStringLiteral("/../outside"))) << c.what;
        EXPECT_TRUE(downloadLeft().filter(QStringLiteral("tempdl2")).isEmpty()) << c.what;
        EXPECT_FALSE(downloadLeft().contains(QStringLiteral("/Qorv_files.tar.gz"))) << c.what;
    }
    // Without language files the box keeps the one failure text.
    QDir(app + QStringLiteral("/lan")).removeRecursively();
    // Runs after the folder is removed and brings back para.ini alone, so no language file is
    // there to supply a text.
    SetUp();
    server.setRoute("/Qorv_para.ini", Route(404));
    view = RecordingView();
    startEngine();
    runUntil([&] { return ended(); }, 30000);
    EXPECT_EQ(view.messages, QStringList{QStringLiteral("Tessaloom Update | Fail to connect server !")});
}

// The free space is watched on what is written, not taken from the gzip
// trailer: the moment it falls under what is left plus the margin the
// extraction stops with the space text, and what was unpacked is removed.
TEST_F(UpdaterRun, FreeSpaceIsCheckedOnWhatIsWrittenNotOnTheGzipTrailer)
{
    constexpr qint64 MiB = 1024 * 1024;
    const QString download = app + QStringLiteral("/download_files");
    // Another program fills the disk four times as fast as the extraction.
    struct FallingVolumes final : platform::IVolumes {
        QList<Volume> mounted() const override { return {}; }
        QString label(const QString &) const override { return {}; }
        Space space(const QString &) const override
        {
            // Measures what the extraction has written so far by adding up the files in its
            // folder. Before that folder exists the sum is 0 and the free space is start.
            qint64 written = 0;
            QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext())
                written += it.nextFileInfo().size();
            mostWritten = qMax(mostWritten, written);
            // Each byte written costs four bytes of free space, as if another program wrote three
            // for each of ours.
            return {true, 1 << 30, start - 4 * written};
        }
        QString folder;
        qint64 start = 0;
        mutable qint64 mostWritten = 0;
    } falling;
    falling.folder = download + QStringLiteral("/tempdl2");
    const QByteArray library(8 * MiB, 'L');
    const QList<TarEntry> entries{{"Corvenna.new", "new program"}, {"lib/libx.so", library}};
    struct Case {
        const char *what;
        QByteArray package;
        const platform::IVolumes *volumes;
    } cases[] = {
        // A second gzip member holding only the end blocks: the trailer
        // tells 1 KiB, the archive unpacks to 8 MiB.
        {"multi-member gzip on a short volume",
         testing::gzipBytes(testing::tarArchive(entries).chopped(1024)) + testing::gzipBytes(QByteArray(1024, '\0')),
         &volumes},
        {"free space falling while the files are written", testing::gzipBytes(testing::tarArchive(entries)), &falling},
    };
    for (const Case &c : cases) {
        SetUp();
        shipLanguageFiles();
        package = c.package;
        publish("lanIdx1=Corvenna.new\r\nfile1=lib/libx.so\r\n");
        // Free space is 16 + 2 = 18 MiB. That covers the margin and the small compressed package,
        // but not the 8 MiB the archive unpacks to.
        volumes.setSpace(download, 1 << 30, UpdaterEngine::kSpaceMargin + 2 * MiB);
        // Starts at 16 + 8 + 2 = 26 MiB, enough for the 24 MiB needed at first. After w MiB
        // written, 26 - 4w is free and 24 - w is needed, so the space runs short once w passes
        // about two thirds of a MiB.
        falling.start = UpdaterEngine::kSpaceMargin + library.size() + 2 * MiB;
        volumesInUse = c.volumes;
        const QByteArray before = programTreeHash(app);
        view = RecordingView();
        startEngine();
        ASSERT_TRUE(runUntil([&] { return downInfo("updateFind") == 1 || ended(); }, 30000)) << c.what;
        answer(1);
        runUntil([&] { return ended(); }, 120000, 2000);
        ASSERT_TRUE(ended()) << c.what;
        EXPECT_EQ(engine->refusal(), Refusal::NoSpace) << c.what << ": " << engine->failure().toStdString();
        QString text = englishText("updNoSpace");
        // The placeholders become plain words before escaping, since escape() would put a
        // backslash before the percent sign and they would no longer be found. Afterwards the
        // words turn into digit groups.
        text.replace(QStringLiteral("%1"), QStringLiteral("NEEDED"))
            .replace(QStringLiteral("%2"), QStringLiteral("FREE"));
        QString pattern = QRegularExpression::escape(text);
        pattern.replace(QStringLiteral("NEEDED"), QStringLiteral("(\\d+)"))
            .replace(QStringLiteral("FREE"), QStringLiteral("(\\d+)"));
        ASSERT_EQ(view.messages.size(), 1) << c.what;
        const QRegularExpressionMatch shown =
            QRegularExpression(QStringLiteral("^Tessaloom Update \\| ") + pattern + QLatin1Char('$'))
                .match(view.messages.first());
        ASSERT_TRUE(shown.hasMatch()) << c.what << ": " << view.messages.first().toStdString();
        // The exact amounts depend on when the check strikes, so just their relation is tested.
        EXPECT_GT(shown.captured(1).toLongLong(), shown.captured(2).toLongLong()) << c.what << ": needed over free";
        EXPECT_EQ(programTreeHash(app), before) << c.what;
        // The trailing slash limits this to things inside tempdl2; the empty folder itself may
        // remain.
        EXPECT_TRUE(downloadLeft().filter(QStringLiteral("tempdl2/")).isEmpty())
            << c.what << ": " << downloadLeft().join(QLatin1Char(' ')).toStdString();
        EXPECT_FALSE(downloadLeft().contains(QStringLiteral("/Qorv_files.tar.gz"))) << c.what;
    }
    // Unwatched, the extraction would write the full 8 MiB. The bound of 4 leaves room above the
    // two thirds of a MiB at which space runs short, since checks come at intervals.
    EXPECT_LT(falling.mostWritten, 4 * MiB) << "stopped at the first check that saw the space fall";
}

TEST_F(UpdaterRun, StallsFailAfterTwelveOrFiftySecondsWithoutProgress)
{
    Route stall;
    stall.stall = true;
    server.setRoute("/Qorv_para.ini", stall);
    startEngine();
    // Twelve seconds make twelve ticks of Timer_note, exactly kCheckTicks, and the failure needs
    // one tick more. The 2 s that follow supply it.
    runUntil([] { return false; }, 12000);
    EXPECT_FALSE(ended()) << "12 ticks are allowed";
    runUntil([&] { return ended(); }, 2000);
    EXPECT_TRUE(ended());
    EXPECT_EQ(view.messages.size(), 1);

    // Publishing again also replaces the stalled route of the version file, so the second half
    // gets as far as the package.
    SetUp();
    server.setRoute("/Qorv_files.tar.gz", stall);
    view = RecordingView();
    startEngine();
    ASSERT_TRUE(runUntil([&] { return downInfo("updateFind") == 1; }, 30000));
    answer(1);
    ASSERT_TRUE(runUntil([&] { return engine->phase() == UpdaterEngine::Phase::Downloading; }, 2000));
    const qint64 from = scheduler.nowMs();
    runUntil([&] { return ended(); }, 60000, 2000, 5);
    EXPECT_TRUE(ended());
    // The count must pass kUpdateTicks: 25 ticks without progress are allowed and the 26th fails,
    // so 26 * 2 s = 52 s.
    EXPECT_EQ(scheduler.nowMs() - from, 52000) << "26 ticks of 2 s";
}

TEST_F(UpdaterRun, ADripThatKeepsComingResetsTheTickCount)
{
    Route drip;
    drip.body = package;
    drip.dripMs = 25;
    // About forty pieces at 25 ms take roughly one real second. At 20 ms of real time per 2-second
    // step that is some 50 steps, or about 100 virtual seconds. The lower bound of 1 keeps a
    // package under 40 bytes from dripping nothing.
    drip.dripBytes = qMax<int>(1, int(package.size() / 40));
    server.setRoute("/Qorv_files.tar.gz", drip);
    startEngine();
    ASSERT_TRUE(runUntil([&] { return downInfo("updateFind") == 1; }, 30000));
    answer(1);
    const qint64 from = scheduler.nowMs();
    // Every 2-second tick sees new bytes, so the 25-tick limit never runs out
    // although the transfer takes far more than 50 virtual seconds.
    ASSERT_TRUE(
        runUntil([&] { return ended() || engine->phase() == UpdaterEngine::Phase::Closing; }, 400000, 2000, 20));
    EXPECT_TRUE(engine->failure().isEmpty()) << engine->failure().toStdString();
    EXPECT_GT(scheduler.nowMs() - from, 60000) << "longer than 25 ticks without a failure";
    EXPECT_EQ(readFile(app + QStringLiteral("/Corvenna")), "new program");
}

// Every language file says each refusal and each recovery in its own words.
TEST(UpdaterLanguageFiles, EveryLanguageHasItsOwnRefusalAndRecoveryTexts)
{
    QStringList keys = refusalKeys();
    keys << QStringLiteral("updFinished") << QStringLiteral("updUndone");
    for (int language = 1; language <= 7; ++language) {
        const QString file = tl::testing::shippedLanDir() + QLatin1Char('/') + kLanguageFileNames[size_t(language)];
        const UpdaterTexts t = updaterTexts(language, tl::testing::shippedLanDir());
        EXPECT_EQ(t.languageFile, file);
        // Started anew for each language, so it catches two keys of one file that share a text.
        QSet<QString> seen;
        for (const QString &key : keys) {
            const QString text = IniFile(file).readString(QStringLiteral("Var_def"), key);
            EXPECT_FALSE(text.isEmpty()) << file.toStdString() << " " << key.toStdString();
            EXPECT_FALSE(seen.contains(text)) << file.toStdString() << " " << key.toStdString();
            seen.insert(text);
            // Language 2 is English itself; in the others a text equal to the English one counts
            // as not translated.
            if (language != 2) {
                EXPECT_NE(text, IniFile(tl::testing::shippedLanDir() + QStringLiteral("/English.ini"))
                                    .readString(QStringLiteral("Var_def"), key))
                    << file.toStdString() << " " << key.toStdString();
            }
        }
        // Both placeholders are needed because the engine fills in the space wanted and the space
        // free.
        const QString space = t.refusal(Refusal::NoSpace);
        EXPECT_TRUE(space.contains(QLatin1String("%1")) && space.contains(QLatin1String("%2"))) << file.toStdString();
        EXPECT_EQ(t.refusal(Refusal::Unsafe),
                  IniFile(file).readString(QStringLiteral("Var_def"), QStringLiteral("updUnsafe")));
    }
}

// A lan setting of 0 defers to the system language, where CHS gives 1, CHT gives 3 and DEU falls
// back to 2. Any other setting wins over the system, as 5 does with CHS.
TEST_F(UpdaterRun, LanguageAndTextsFollowTheSettingsAndTheSystem)
{
    struct Case {
        const char *lanSetting;
        const char *system;
        int language;
        const char *caption;
        const char *note;
    } cases[] = {
        {"0", "CHS", 1, "Tessaloom -检查更新", "MerravinNoteCN.txt"},
        {"0", "CHT", 3, "Tessaloom -檢查更新", "MerravinNoteTW.txt"},
        {"0", "DEU", 2, "Tessaloom Update", "MerravinNoteEN.txt"},
        {"5", "CHS", 5, "Tessaloom Update", "MerravinNoteEN.txt"},
    };
    for (const Case &c : cases) {
        IniFile(app + QStringLiteral("/lan/para.ini"))
            .writeString(QStringLiteral("parameter"), QStringLiteral("lan"), QString::fromLatin1(c.lanSetting));
        language.value = QString::fromLatin1(c.system);
        view = RecordingView();
        // Language, caption and texts are settled within start(), so they are checked before any
        // time is run.
        startEngine();
        EXPECT_EQ(engine->language(), c.language);
        EXPECT_EQ(view.caption, QString::fromUtf8(c.caption));
        EXPECT_EQ(engine->texts().noteName, QString::fromLatin1(c.note));
        // Lets the run get to its second transfer, or its end, before the next case replaces the
        // engine.
        runUntil([&] { return ended() || engine->transferIndex() == 1; }, 5000);
    }
}

} // namespace
} // namespace tl::updater
