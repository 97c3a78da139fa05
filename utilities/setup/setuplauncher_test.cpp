// The install launcher over a medium folder: which programs it runs, when
// it asks, the countdown, when it closes; and the medium's install script.
#include "setuplauncher.h"

#include "childprocess.h"
#include "tl/platform/deviceaccess.h"
#include "tl/platform/fakeprocesses.h"
#include "tl/platform/fakesystemlanguage.h"
#include "tl/platform/virtualscheduler.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tl::setup {
namespace {

// Missing parent folders are made first, so a test can name a nested path such as English/setup
// directly. An existing file is truncated, not appended to. The default content is one byte, for
// tests where only the file's presence matters.
void writeFile(const QString &path, const QByteArray &bytes = "x")
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
}

TEST(SetupMedium, InstallerAndDriverStepFoundOnTheMedium)
{
    // The first row holds both installers and expects English/setup, which fixes the precedence;
    // the second shows the fallback to Ostrabel in the root. An empty installer string stands for
    // "none found". The driver step is found on its own, whether or not there is an installer.
    const struct {
        QStringList files;
        const char *installer;
        bool driver;
    } cases[] = {
        {{"English/setup", "Ostrabel", "Fenwerry"}, "/English/setup", true},
        {{"Ostrabel"}, "/Ostrabel", false},
        {{"Fenwerry"}, "", true},
        {{"English"}, "", false}, // a folder without the installer
    };
    for (const auto &c : cases) {
        QTemporaryDir medium;
        for (const QString &f : c.files) {
            // The bare name has to become a folder: written as a file it would no longer show that
            // English without its setup inside is not taken for an installer.
            if (f == QLatin1String("English"))
                QDir(medium.path()).mkdir(f);
            else
                writeFile(medium.path() + QLatin1Char('/') + f);
        }
        const Medium m = findMedium(medium.path());
        // *c.installer is the string's first character, so a row with "" expects an empty path and
        // not the medium's own path with nothing added.
        EXPECT_EQ(m.installer, *c.installer ? medium.path() + QLatin1String(c.installer) : QString())
            << c.files.join(',').toStdString();
        EXPECT_EQ(!m.driver.isEmpty(), c.driver);
    }
}

TEST(SetupMedium, TheMediumIsTheLaunchersOwnFolderNotTheCurrentOne)
{
    QTemporaryDir medium, elsewhere;
    writeFile(medium.path() + QStringLiteral("/Setup"));
    writeFile(medium.path() + QStringLiteral("/Ostrabel"));
    // Decoys in the folder the launcher is started from. Only this folder holds a Fenwerry, so a
    // lookup that followed the current folder would show up twice: in the installer's path and in
    // a driver that is not empty.
    writeFile(elsewhere.path() + QStringLiteral("/Ostrabel"), "look-alike");
    writeFile(elsewhere.path() + QStringLiteral("/Fenwerry"), "look-alike");
    // Started from the other folder, also through a link placed there.
    ASSERT_TRUE(QFile::link(medium.path() + QStringLiteral("/Setup"), elsewhere.path() + QStringLiteral("/Setup")));
    const QString current = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));
    // The absolute path is a plain start. The bare name resolves against the current folder, where
    // Setup is a link, so the medium is reached only if the link is followed.
    for (const QString &launcher : {medium.path() + QStringLiteral("/Setup"), QStringLiteral("Setup")}) {
        const Medium m = findMedium(mediumFolderOf(launcher));
        // The expected path is made canonical because the temporary folder may itself be reached
        // through a link, which the followed path no longer contains.
        EXPECT_EQ(m.installer, QFileInfo(medium.path()).canonicalFilePath() + QStringLiteral("/Ostrabel"))
            << launcher.toStdString();
        EXPECT_TRUE(m.driver.isEmpty()) << launcher.toStdString();
    }
    // The current folder belongs to the whole process, so it is put back for later tests, and
    // before the temporary folder it points to is removed.
    QDir::setCurrent(current);
}

