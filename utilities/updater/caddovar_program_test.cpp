// The updater program itself, started as the main program starts it: as the
// working copy in a program folder, one copy at a time; and the whole update
// between the real updater and a stand-in main program that takes part in the
// hand-shake, against a signed update served from 127.0.0.1.
#include "childprocess.h"
#include "testkeys.h"

#include "foldersum.h"
#include "httptestserver.h"
#include "tl/inifile.h"
#include "tl/platform/localpeers.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(CaddovarProgram, WithoutAKeyItReportsTheFailureAndEndsLeavingTheHandshakeFileAtZero)
{
    QTemporaryDir folder, runtime;
    const QString copy = folder.path() + QStringLiteral("/Caddovel");
    // Copied under the working copy's name into a folder of its own, so that what the updater
    // writes stays in the temporary folder.
    ASSERT_TRUE(QFile::copy(QStringLiteral(TL_CADDOVAR), copy));
    QDir(folder.path()).mkdir(QStringLiteral("download_files"));
    // Stands for the remains of an earlier download, which must be cleared even in a run that
    // fails.
    QFile stale(folder.path() + QStringLiteral("/download_files/stale.part"));
    stale.open(QIODevice::WriteOnly);
    stale.close();
    // A runtime folder of its own keeps an updater already running on this account from being
    // taken for the first copy.
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    qputenv("TESSALOOM_UNATTENDED", "1");

    QElapsedTimer clock;
    clock.start();
    const auto result = tl::testsupport::runChild({copy.toStdString()});
    // The failure is told in the log and the hand-shake file; the exit status stays 0.
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_LT(clock.elapsed(), 30000);

    const tl::IniFile info(folder.path() + QStringLiteral("/DownInfo.ini"));
    // 9 is the value returned when a key is missing, so reading 0 shows that the key was really
    // written.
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
    // Set before both the claim and the child, so that the two look for the name in the same
    // place.
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    tl::platform::LocalPeers peers;
    std::unique_ptr<tl::platform::IPresence> running;
    // The test process takes the updater's name itself and so plays the first copy. running holds
    // the claim until the test ends.
    ASSERT_EQ(peers.claim(QStringLiteral("Tessaloom Update"), &running), tl::platform::IPeers::Claim::Acquired);

    const auto result = tl::testsupport::runChild({copy.toStdString()});
    // Only the program itself is left in the folder: the second copy made no log, no hand-shake
    // file and no download folder.
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("Caddovel")});
}

