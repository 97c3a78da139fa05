/*
 * Exercises the main window's start, manual, USB driver and disk-space functions on real files in
 * a temporary program folder, with fakes standing in for message boxes, peer programs, started
 * processes and the document opener. The folder tests arrange files and settings in a shared
 * fixture, call a function and then check the files on disk, the returned outcome or what the
 * fakes recorded. Some tests call a function repeatedly and build on the state the earlier call
 * left, so the order of their steps matters. The disk-space test needs no folder and runs from a
 * table of numbers.
 */
#include "core/mainwindow/mainactions.h"

#include "core/settings/globals.h"
#include "tl/platform/fakedesktop.h"
#include "tl/platform/fakemessages.h"
#include "tl/platform/fakepeers.h"
#include "tl/platform/fakeprocesses.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <optional>

using namespace tl::core;
using tl::programFileName;

namespace {

// Creates missing parent folders and replaces existing content. ASSERT_TRUE returns from this
// helper only: after a failed open the test counts as failed, but its body goes on. The QFile
// destructor closes the file, so the bytes are written out before the test's next step.
void writeFile(const QString &path, const QByteArray &bytes = "x")
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A missing or unreadable file gives the same empty array as an empty file, so the tests compare
// with non-empty content to prove that a file is there.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// GoogleTest builds a new fixture for each test, so no files, settings or recorded messages carry
// over from one test to the next. The short texts set in SetUp are marks the tests look for in the
// fake message box.
struct ProgramFolder : ::testing::Test {
    QTemporaryDir dir;
    AppGlobals g;
    tl::platform::FakePeers peers;
    tl::platform::FakeMessages messages;
    void SetUp() override
    {
        g.paths = tl::AppPaths::forAppDir(dir.path());
        QDir().mkpath(g.paths.lanDir);
        g.MainTitle = QStringLiteral("Tessaloom");
        g.texts.fileNotFound = QStringLiteral("no manual");
        g.texts.cantOpen = QStringLiteral("cannot open");
        g.texts.usbRemove = QStringLiteral("install?");
        g.texts.usbReinstall = QStringLiteral("again?");
    }
    QString app(const char *rel) const { return g.paths.app(QLatin1String(rel)); }
};

} // namespace

TEST_F(ProgramFolder, CreateDeletesOldScanResultsAndCopiesTheDeviceList)
{
    writeFile(app("/BTaddrErr.ini"));
    writeFile(app("/BTScanDev.ini"));
    writeFile(app("/BTD_Oxi.ini"), "[names]\n");
    // The target already holds other content, so the test passes only if the copy replaces an
    // existing file; a plain QFile::copy would refuse to.
    writeFile(app("/BTD.ini"), "old");
    mainFormCreateFiles(g.paths);
    EXPECT_FALSE(QFile::exists(app("/BTaddrErr.ini")));
    EXPECT_FALSE(QFile::exists(app("/BTScanDev.ini")));
    EXPECT_EQ(readFile(app("/BTD.ini")), QByteArray("[names]\n"));
}