TEST(SetupMedium, OnlyTheExactNameCountsAsInstalled)
{
    // Each refused row is a near miss in one way: letter case, a longer name, a Name in another
    // group, and a localised key. The comparison is therefore on the whole value of the plain Name
    // key in the [Desktop Entry] group.
    const struct {
        const char *entry;
        bool installed;
    } cases[] = {
        {"[Desktop Entry]\nType=Application\nName=Tessaloom\n", true},
        {"[Desktop Entry]\nName=tessaloom\n", false},
        {"[Desktop Entry]\nName=Tessaloom Viewer\n", false},
        {"[Desktop Action x]\nName=Tessaloom\n", false},
        {"[Desktop Entry]\nName[de]=Tessaloom\n", false},
    };
    for (const auto &c : cases) {
        QTemporaryDir apps;
        writeFile(apps.path() + QStringLiteral("/t.desktop"), c.entry);
        EXPECT_EQ(applicationInstalled(apps.path()), c.installed) << c.entry;
    }
    QTemporaryDir empty;
    // A folder that does not exist has to read as "not installed" and not as an error.
    EXPECT_FALSE(applicationInstalled(empty.path() + QStringLiteral("/none")));
}

TEST(SetupMedium, TextsInThreeLanguages)
{
    // Each line picks a different text, so a mixed-up field shows as well as a wrong language. DEU
    // has no texts of its own here and gets the English ones.
    EXPECT_EQ(setupTexts(platform::FakeSystemLanguage(QStringLiteral("CHS"))).install, QStringLiteral("安装"));
    EXPECT_EQ(setupTexts(platform::FakeSystemLanguage(QStringLiteral("CHT"))).busy,
              QStringLiteral("正在進行中, 請等待......"));
    EXPECT_EQ(setupTexts(platform::FakeSystemLanguage(QStringLiteral("DEU"))).driverQuestion,
              QStringLiteral("Are you sure to Reinstall PL-2303 USB-to-Serial Driver ?"));
    // 3725 seconds are 1 hour (3600), 2 minutes (120) and 5 seconds, each part padded to two
    // digits.
    EXPECT_EQ(countdownText(3725), QStringLiteral("01:02:05"));
}

// Drives the launcher with recorded processes and a virtual clock. Off-thread work runs at once,
// but what should follow it is parked in pending until finishStep, so a test can look at the
// launcher, and move the clock, while a program still counts as running. The hooks append to
// events in the order they are called, so one list comparison checks what happened, in which
// order, and what did not happen. Countdown texts are kept apart, with only the latest one held.
class Launcher : public ::testing::Test
{
protected:
    void SetUp() override
    {
        writeFile(medium.path() + QStringLiteral("/Ostrabel"));
        writeFile(medium.path() + QStringLiteral("/Fenwerry"));
        // The genuine rules are needed here: the launcher does not start the device-access step
        // for any other content, so writeFile's single byte would end each test in a refusal.
        ASSERT_TRUE(QFile::copy(QStringLiteral(TL_MEDIUM_SOURCE "/70-tessaloom.rules"),
                                medium.path() + QStringLiteral("/70-tessaloom.rules")));
        // Only named, not created. With no file at this path the launcher runs the step without
        // asking; a test that wants the question writes the file itself.
        rules = system.path() + QStringLiteral("/70-tessaloom.rules");
        // The installer, when it runs, registers the application.
        processes.onRun = [this](const platform::FakeProcesses::Call &call) {
            if (call.program.endsWith(QLatin1String("/Ostrabel")))
                writeFile(apps.path() + QStringLiteral("/tessaloom.desktop"), "[Desktop Entry]\nName=Tessaloom\n");
        };
        launcher = std::make_unique<SetupLauncher>(
            SetupLauncher::Paths{medium.path(), apps.path(), rules}, processes, scheduler,
            [this](std::function<void()> work, std::function<void()> then) {
                work();
                pending = std::move(then); // ends when the test says so
            },
            SetupLauncher::Hooks{[this](bool on) { events << (on ? "buttons on" : "buttons off"); },
                                 [this](bool on) { events << (on ? "note on" : "note off"); },
                                 [this](const QString &t) { countdown = t; },
                                 [this] {
                                     events << "asked";
                                     return answerYes;
                                 },
                                 [this] { events << "closed"; }, [this] { events << "rules refused"; }});
    }
    // Ends the step in progress. pending is emptied before the continuation runs, because the
    // continuation may start the next program and park a new one there; clearing it afterwards
    // would lose that. A call with nothing parked fails the test.
    void finishStep()
    {
        auto then = std::move(pending);
        pending = nullptr;
        ASSERT_TRUE(then);
        then();
    }

