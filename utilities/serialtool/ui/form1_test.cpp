// The tool's window by keyboard against a pseudo-terminal: choose the port,
// open it, type a command and send it.
#include "form1.h"

#include "tl/platform/pseudoterminal.h"
#include "tl/platform/fakemessages.h"
#include "tl/platform/fakeserialports.h"
#include "tl/platform/serialports.h"
#include "tl/platform/serialstream.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace tl::serialtool {
namespace {

// Drives the window with key presses alone, apart from filling the port list, and checks the bytes
// that reach the terminal. Steps build on each other: each Tab starts from the widget the previous
// step left focused.
TEST(Form1, OpensSendsAndClosesByKeyboard)
{
    platform::PseudoTerminal pty;
    ASSERT_TRUE(pty.isValid());
    QTemporaryDir dir;
    platform::FakeSerialPortSource source;
    source.add(pty.slavePath());
    platform::SerialPortCatalogue catalogue(dir.path() + QStringLiteral("/comports.txt"), source);
    platform::FakeMessages messages;
    TForm1 form(
        catalogue,
        [](const QString &path, qint32 baud) {
            platform::SerialSettings settings;
            settings.baud = baud;
            return std::make_unique<platform::SerialStream>(path, settings);
        },
        messages);
    form.show();
    // Focus and key presses need a window that is really on screen, so the test stops here if it
    // does not appear.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("调试工具"));
    EXPECT_EQ(form.cbb_Baud->currentText(), QStringLiteral("115200"));
    EXPECT_EQ(form.btn_Connect->text(), QStringLiteral("打开串口"));

    // Open with no port chosen: the message.
    form.btn_Connect->setFocus();
    QTest::keyClick(form.btn_Connect, Qt::Key_Space);
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.last().text, QStringLiteral("请选择串口号"));

    // Fills the list directly instead of dropping it down, so no popup takes the keyboard. Nothing
    // is selected yet, and the Down key below moves from no entry to the first one.
    form.cbb_PortDropDown();
    form.cbb_Port->setFocus();
    QTest::keyClick(form.cbb_Port, Qt::Key_Down);
    EXPECT_EQ(form.cbb_Port->currentText(), catalogue.presentPorts().value(0).portName());
    QTest::keyClick(&form, Qt::Key_Tab); // to the baud list
    QTest::keyClick(&form, Qt::Key_Tab); // to the open button
    // Checked as fatal because the key that follows is sent to this button whatever has the focus;
    // a changed Tab order would otherwise go unnoticed.
    ASSERT_EQ(QApplication::focusWidget(), form.btn_Connect);
    QTest::keyClick(form.btn_Connect, Qt::Key_Space);
    EXPECT_EQ(form.btn_Connect->text(), QStringLiteral("关闭串口"));

    QTest::keyClick(&form, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), form.edt_input);
    QTest::keyClicks(form.edt_input, QStringLiteral("setScan on"));
    // The character has no key of its own, so the event carries it as text, much as an input
    // method would. The validator must turn it away and leave the entry as it was.
    QTest::sendKeyEvent(QTest::Click, form.edt_input, Qt::Key_unknown, QStringLiteral("温"), Qt::NoModifier);
    EXPECT_EQ(form.edt_input->text(), QStringLiteral("setScan on")) << "only printable ASCII is typed";
    QTest::keyClick(&form, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), form.btn_Send);
    QTest::keyClick(form.btn_Send, Qt::Key_Space);
    EXPECT_EQ(pty.read(256), QByteArray("SPP: setScan on\r\n") + QByteArray(239, '\0'));
    // Only the end is compared: this window uses the tool's real clock, so the stamp differs from
    // run to run.
    EXPECT_TRUE(form.mmo_Send->toPlainText().endsWith(QLatin1String(":   SPP: setScan on")));

    // A picture of the window is saved only when the variable names a folder; an unset or empty
    // one skips this.
    if (!qEnvironmentVariableIsEmpty("TL_SCREENS_DIR"))
        form.grab().save(qEnvironmentVariable("TL_SCREENS_DIR") + QStringLiteral("/tonquill.png"));
}

} // namespace
} // namespace tl::serialtool