TEST_F(ProgramFolder, ShowPreparesTempAndRemovesWorkFoldersWithoutFollowingLinks)
{
    QTemporaryDir outside;
    writeFile(outside.path() + QStringLiteral("/keep.txt"), "keep");
    writeFile(app("/temp/KV-71/001.DAT"));
    // The link sits inside a folder that is to be deleted. A recursive delete that followed it
    // would take keep.txt in the outside folder along.
    ASSERT_TRUE(QFile::link(outside.path(), app("/temp/KV-71/link")));
    writeFile(app("/temp/snu/a/b.dat"));
    // Any value but 0 will do: the reset to 0 is checked below and would not show from the
    // default.
    g.SelPatientIndexNo = 5;

    const MainShowOutcome out = mainFormShow(g, peers, QStringLiteral("6.1.0.0"));
    EXPECT_TRUE(out.error.isEmpty()) << out.error.toStdString();
    EXPECT_TRUE(QFileInfo(app("/temp")).isDir());
    EXPECT_FALSE(QFileInfo::exists(app("/temp/KV-71")));
    EXPECT_FALSE(QFileInfo::exists(app("/temp/snu")));
    EXPECT_EQ(readFile(outside.path() + QStringLiteral("/keep.txt")), QByteArray("keep"));
    EXPECT_EQ(g.SelPatientIndexNo, 0);
    EXPECT_EQ(g.DataFileFilter, QStringLiteral("OXIMETER.DAT;RM-44.DAT;KV-71.DAT;"));
    EXPECT_EQ(g.AppVersion, QStringLiteral("6.1.0.0"));
    // The worker stop ran first: its quit flag is there.
    EXPECT_TRUE(QFile::exists(app("/BTD_quit.ini")));
    // No updater: the item is disabled and no copies are made.
    ASSERT_TRUE(out.updateEnabled.has_value());
    EXPECT_FALSE(*out.updateEnabled);
    EXPECT_FALSE(QFile::exists(g.paths.app(QLatin1Char('/') + programFileName(QStringLiteral("Caddovel")))));
    EXPECT_FALSE(QFile::exists(g.paths.app(QLatin1Char('/') + programFileName(QStringLiteral("Tavrosk_tmp")))));
}

TEST_F(ProgramFolder, ShowRefreshesTheWorkingCopiesWhenTheProgramsExist)
{
    writeFile(g.paths.app(QLatin1Char('/') + programFileName(QStringLiteral("Caddovar"))), "updater v2");
    // An older copy is already in place, so the check for "updater v2" proves that it is replaced
    // and not merely created when absent.
    writeFile(g.paths.app(QLatin1Char('/') + programFileName(QStringLiteral("Caddovel"))), "updater v1");
    writeFile(g.paths.app(QLatin1Char('/') + programFileName(QStringLiteral("Tavrosk"))), "server");
    const MainShowOutcome out = mainFormShow(g, peers, QStringLiteral("6.1.0.0"));
    EXPECT_TRUE(out.updateEnabled.value_or(false));
    EXPECT_EQ(readFile(g.paths.app(QLatin1Char('/') + programFileName(QStringLiteral("Caddovel")))),
              QByteArray("updater v2"));
    EXPECT_EQ(readFile(g.paths.app(QLatin1Char('/') + programFileName(QStringLiteral("Tavrosk_tmp")))),
              QByteArray("server"));
}

TEST_F(ProgramFolder, ShowReportsAnUncreatableTempAndSkipsTheRest)
{
    // A plain file holds the name, so no folder can be created there.
    writeFile(app("/temp"), "a file where the folder belongs");
    // With the updater present a full run would make its working copy; that the copy is missing at
    // the end shows that the run stopped early.
    writeFile(g.paths.app(QLatin1Char('/') + programFileName(QStringLiteral("Caddovar"))));
    const MainShowOutcome out = mainFormShow(g, peers, QStringLiteral("6.1.0.0"));
    EXPECT_EQ(out.error, QStringLiteral("Create ") + app("/temp") + QStringLiteral(" fail!"));
    // An unset value differs from false: the step that decides about the update item was not
    // reached, so the caller leaves the item as it is.
    EXPECT_FALSE(out.updateEnabled.has_value());
    g.readOnlyStartSaid = true; // the start's one box has said it
    EXPECT_EQ(mainFormShow(g, peers, QStringLiteral("6.1.0.0")).error, QString());
    EXPECT_FALSE(QFile::exists(g.paths.app(QLatin1Char('/') + programFileName(QStringLiteral("Caddovel")))));
}

