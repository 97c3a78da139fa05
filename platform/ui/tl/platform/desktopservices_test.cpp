/*
 * Opens real modal message boxes and asks the real screen and printers through the platform
 * classes. show() blocks in the box's own event loop, so each box test queues a zero-delay timer
 * before the call; it fires inside that loop, finds the active modal widget and clicks a button.
 * TESSALOOM_UNATTENDED must be unset or empty here, as otherwise no box appears.
 */
#include "tl/platform/desktopservices.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

using namespace tl::platform;

namespace {

// Presses a button of the next message box once it is shown.
void pressWhenShown(QMessageBox::StandardButton button)
{
    // When no box is active yet, the timer queues itself again, so each pass of the event loop
    // tries once more. The captured button must be one the box has, since button() gives null for
    // another.
    QTimer::singleShot(0, [button] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            pressWhenShown(button);
            return;
        }
        box->button(button)->click();
    });
}

TEST(MessageBoxes, answersMapToTheButtonPressed)
{
    MessageBoxes messages;
    pressWhenShown(QMessageBox::No);
    EXPECT_EQ(messages.show(QStringLiteral("Exit?"), QStringLiteral("Warning"), IMessages::Icon::Question,
                            IMessages::Buttons::YesNo),
              IMessages::Answer::No);
    pressWhenShown(QMessageBox::Cancel);
    EXPECT_EQ(messages.show(QStringLiteral("Save?"), QStringLiteral("Info"), IMessages::Icon::Warning,
                            IMessages::Buttons::YesNoCancel),
              IMessages::Answer::Cancel);
    // Buttons are left out: the default is a single Ok.
    pressWhenShown(QMessageBox::Ok);
    EXPECT_EQ(messages.show(QStringLiteral("Done"), QStringLiteral("Info"), IMessages::Icon::Information),
              IMessages::Answer::Ok);
}

TEST(MessageBoxes, enterOnAGuardedQuestionAnswersItsSafeButton)
{
    // A question before deleting answers No; the choice of two recounts
    // answers Cancel.
    const std::pair<IMessages::Buttons, IMessages::Answer> cases[] = {
        {IMessages::Buttons::YesNoDefaultNo, IMessages::Answer::No},
        {IMessages::Buttons::YesNoCancelDefaultCancel, IMessages::Answer::Cancel}};
    for (const auto &[buttons, answer] : cases) {
        MessageBoxes messages;
        QTimer::singleShot(0, [] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            ASSERT_NE(box->defaultButton(), nullptr);
            box->defaultButton()->click(); // what Enter does
        });
        EXPECT_EQ(messages.show(QStringLiteral("Sure?"), QStringLiteral("Warning"), IMessages::Icon::Question, buttons),
                  answer);
    }
}

TEST(MessageBoxes, detailsGoBelowTheText)
{
    MessageBoxes messages;
    QTimer::singleShot(0, [] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->detailedText(), QStringLiteral("file is not a database"));
        // The click ends exec(); without it showWithDetails() would not return.
        box->button(QMessageBox::Ok)->click();
    });
    messages.showWithDetails(QStringLiteral("Cannot open"), QStringLiteral("Info"), IMessages::Icon::Information,
                             QStringLiteral("file is not a database"));
}

TEST(PrimaryScreen, reportsAScreenSize)
{
    // Offscreen has a fixed screen that is not a real one's size; tests of
    // size rules inject theirs through FakeScreen.
    EXPECT_FALSE(PrimaryScreen().size().isEmpty());
}

TEST(SystemPrinters, unknownPrinterCannotBeOpened)
{
    SystemPrinters printers;
    // A blank name is refused before the printer system is asked; the made-up name below gives a
    // null QPrinterInfo.
    EXPECT_FALSE(printers.canOpen(QString()));
    EXPECT_FALSE(printers.canOpen(QStringLiteral("no printer of this name 7f3a")));
    const QString name = printers.defaultName();
    // A machine may have no default printer; then there is nothing to compare.
    if (!name.isEmpty()) {
        EXPECT_TRUE(printers.names().contains(name));
    }
}

} // namespace