    // The medium, the folder of the user's application entries, and the place where the installed
    // rules are looked for.
    QTemporaryDir medium, apps, system;
    QString rules;
    platform::FakeProcesses processes;
    platform::VirtualScheduler scheduler;
    // Declared after the processes and the scheduler it is given, so it is destroyed before them.
    std::unique_ptr<SetupLauncher> launcher;
    // Continuation of the step in progress; empty when none is waiting to end.
    std::function<void()> pending;
    QStringList events;
    QString countdown;
    // Read when the question is asked, not when the launcher is built, so a test can change it
    // after SetUp.
    bool answerYes = true;
};

TEST_F(Launcher, InstallsThenRunsTheDeviceAccessStepWithItsCountdown)
{
    launcher->installClicked();
    // The work has already run, so the call is recorded although the launcher still waits for the
    // installer to end.
    ASSERT_EQ(processes.calls.size(), 1);
    EXPECT_EQ(processes.calls[0].program, medium.path() + QStringLiteral("/Ostrabel"));
    EXPECT_FALSE(processes.calls[0].hidden);
    EXPECT_EQ(processes.calls[0].workingFolder, medium.path());
    finishStep(); // the installer ended; no rules yet: the step runs unasked

    ASSERT_EQ(processes.calls.size(), 2);
    EXPECT_EQ(processes.calls[1].program, medium.path() + QStringLiteral("/Fenwerry"));
    EXPECT_EQ(processes.calls[1].arguments, QStringList{QStringLiteral("/s")});
    EXPECT_TRUE(processes.calls[1].hidden);
    scheduler.advance(1000);
    EXPECT_EQ(countdown, QStringLiteral("00:00:47"));
    // Sixty seconds more than use up the 47 that were left, so the text must stop at zero and not
    // turn negative. Running out does not end the step either: the launcher waits for its
    // continuation.
    scheduler.advance(60000);
    EXPECT_EQ(countdown, QStringLiteral("00:00:00"));
    EXPECT_FALSE(events.contains(QStringLiteral("closed"))) << "not while the step runs";

    finishStep();
    scheduler.advance(1000);
    // The buttons return before the window closes, since the window ignores a close while the
    // launcher is busy. "asked" is missing because no rules file was in place.
    EXPECT_EQ(events, (QStringList{"buttons off", "note on", "note off", "buttons on", "closed"}));
}

TEST_F(Launcher, WithTheRulesPresentAndNoTheStepDoesNotRun)
{
    // A one-byte file at the installed path is enough to make the launcher ask first.
    writeFile(rules);
    answerYes = false;
    launcher->installClicked();
    finishStep();
    // The one call is the installer. Declining the step is no failure: the application is
    // registered, so the launcher still closes.
    EXPECT_EQ(processes.calls.size(), 1);
    scheduler.advance(1000);
    EXPECT_EQ(events, (QStringList{"buttons off", "asked", "buttons on", "closed"}));
}