// A work folder that cannot be emptied is said in the user's words; when the
// start has already said that nothing can be stored (a write-protected
// medium), that one box is enough.
TEST_F(ProgramFolder, AWorkFolderThatCannotBeEmptiedIsSaidOnceInTheUsersWords)
{
    // "temp" leads out of the program folder: its work folders are never removed.
    QTemporaryDir outside;
    writeFile(outside.path() + QStringLiteral("/KV-71/001.DAT"));
    // Seen through this link, temp/KV-71 exists and holds a file, so there is something to delete,
    // but it lies outside the program folder.
    ASSERT_TRUE(QFile::link(outside.path(), app("/temp")));
    g.texts.tempDeleteFail = QStringLiteral("cannot empty %1");
    // Both passes use the same folder, and the file must survive each of them; only the error text
    // depends on the flag.
    for (const bool readOnlySaid : {false, true}) {
        SCOPED_TRACE(readOnlySaid);
        g.readOnlyStartSaid = readOnlySaid;
        const MainShowOutcome out = mainFormShow(g, peers, QStringLiteral("6.1.0.0"));
        EXPECT_EQ(out.error, readOnlySaid ? QString() : QStringLiteral("cannot empty ") + app("/temp/KV-71"));
        EXPECT_TRUE(QFile::exists(outside.path() + QStringLiteral("/KV-71/001.DAT")));
    }
}

TEST_F(ProgramFolder, ManualPerLanguage)
{
    EXPECT_TRUE(manualFileFor(g.paths, 2).isEmpty());
    writeFile(app("/lan/Qorv_Manual_EN.pdf"), "en");
    // With only the English manual present, languages 1 to 7 all fall back to it.
    for (int language = 1; language <= 7; ++language)
        EXPECT_EQ(manualFileFor(g.paths, language), app("/lan/Qorv_Manual_EN.pdf")) << language;
    writeFile(app("/lan/Qorv_Manual_CN.pdf"), "cn");
    writeFile(app("/lan/Qorv_Manual_TW.pdf"), "tw");
    // Once their own files exist, language 1 takes CN and language 3 takes TW, while 6 still gets
    // the English one.
    EXPECT_EQ(manualFileFor(g.paths, 1), app("/lan/Qorv_Manual_CN.pdf"));
    EXPECT_EQ(manualFileFor(g.paths, 3), app("/lan/Qorv_Manual_TW.pdf"));
    EXPECT_EQ(manualFileFor(g.paths, 6), app("/lan/Qorv_Manual_EN.pdf"));
}

TEST_F(ProgramFolder, ManualOpensACopyOrSaysWhy)
{
    tl::platform::FakeDocumentOpener opener;
    g.LanguageIndex = 3;
    // No manual exists yet, so the call ends in a message and must not leave a copy behind.
    openUserManual(g, messages, opener);
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.last().text, QStringLiteral("no manual"));
    EXPECT_EQ(messages.last().caption, QStringLiteral("Tessaloom"));
    EXPECT_FALSE(QFile::exists(app("/lan/Qorv_Manual_all.pdf")));

    writeFile(app("/lan/Qorv_Manual_EN.pdf"), "en");
    const QString before = QDir::currentPath();
    openUserManual(g, messages, opener);
    // Language 3 has no manual of its own here, so the English one is copied to the "_all" name,
    // and the copy is what gets opened.
    EXPECT_EQ(opener.opened, QStringList{app("/lan/Qorv_Manual_all.pdf")});
    EXPECT_EQ(readFile(app("/lan/Qorv_Manual_all.pdf")), QByteArray("en"));
    EXPECT_EQ(QDir::currentPath(), before);

    // The copy still succeeds and only the opener fails, so the message names the copy's path.
    opener.opens = false;
    openUserManual(g, messages, opener);
    EXPECT_EQ(messages.last().text, QStringLiteral("cannot open (.pdf) : ") + app("/lan/Qorv_Manual_all.pdf"));
}

