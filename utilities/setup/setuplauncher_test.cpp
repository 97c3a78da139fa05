// The install launcher over a medium folder: which programs it runs, when
// it asks, the countdown, when it closes; and the medium's install script.
#include "setuplauncher.h"

#include "childprocess.h"
#include "tl/platform/fakeprocesses.h"
#include "tl/platform/fakesystemlanguage.h"
#include "tl/platform/virtualscheduler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tl::setup {
namespace {

void writeFile(const QString &path, const QByteArray &bytes = "x")
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
}

TEST(SetupMedium, InstallerAndDriverStepFoundOnTheMedium)
{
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
            if (f == QLatin1String("English"))
                QDir(medium.path()).mkdir(f);
            else
                writeFile(medium.path() + QLatin1Char('/') + f);
        }
        const Medium m = findMedium(medium.path());
        EXPECT_EQ(m.installer, *c.installer ? medium.path() + QLatin1String(c.installer) : QString())
            << c.files.join(',').toStdString();
        EXPECT_EQ(!m.driver.isEmpty(), c.driver);
    }
}

TEST(SetupMedium, OnlyTheExactNameCountsAsInstalled)
{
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
    EXPECT_FALSE(applicationInstalled(empty.path() + QStringLiteral("/none")));
}

TEST(SetupMedium, TextsInThreeLanguages)
{
    EXPECT_EQ(setupTexts(platform::FakeSystemLanguage(QStringLiteral("CHS"))).install, QStringLiteral("安装"));
    EXPECT_EQ(setupTexts(platform::FakeSystemLanguage(QStringLiteral("CHT"))).busy,
              QStringLiteral("正在進行中, 請等待......"));
    EXPECT_EQ(setupTexts(platform::FakeSystemLanguage(QStringLiteral("DEU"))).driverQuestion,
              QStringLiteral("Are you sure to Reinstall PL-2303 USB-to-Serial Driver ?"));
    EXPECT_EQ(countdownText(3725), QStringLiteral("01:02:05"));
}

class Launcher : public ::testing::Test
{
protected:
    void SetUp() override
    {
        writeFile(medium.path() + QStringLiteral("/Ostrabel"));
        writeFile(medium.path() + QStringLiteral("/Fenwerry"));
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
                                 [this] { events << "closed"; }});
    }
    void finishStep()
    {
        auto then = std::move(pending);
        pending = nullptr;
        ASSERT_TRUE(then);
        then();
    }

    QTemporaryDir medium, apps, system;
    QString rules;
    platform::FakeProcesses processes;
    platform::VirtualScheduler scheduler;
    std::unique_ptr<SetupLauncher> launcher;
    std::function<void()> pending;
    QStringList events;
    QString countdown;
    bool answerYes = true;
};

TEST_F(Launcher, InstallsThenRunsTheDeviceAccessStepWithItsCountdown)
{
    launcher->installClicked();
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
    scheduler.advance(60000);
    EXPECT_EQ(countdown, QStringLiteral("00:00:00"));
    EXPECT_FALSE(events.contains(QStringLiteral("closed"))) << "not while the step runs";

    finishStep();
    scheduler.advance(1000);
    EXPECT_EQ(events, (QStringList{"buttons off", "note on", "note off", "buttons on", "closed"}));
}

TEST_F(Launcher, WithTheRulesPresentAndNoTheStepDoesNotRun)
{
    writeFile(rules);
    answerYes = false;
    launcher->installClicked();
    finishStep();
    EXPECT_EQ(processes.calls.size(), 1);
    scheduler.advance(1000);
    EXPECT_EQ(events, (QStringList{"buttons off", "asked", "buttons on", "closed"}));
}

TEST_F(Launcher, NotInstalledKeepsTheWindowOpen)
{
    QFile::remove(medium.path() + QStringLiteral("/Ostrabel"));
    QFile::remove(medium.path() + QStringLiteral("/Fenwerry"));
    launcher->installClicked();
    EXPECT_TRUE(processes.calls.isEmpty());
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
    QFile::setPermissions(medium.path() + QStringLiteral("/Tessaloom/Corvenna"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    writeFile(medium.path() + QStringLiteral("/Tessaloom/lan/para.ini"), "[parameter]\nlan=0\n");
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    ASSERT_EQ(testsupport::runChild({"/bin/bash", script.toStdString()}).exitCode, 0);
    const QString target = data.path() + QStringLiteral("/tessaloom");
    QFile exe(target + QStringLiteral("/Corvenna"));
    ASSERT_TRUE(exe.open(QIODevice::ReadOnly));
    EXPECT_EQ(exe.readAll(), "program 1");
    EXPECT_TRUE(QFileInfo(exe).isExecutable());
    EXPECT_TRUE(applicationInstalled(data.path() + QStringLiteral("/applications")));
    QFile entry(data.path() + QStringLiteral("/applications/tessaloom.desktop"));
    entry.open(QIODevice::ReadOnly);
    EXPECT_TRUE(entry.readAll().contains("Exec=\"" + target.toUtf8() + "/Corvenna\""));

    // Again over an installation in use: settings stay, programs are renewed.
    writeFile(target + QStringLiteral("/lan/para.ini"), "[parameter]\nlan=3\n");
    writeFile(medium.path() + QStringLiteral("/Tessaloom/Corvenna"), "program 2");
    ASSERT_EQ(testsupport::runChild({"/bin/bash", script.toStdString()}).exitCode, 0);
    QFile para(target + QStringLiteral("/lan/para.ini"));
    para.open(QIODevice::ReadOnly);
    EXPECT_EQ(para.readAll(), "[parameter]\nlan=3\n");
    exe.close();
    exe.open(QIODevice::ReadOnly);
    EXPECT_EQ(exe.readAll(), "program 2");
    qunsetenv("XDG_DATA_HOME");
}

} // namespace
} // namespace tl::setup