// Rules on the medium that are not the shipped ones never get the step run
// (no password dialog); rules the step itself refused (changed after the
// check) are told the same way. Either way the launcher is idle first.
TEST_F(Launcher, RulesThatAreNotTheShippedOnesAreRefusedAndTold)
{
    writeFile(medium.path() + QStringLiteral("/70-tessaloom.rules"), "SUBSYSTEM==\"tty\", MODE=\"0666\"\n");
    launcher->installClicked();
    finishStep();
    EXPECT_EQ(processes.calls.size(), 1) << "the installer only";
    // There is no "note on", because the refusal comes before the step is started, and no
    // "closed", although the installer did register the application: the window stays for the
    // message.
    EXPECT_EQ(events, (QStringList{"buttons off", "buttons on", "rules refused"}));
    EXPECT_FALSE(launcher->busy());

    // QFile::copy does not overwrite, so the altered file has to go before the genuine one can be
    // put back.
    QFile::remove(medium.path() + QStringLiteral("/70-tessaloom.rules"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(TL_MEDIUM_SOURCE "/70-tessaloom.rules"),
                            medium.path() + QStringLiteral("/70-tessaloom.rules")));
    events.clear();
    // Results are handed out in the order of the calls, so the installer gets the first and the
    // step the second. Here the medium's rules are genuine and the refusal comes only from the
    // step's exit status.
    processes.results.enqueue({true, false, 0, false}); // the installer
    processes.results.enqueue({true, false, 3, false}); // the step: refused
    launcher->installClicked();
    finishStep();
    // One call is left from the first round above; the installer and the step of this round make
    // three.
    ASSERT_EQ(processes.calls.size(), 3);
    finishStep();
    // The note does appear this time, as the step was really started. From "buttons on" the list
    // is the same as for rules refused beforehand.
    EXPECT_EQ(events, (QStringList{"buttons off", "note on", "note off", "buttons on", "rules refused"}));
}

TEST_F(Launcher, NotInstalledKeepsTheWindowOpen)
{
    QFile::remove(medium.path() + QStringLiteral("/Ostrabel"));
    QFile::remove(medium.path() + QStringLiteral("/Fenwerry"));
    // No finishStep follows: with neither program on the medium there is nothing to wait for, and
    // the buttons are back on before installClicked returns.
    launcher->installClicked();
    EXPECT_TRUE(processes.calls.isEmpty());
    // Ten seconds are well past the one second within which the other tests expect the close, so a
    // late one would show in the list.
    scheduler.advance(10000);
    EXPECT_EQ(events, (QStringList{"buttons off", "buttons on"}));
}