TEST_F(ProgramFolder, DriverInstallerStartsACopyAfterTheQuestions)
{
    tl::platform::FakeProcesses processes;
    runUsbDriverInstaller(g, messages, processes, false); // installer absent: nothing starts
    EXPECT_TRUE(processes.calls.isEmpty());

    writeFile(app("/lan/Fenwerry"));
    // The rules must equal the shipped ones here; otherwise the installer would be refused for
    // them and the answer No would not be what is tested.
    writeFile(app("/lan/70-tessaloom.rules"), readFile(QStringLiteral(TL_SHIPPED_RULES)));
    messages.answers.enqueue(tl::platform::IMessages::Answer::No);
    runUsbDriverInstaller(g, messages, processes, false);
    EXPECT_TRUE(processes.calls.isEmpty());

    // The last argument says that the driver is already installed, which selects the "again?"
    // question. The program started is the copy FenwerryA, not Fenwerry itself.
    runUsbDriverInstaller(g, messages, processes, true);
    ASSERT_EQ(processes.calls.size(), 1);
    EXPECT_EQ(processes.calls.first().program, app("/lan/FenwerryA"));
    EXPECT_EQ(processes.calls.first().workingFolder, g.paths.lanDir);
    EXPECT_EQ(messages.last().text, QStringLiteral("again?"));
    EXPECT_EQ(messages.last().caption, QStringLiteral("PL-2303 USB-to-Serial Driver"));
}

// lan/ belongs to the user, so any of the user's programs can put rules of
// its own beside the step: only the shipped rules, byte for byte, get the
// administrator asked; anything else is refused with its own text.
TEST_F(ProgramFolder, DriverInstallerRefusesRulesItDidNotShip)
{
    g.texts.usbRulesRefused = QStringLiteral("not our rules");
    const QByteArray shipped = readFile(QStringLiteral(TL_SHIPPED_RULES));
    // An empty read would mean that the shipped rules were not found, and the cases derived from
    // them below would prove nothing.
    ASSERT_FALSE(shipped.isEmpty());
    writeFile(app("/lan/Fenwerry"));
    struct Case {
        const char *what;
        std::optional<QByteArray> rules; // none: the file is missing
    } cases[] = {
        {"missing", std::nullopt},
        {"a continued RUN key", shipped + "SUBSYSTEM==\"tty\", RU\\\nN+=\"/tmp/x\"\n"},
        {"one more line at the end", shipped + "\n"},
        {"one byte less", shipped.chopped(1)},
    };
    for (const Case &c : cases) {
        // Removing the previous case's file keeps the "missing" case valid wherever it stands in
        // the table.
        QFile::remove(app("/lan/70-tessaloom.rules"));
        if (c.rules)
            writeFile(app("/lan/70-tessaloom.rules"), *c.rules);
        // Without this, last() could return the refusal of the case before.
        messages.shown.clear();
        tl::platform::FakeProcesses processes;
        runUsbDriverInstaller(g, messages, processes, false);
        EXPECT_TRUE(processes.calls.isEmpty()) << c.what;
        ASSERT_FALSE(messages.shown.isEmpty()) << c.what;
        EXPECT_EQ(messages.last().text, QStringLiteral("not our rules")) << c.what;
        EXPECT_EQ(messages.last().caption, QStringLiteral("PL-2303 USB-to-Serial Driver")) << c.what;
    }
}

// 100 MB of the free space count as a reserve. With 600 MB free of 1000 MB, 500 MB remain, which
// gives the label "500M" and a gauge of 500 / 1000 = 50 per cent. At or below the reserve the
// result is 0 with a warning, never negative, and a total of 0 must not lead to a division by
// zero.
TEST(AboutSpace, GaugeLabelAndWarning)
{
    constexpr qint64 MB = 1024 * 1024;
    struct Case {
        bool known;
        qint64 total, free;
        int gauge;
        const char *label;
        bool warning;
    } cases[] = {
        {true, 1000 * MB, 600 * MB, 50, "500M", false},
        {true, 1000 * MB, 600 * MB + MB / 2, 50, "500.5M", false},
        {true, 1000 * MB, 100 * MB, 0, "0M", true}, // exactly the reserve
        {true, 1000 * MB, 50 * MB, 0, "0M", true},  // below it
        {true, 0, 0, 0, "0M", true},                // a volume of no size
        {false, 0, 0, 0, "0M", true},               // unknown
    };
    for (const auto &c : cases) {
        const AboutSpace s = aboutSpace({c.known, c.total, c.free});
        EXPECT_EQ(s.gauge, c.gauge) << c.label;
        EXPECT_EQ(s.label, QLatin1String(c.label));
        EXPECT_EQ(s.warning, c.warning) << c.label;
    }
}
