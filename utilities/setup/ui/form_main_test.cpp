// The launcher's window by keyboard over a medium folder.
#include "form_main.h"

#include "tl/platform/fakemessages.h"
#include "tl/platform/fakeprocesses.h"
#include "tl/platform/fakesystemlanguage.h"
#include "tl/platform/virtualscheduler.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace tl::setup {
namespace {

TEST(SetupWindow, InstallByKeyboardThenTheDeviceStepCountsDown)
{
    QTemporaryDir medium, apps, system;
    // Empty files are enough: the fake processes only record what would have been started.
    for (const char *name : {"/Ostrabel", "/Fenwerry"}) {
        QFile f(medium.path() + QLatin1String(name));
        f.open(QIODevice::WriteOnly);
    }
    // The shipped rules are needed, or the launcher would refuse them and the device step would
    // not start.
    ASSERT_TRUE(QFile::copy(QStringLiteral(TL_MEDIUM_SOURCE "/70-tessaloom.rules"),
                            medium.path() + QStringLiteral("/70-tessaloom.rules")));
    platform::FakeProcesses processes;
    platform::VirtualScheduler scheduler;
    platform::FakeSystemLanguage language(QStringLiteral("CHS"));
    platform::FakeMessages messages;
    // Holds what should follow the program in progress, so that the test decides when that program
    // ends.
    std::function<void()> pending;
    TForm_Main form(processes, scheduler, language, messages,
                    [&](std::function<void()> work, std::function<void()> then) {
                        work();
                        pending = std::move(then);
                    },
                    {medium.path(), apps.path(), system.path() + QStringLiteral("/rules")});
    form.show();
    // Focus and visibility are checked next, and both depend on the window really being shown.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Tessaloom Setup"));
    EXPECT_EQ(form.BBtn_install->text(), QStringLiteral("安装"));
    EXPECT_EQ(form.SBarNote0->text(), QStringLiteral("安装前请移除所有 USB 数据线 !"));
    EXPECT_EQ(QApplication::focusWidget(), form.BBtn_exit);

    // Tab order follows the order of creation, and the install button is made just before the exit
    // button, so one step back reaches it.
    QTest::keyClick(&form, Qt::Key_Backtab);
    ASSERT_EQ(QApplication::focusWidget(), form.BBtn_install);
    QTest::keyClick(form.BBtn_install, Qt::Key_Space);
    EXPECT_FALSE(form.BBtn_install->isEnabled());
    EXPECT_FALSE(form.BBtn_exit->isEnabled());
    // std::exchange empties pending before the call, because the continuation starts the device
    // step and parks that step's own continuation there. Clearing it after the call would lose it.
    std::exchange(pending, nullptr)(); // the installer ended; the device step starts
    EXPECT_TRUE(form.SBarNote->isVisible());
    EXPECT_EQ(form.SBarNote->text(), QStringLiteral("正在进行中, 请等待......"));
    scheduler.advance(1000);
    EXPECT_EQ(form.lblTime->text(), QStringLiteral("00:00:47"));
    // A picture is saved only when the environment names a folder; the checks do not depend on it.
    if (!qEnvironmentVariableIsEmpty("TL_SCREENS_DIR"))
        form.grab().save(qEnvironmentVariable("TL_SCREENS_DIR") + QStringLiteral("/setup.png"));
    // close() goes through closeEvent, which ignores the request while the launcher is busy.
    form.close();
    EXPECT_TRUE(form.isVisible()) << "not closed while the step runs";

    std::exchange(pending, nullptr)();
    EXPECT_FALSE(form.SBarNote->isVisible());
    EXPECT_TRUE(form.BBtn_exit->isEnabled());
    // No application entry is ever written in this test, so the launcher does not close the window
    // itself. The exit button does it, which also shows that closing works again after the step.
    QTest::keyClick(form.BBtn_exit, Qt::Key_Space);
    EXPECT_FALSE(form.isVisible());
    ASSERT_EQ(processes.calls.size(), 2);
    EXPECT_EQ(processes.calls[1].arguments, QStringList{QStringLiteral("/s")});
}

// Rules on the medium that are not the shipped ones: the step never runs and
// the window says why, in the user's language, once the handler is done.
TEST(SetupWindow, RulesThatAreNotTheShippedOnesAreRefusedWithABox)
{
    QTemporaryDir medium, apps, system;
    for (const char *name : {"/Ostrabel", "/Fenwerry"}) {
        QFile f(medium.path() + QLatin1String(name));
        f.open(QIODevice::WriteOnly);
    }
    QFile rules(medium.path() + QStringLiteral("/70-tessaloom.rules"));
    ASSERT_TRUE(rules.open(QIODevice::WriteOnly));
    // The backslash at the line's end makes udev join the two lines into RUN+=, although neither
    // line holds that key by itself.
    rules.write("SUBSYSTEM==\"tty\", RU\\\nN+=\"/tmp/owned\"\n");
    rules.close();
    platform::FakeProcesses processes;
    platform::VirtualScheduler scheduler;
    platform::FakeSystemLanguage language(QStringLiteral("CHT"));
    platform::FakeMessages messages;
    std::function<void()> pending;
    TForm_Main form(processes, scheduler, language, messages,
                    [&](std::function<void()> work, std::function<void()> then) {
                        work();
                        pending = std::move(then);
                    },
                    {medium.path(), apps.path(), system.path() + QStringLiteral("/rules")});
    form.show();
    // The key is sent straight to the button, so this test need not wait for focus.
    QTest::keyClick(form.BBtn_install, Qt::Key_Space);
    // Ends the installer. The launcher then finds the altered rules and calls the refusal hook,
    // which only posts the box to the event loop; the two checks that follow see the state in
    // between, idle but with nothing shown.
    std::exchange(pending, nullptr)();
    EXPECT_TRUE(messages.shown.isEmpty()) << "not inside the handler";
    EXPECT_TRUE(form.BBtn_install->isEnabled());
    // Runs the event loop while it waits, which lets the window's zero timer fire.
    QTRY_COMPARE(messages.shown.size(), 1);
    EXPECT_EQ(messages.last().text, setupTexts(language).rulesRefused);
    EXPECT_EQ(messages.last().caption, QStringLiteral("PL-2303 USB-to-Serial Driver"));
    EXPECT_EQ(processes.calls.size(), 1) << "the installer only";
}

} // namespace
} // namespace tl::setup