using tl::updater::testing::gzipBytes;
using tl::updater::testing::tarArchive;

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT_TRUE returns from the enclosing function, which must be void for that; a failed open ends
// this helper, not its caller.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A program folder holding the stand-in main program (as Corvenna) and the
// updater's working copy, its settings pointing at a server on 127.0.0.1
// that holds a signed update to 6.2.0.0 whose main program is the stand-in
// with a few bytes more.
class UpdateEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        app = folder.path();
        ASSERT_TRUE(QFile::copy(QStringLiteral(TL_CADDOVAR), app + QStringLiteral("/Caddovel")));
        oldMain = readAll(QStringLiteral(TL_HANDSHAKE_STUB));
        ASSERT_FALSE(oldMain.isEmpty());
        writeAll(app + QStringLiteral("/Corvenna"), oldMain);
        const auto exe = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
        QFile::setPermissions(app + QStringLiteral("/Corvenna"), exe);
        // lan and hospitalname are the user's settings, which an update must leave alone. ver is
        // the installed version, which it must replace.
        writeAll(app + QStringLiteral("/lan/para.ini"),
                 "[parameter]\r\nlan=2\r\nver=6.1.0.0\r\nhospitalname=St. Ives\r\n");
        writeAll(app + QStringLiteral("/stub.ini"), "[stub]\r\nanswer=1\r\n");
        tl::IniFile urlDl(app + QStringLiteral("/urlDl.ini"));
        // Address and public key share one settings file. Without the key the updater would stop,
        // as the first test in this file shows.
        urlDl.writeString(QStringLiteral("parameter"), QStringLiteral("URL"), QString::fromLatin1(server.baseUrl()));
        urlDl.writeString(QStringLiteral("parameter"), QStringLiteral("pubKey"), key.publicKeyText());

        newMain = oldMain + "\n6.2.0.0\n"; // still runs: nothing reads past the program's end
        package = gzipBytes(tarArchive({
            {"Corvenna.new", newMain, '0', {}, 0755},
            {"lan/para.ini", "[parameter]\r\nlan=0\r\nver=6.2.0.0\r\n"},
            {"lib/libx.so", "library"},
        }));
        // Two lines, because the question recorded by the main program is expected to quote only
        // the first.
        const QByteArray note = "What is new\r\nmore\r\n";
        auto sha = [](const QByteArray &b) { return QCryptographicHash::hash(b, QCryptographicHash::Sha256).toHex(); };
        // The file carries the digest and size of the package and the note, so its one signature
        // covers them as well: changed contents no longer match the signed values. The two file
        // entries use a backslash and a slash in turn, so both separators have to work.
        const QByteArray version =
            "[parameter]\r\nver=6.2.0.0\r\n[update]\r\nup_mode=0\r\n[files]\r\nexeName=Corvenna\r\n"
            "lanIdx1=Corvenna.new\r\nfile1=lan\\para.ini\r\nfile2=lib/libx.so\r\n[sha256]\r\nQorv_files.tar.gz="
            + sha(package) + "\r\nMerravinNoteEN.txt=" + sha(note) + "\r\n[size]\r\nQorv_files.tar.gz="
            + QByteArray::number(package.size()) + "\r\nMerravinNoteEN.txt=" + QByteArray::number(note.size()) + "\r\n";
        server.setBody("/Qorv_para.ini", version);
        // Signed over the very bytes served on the line above; any later change to version would
        // need a new signature.
        server.setBody("/Qorv_para.ini.sig", key.signatureFile(version));
        server.setBody("/MerravinNoteEN.txt", note);
        server.setBody("/Qorv_files.tar.gz", package);
    }

    // Starts the stand-in main program as a user would; the updater it
    // starts and the main program the updater restarts share its
    // XDG_RUNTIME_DIR, which is the family's own. Serves the update until
    // the updater has ended and the family's last program has reported.
    void runUpdate(int runsExpected)
    {
        // The changes are made on a copy of the environment, so they reach only the started
        // programs and not the test process.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.insert(QStringLiteral("TESSALOOM_UNATTENDED"), QStringLiteral("1"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess main;
        main.setProcessEnvironment(env);
        main.setWorkingDirectory(app);
        main.setProgram(app + QStringLiteral("/Corvenna"));
        main.start();
        ASSERT_TRUE(main.waitForStarted());

        // The folder is named explicitly because this process keeps its own XDG_RUNTIME_DIR.
        tl::platform::LocalPeers peers(runtime.path() + QStringLiteral("/tessaloom"));
        // All three conditions are needed. Before the updater starts, its name is free as well, so
        // a free name alone would look like an end; the log file shows that it has been running.
        auto updaterEnded = [&] {
            return main.state() == QProcess::NotRunning && QFile::exists(app + QStringLiteral("/temp/testu0.txt"))
                   && !peers.isRunning(QStringLiteral("Tessaloom Update"));
        };
        QElapsedTimer clock;
        clock.start();
        // The loop processes events instead of blocking, so the test server in this process can go
        // on answering. It gives up after 120 seconds; too few reports are then left for the
        // caller's comparison to show.
        while (clock.elapsed() < 120000 && !(updaterEnded() && runs().size() >= runsExpected))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        ASSERT_TRUE(updaterEnded()) << "the updater still runs";
        // The restarted program has reported by now; give a stray one a moment.
        QElapsedTimer settle;
        // Half a second for a program that should not have been started to write its line, which
        // matters most where no restart is expected.
        settle.start();
        while (settle.elapsed() < 500)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    QStringList runs() const
    {
        return QString::fromUtf8(readAll(app + QStringLiteral("/stub-runs.txt")))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QString updaterLog() const { return QString::fromUtf8(readAll(app + QStringLiteral("/temp/testu0.txt"))); }
    // Everything but what the updater and the stand-in keep for themselves.
    QByteArray programTree() const
    {
        // The names left out here change in a refused update too, so including them would make the
        // sums differ although nothing was installed.
        return tl::testing::folderContentChecksum(app, [](const QString &rel) {
            return rel.startsWith(QLatin1String("download_files")) || rel.startsWith(QLatin1String("temp"))
                   || rel.startsWith(QLatin1String("DownInfo.ini")) || rel == QLatin1String("MerravinNote.txt")
                   || rel.startsWith(QLatin1String("stub"));
        });
    }

    tl::testing::HttpTestServer server;
    tl::updater::testing::TestKey key;
    QTemporaryDir folder, runtime;
    QString app;
    QByteArray oldMain, newMain, package;
};

TEST_F(UpdateEndToEnd, AnAgreedUpdateIsInstalledAndTheNewMainProgramStarts)
{
    // Four lines come from the first main program and the fifth from the restarted one, which
    // already reports the new version.
    runUpdate(5);
    EXPECT_EQ(runs(),
              (QStringList{QStringLiteral("start 6.1.0.0"), QStringLiteral("asked: update ( V6.2.0.0 ) | What is new"),
                           QStringLiteral("database closed"), QStringLiteral("end"), QStringLiteral("start 6.2.0.0")}))
        << updaterLog().toStdString();
    EXPECT_EQ(readAll(app + QStringLiteral("/Corvenna")), newMain);
    EXPECT_TRUE(QFileInfo(app + QStringLiteral("/Corvenna")).isExecutable());
    EXPECT_EQ(readAll(app + QStringLiteral("/lib/libx.so")), "library");
    const tl::IniFile para(app + QStringLiteral("/lan/para.ini"));
    EXPECT_EQ(para.readString(QStringLiteral("parameter"), QStringLiteral("ver")), QStringLiteral("6.2.0.0"));
    EXPECT_EQ(para.readInteger(QStringLiteral("parameter"), QStringLiteral("lan"), 0), 2)
        << "the user's language stays";
    EXPECT_EQ(para.readString(QStringLiteral("parameter"), QStringLiteral("hospitalname")), QStringLiteral("St. Ives"));
    const tl::IniFile info(app + QStringLiteral("/DownInfo.ini"));
    EXPECT_EQ(info.readInteger(QStringLiteral("parameter"), QStringLiteral("updateFind"), 0), 1);
    EXPECT_EQ(info.readInteger(QStringLiteral("parameter"), QStringLiteral("updatePermit"), 0), 1);
    EXPECT_EQ(info.readString(QStringLiteral("parameter"), QStringLiteral("newVer")), QStringLiteral("6.2.0.0"));
    EXPECT_TRUE(updaterLog().contains(QLatin1String("program end at: ")));
    EXPECT_FALSE(updaterLog().contains(QLatin1String("failed")));
    EXPECT_TRUE(server.requests.contains("/Qorv_files.tar.gz"));
}

TEST_F(UpdateEndToEnd, ATamperedPackageIsRefusedAndNothingIsInstalled)
{
    QByteArray tampered = package;
    // Flipping one bit in the middle keeps the size as announced, so a check of the size alone
    // would pass; the digest has to catch it.
    tampered[tampered.size() / 2] = char(tampered[tampered.size() / 2] ^ 0x20);
    server.setBody("/Qorv_files.tar.gz", tampered);
    // Taken before the run, while the folder holds only what SetUp put there.
    const QByteArray before = programTree();

    // Four lines, not five: the refusal leaves the main program ended, after it has closed its
    // database, with no restart to report.
    runUpdate(4);
    EXPECT_EQ(runs(),
              (QStringList{QStringLiteral("start 6.1.0.0"), QStringLiteral("asked: update ( V6.2.0.0 ) | What is new"),
                           QStringLiteral("database closed"), QStringLiteral("end")}))
        << "the main program is not restarted";
    EXPECT_EQ(programTree(), before);
    EXPECT_EQ(readAll(app + QStringLiteral("/Corvenna")), oldMain);
    // Only the package brings a lib folder, so its absence shows that nothing was unpacked into
    // the program folder.
    EXPECT_FALSE(QFileInfo::exists(app + QStringLiteral("/lib")));
    EXPECT_TRUE(updaterLog().contains(QLatin1String("failed: ")));
    EXPECT_FALSE(updaterLog().contains(QLatin1String("program end at: ")));
}

} // namespace