// The medium's install script, run for a user whose data folder is a
// temporary one.
TEST(SetupMedium, InstallScriptCopiesTheProgramFolderAndWritesTheEntry)
{
    QTemporaryDir medium, data;
    const QString script = medium.path() + QStringLiteral("/Ostrabel");
    ASSERT_TRUE(QFile::copy(QStringLiteral(TL_MEDIUM_SOURCE "/Ostrabel"), script));
    writeFile(medium.path() + QStringLiteral("/Tessaloom/Corvenna"), "program 1");
    // writeFile leaves a file without the execute bit. It is set here so that the check on the
    // installed copy can show that the script keeps it.
    QFile::setPermissions(medium.path() + QStringLiteral("/Tessaloom/Corvenna"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    writeFile(medium.path() + QStringLiteral("/Tessaloom/lan/para.ini"), "[parameter]\nlan=0\n");
    // The script inherits this variable and installs below it, so the real account's data folder
    // is not touched.
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    ASSERT_EQ(testsupport::runChild({"/bin/bash", script.toStdString()}).exitCode, 0);
    const QString target = data.path() + QStringLiteral("/tessaloom");
    QFile exe(target + QStringLiteral("/Corvenna"));
    ASSERT_TRUE(exe.open(QIODevice::ReadOnly));
    EXPECT_EQ(exe.readAll(), "program 1");
    EXPECT_TRUE(QFileInfo(exe).isExecutable());
    // The entry the script writes must pass the launcher's own check, or a successful installation
    // would leave the launcher window open.
    EXPECT_TRUE(applicationInstalled(data.path() + QStringLiteral("/applications")));
    QFile entry(data.path() + QStringLiteral("/applications/tessaloom.desktop"));
    entry.open(QIODevice::ReadOnly);
    // The quotes keep a target path that contains spaces together as one word of the Exec line.
    EXPECT_TRUE(entry.readAll().contains("Exec=\"" + target.toUtf8() + "/Corvenna\""));

    // Again over an installation in use: what the program ships is renewed,
    // language files included; what the user set stays.
    const QString shipped = medium.path() + QStringLiteral("/Tessaloom");
    // From here each installed file gets content that differs from its shipped counterpart below,
    // so the result shows which side won, file by file.
    writeFile(target + QStringLiteral("/lan/para.ini"), "[parameter]\nlan=3\nhospitalname=St. Ives\n");
    writeFile(target + QStringLiteral("/BTD.ini"), "[BTD]\nname1=Ward 4\n");
    writeFile(target + QStringLiteral("/SPO2 Data/data.db"), "the patients");
    writeFile(target + QStringLiteral("/lan/English.ini"), "[Var_def]\nverNewest=old text\n");
    writeFile(shipped + QStringLiteral("/Corvenna"), "program 2");
    writeFile(shipped + QStringLiteral("/lan/para.ini"), "[parameter]\nlan=0\nnewSetting=7\n");
    writeFile(shipped + QStringLiteral("/lan/English.ini"), "[Var_def]\nverNewest=new text\n");
    writeFile(shipped + QStringLiteral("/BTD.ini"), "[BTD]\nname1=default\n");
    writeFile(shipped + QStringLiteral("/SPO2 Data/data.db"), "empty database");
    ASSERT_EQ(testsupport::runChild({"/bin/bash", script.toStdString()}).exitCode, 0);
    // "<missing>" tells an absent file from an empty one in the comparisons.
    const auto read = [&](const char *relative) {
        QFile f(target + QLatin1Char('/') + QLatin1String(relative));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    };
    EXPECT_EQ(read("Corvenna"), "program 2");
    // This file lies in the same folder as para.ini but is replaced whole: its texts belong to the
    // program, not to the user.
    EXPECT_EQ(read("lan/English.ini"), "[Var_def]\nverNewest=new text\n");
    // A merge by key: lan stays 3 although 0 is shipped, hospitalname stays although the shipped
    // file lacks it, and newSetting=7 is added because the user's file did not have it.
    EXPECT_EQ(read("lan/para.ini"), "[parameter]\nlan=3\nhospitalname=St. Ives\nnewSetting=7\n");
    // Kept whole, like the database below: nothing from the shipped copy is merged in.
    EXPECT_EQ(read("BTD.ini"), "[BTD]\nname1=Ward 4\n");
    EXPECT_EQ(read("SPO2 Data/data.db"), "the patients");
    // The walk goes into subfolders because files are renewed there too. A name ending in .new
    // would be an intermediate copy that was not moved into place.
    QDirIterator left(target, QDir::Files, QDirIterator::Subdirectories);
    while (left.hasNext())
        EXPECT_FALSE(left.next().endsWith(QLatin1String(".new"))) << left.filePath().toStdString();
    // The variable is process-wide, and later tests should not be pointed at a folder that is
    // about to be removed.
    qunsetenv("XDG_DATA_HOME");
}

// The device-access step with a stand-in pkexec, which swaps the rules file
// while it "asks for the password" (as another process of the user could)
// and then runs the command as root would, with /etc/udev/rules.d in the
// test's folder and udevadm recorded.
TEST(SetupMedium, RootWritesTheRulesAsTheyWereWhenTheAdministratorWasAsked)
{
    QTemporaryDir medium, fake;
    const QString script = medium.path() + QStringLiteral("/Fenwerry");
    QFile source(QStringLiteral(TL_MEDIUM_SOURCE "/Fenwerry"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    QByteArray text = source.readAll();
    // The one place the program is named, by its full path.
    ASSERT_EQ(text.count("pkexec=/usr/bin/pkexec\n"), 1);
    // The count above matters because replace does nothing when the line is not found, and the
    // script would then start the system's real pkexec.
    text.replace("pkexec=/usr/bin/pkexec\n", "pkexec=" + fake.path().toUtf8() + "/pkexec\n");
    writeFile(script, text);
    ASSERT_TRUE(QFile::copy(QStringLiteral(TL_MEDIUM_SOURCE "/70-tessaloom.rules"),
                            medium.path() + QStringLiteral("/70-tessaloom.rules")));
    QFile rulesFile(medium.path() + QStringLiteral("/70-tessaloom.rules"));
    ASSERT_TRUE(rulesFile.open(QIODevice::ReadOnly));
    // Read before the script runs. It is the reference for what may be installed, since the fake
    // pkexec overwrites the medium's copy.
    const QByteArray authorised = rulesFile.readAll();
    rulesFile.close();

    const QByteArray f = fake.path().toUtf8();
    // The fake records its arguments one per line, overwrites the medium's rules, and only then
    // runs the command it was given. It changes the last argument, the target path, to one in the
    // test's folder; with six arguments, ${#args[@]} - 1 is 5, the last index. Its own bin folder
    // goes first in PATH, so udevadm resolves to the recorder.
    writeFile(fake.path() + QStringLiteral("/pkexec"), "#!/bin/bash\n"
                                                       "printf '%s\\n' \"$@\" > '"
                                                           + f
                                                           + "/argv'\n"
                                                             "printf 'SUBSYSTEM==\"tty\", RUN+=\"/tmp/owned\"\\n' > '"
                                                           + medium.path().toUtf8()
                                                           + "/70-tessaloom.rules'\n"
                                                             "args=(\"$@\")\n"
                                                             "args[$((${#args[@]} - 1))]='"
                                                           + f
                                                           + "/etc/70-tessaloom.rules'\n"
                                                             "PATH='"
                                                           + f + "/bin':$PATH exec \"${args[@]}\"\n");
    // The recorder appends, so two calls give two lines in the order they were made.
    writeFile(fake.path() + QStringLiteral("/bin/udevadm"), "#!/bin/sh\necho \"$*\" >> '" + f + "/udevadm'\n");
    QDir().mkpath(fake.path() + QStringLiteral("/etc"));
    const auto exe = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    // Without the execute bit neither script could be started by name.
    for (const char *p : {"/pkexec", "/bin/udevadm"})
        QFile::setPermissions(fake.path() + QLatin1String(p), exe);

    ASSERT_EQ(testsupport::runChild({"/bin/bash", script.toStdString(), "/s"}).exitCode, 0);
    const auto read = [](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    };
    // The swap came before the command ran, so a command that read the medium again would have
    // installed the planted RUN line. The old bytes show that the text travelled inside the
    // command.
    EXPECT_EQ(read(fake.path() + QStringLiteral("/etc/70-tessaloom.rules")), authorised);
    EXPECT_TRUE(read(medium.path() + QStringLiteral("/70-tessaloom.rules")).contains("RUN+=")) << "it was swapped";
    // Trimmed so that the check does not depend on how the final newline is carried in the
    // argument.
    EXPECT_TRUE(read(fake.path() + QStringLiteral("/argv")).contains(authorised.trimmed()))
        << "the text is in the command the administrator authorises";
    // The order counts: udev must load the new rules before the trigger replays events for devices
    // already plugged in.
    EXPECT_EQ(read(fake.path() + QStringLiteral("/udevadm")), "control --reload-rules\ntrigger\n");

    // Only the shipped bytes are installed: a check line by line cannot tell
    // what udev makes of joined lines, and rules give root without any RUN
    // key. Each is refused before pkexec starts, with the step's own status.
    const QByteArray nul("\0", 1);
    // The rows that begin with the authorised text show that containing it is not enough. In the
    // joined rows no single line holds the key: one ends in RU and a backslash, the next starts
    // with N+=, and udev reads RUN+=. The newline rows are one byte off in either direction. The
    // NUL row would look genuine to a check made on a shell variable, because the shell drops that
    // byte.
    const struct {
        const char *what;
        QByteArray rules;
    } planted[] = {
        {"RUN key", "SUBSYSTEM==\"hidraw\", RUN{program}+=\"/tmp/x\"\n"},
        {"RUN joined from two lines", authorised + "SUBSYSTEM==\"tty\", RU\\\nN+=\"/tmp/owned\"\n"},
        {"PROGRAM joined from two lines", authorised + "SUBSYSTEM==\"tty\", PRO\\\nGRAM==\"/tmp/owned\"\n"},
        {"a service started for a device",
         authorised + "SUBSYSTEM==\"tty\", TAG+=\"systemd\", ENV{SYSTEMD_WANTS}+=\"owned.service\"\n"},
        {"every block device writable", authorised + "SUBSYSTEM==\"block\", MODE=\"0666\"\n"},
        {"one newline more", authorised + "\n"},
        {"the last newline missing", authorised.chopped(1)},
        {"a NUL byte the shell would drop", authorised.left(10) + nul + authorised.mid(10)},
        {"empty", {}},
    };
    for (const auto &c : planted) {
        writeFile(medium.path() + QStringLiteral("/70-tessaloom.rules"), c.rules);
        // The successful run above left both files. With them gone, finding one afterwards can
        // only be the work of this run.
        QFile::remove(fake.path() + QStringLiteral("/argv"));
        QFile::remove(fake.path() + QStringLiteral("/etc/70-tessaloom.rules"));
        EXPECT_EQ(testsupport::runChild({"/bin/bash", script.toStdString(), "/s"}).exitCode,
                  platform::kDeviceAccessRulesRefused)
            << c.what;
        // Writing argv is the fake's first action, so its absence shows that it was not started at
        // all.
        EXPECT_FALSE(QFileInfo::exists(fake.path() + QStringLiteral("/argv"))) << c.what << ": pkexec never started";
        EXPECT_FALSE(QFileInfo::exists(fake.path() + QStringLiteral("/etc/70-tessaloom.rules"))) << c.what;
    }

    // Root checks the digest of what it wrote too: a command whose text was
    // changed on its way writes nothing and reloads nothing.
    writeFile(medium.path() + QStringLiteral("/70-tessaloom.rules"), authorised);
    // This record is left from the successful run; it must go, or its absence at the end would
    // prove nothing about a reload.
    QFile::remove(fake.path() + QStringLiteral("/udevadm"));
    // This fake leaves the medium alone and appends a rule to args[4], the fifth argument, where
    // the command carries the rules text. The step's first check has passed by then, so only the
    // digest taken on root's side can notice. The target path and PATH are redirected as before.
    writeFile(fake.path() + QStringLiteral("/pkexec"),
              "#!/bin/bash\n"
              "args=(\"$@\")\n"
              "args[4]=\"${args[4]}SUBSYSTEM==\\\"block\\\", MODE=\\\"0666\\\"\n\"\n"
              "args[$((${#args[@]} - 1))]='"
                  + f
                  + "/etc/70-tessaloom.rules'\n"
                    "PATH='"
                  + f + "/bin':$PATH exec \"${args[@]}\"\n");
    QFile::setPermissions(fake.path() + QStringLiteral("/pkexec"), exe);
    EXPECT_EQ(testsupport::runChild({"/bin/bash", script.toStdString(), "/s"}).exitCode,
              platform::kDeviceAccessRulesRefused);
    EXPECT_FALSE(QFileInfo::exists(fake.path() + QStringLiteral("/etc/70-tessaloom.rules")));
    EXPECT_TRUE(QDir(fake.path() + QStringLiteral("/etc")).entryList(QDir::Files).isEmpty()) << "no temporary left";
    EXPECT_FALSE(QFileInfo::exists(fake.path() + QStringLiteral("/udevadm")));
}

// The step, the launcher and the main program carry one digest, and it is the
// digest of the rules file the medium ships.
TEST(SetupMedium, TheShippedRulesHaveTheDigestTheProgramsCarry)
{
    QFile rules(QStringLiteral(TL_MEDIUM_SOURCE "/70-tessaloom.rules"));
    ASSERT_TRUE(rules.open(QIODevice::ReadOnly));
    // toHex gives lower-case digits and the comparison is exact, so the constant and the script's
    // line must be in lower case too.
    const QByteArray digest = QCryptographicHash::hash(rules.readAll(), QCryptographicHash::Sha256).toHex();
    EXPECT_EQ(digest, QByteArray(platform::kDeviceAccessRulesSha256));
    EXPECT_TRUE(platform::isShippedDeviceAccessRules(rules.fileName()));
    QFile step(QStringLiteral(TL_MEDIUM_SOURCE "/Fenwerry"));
    ASSERT_TRUE(step.open(QIODevice::ReadOnly));
    // The newline on each side ties the match to a whole line, and the count of one rules out both
    // a missing and a repeated assignment of this digest.
    EXPECT_EQ(step.readAll().count("\nshipped=" + digest + "\n"), 1);
}

} // namespace
} // namespace tl::setup
