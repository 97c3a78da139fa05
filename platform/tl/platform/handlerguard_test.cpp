/*
 * Runs failing and normal handlers through the guard and checks what a fake message box was given.
 * One test calls runGuarded() directly, the other goes through guarded() and a real Qt signal. No
 * wording is installed here, so the expected texts are the errors' own or the general one.
 */
#include "tl/platform/handlerguard.h"
#include "tl/platform/fakemessages.h"

#include <QObject>
#include <QTimer>
#include <stdexcept>

#include <gtest/gtest.h>

using namespace tl::platform;

namespace {

TEST(HandlerGuard, showsTheErrorAndRunsOn)
{
    FakeMessages messages;
    EXPECT_FALSE(
        runGuarded(messages, QStringLiteral("Tessaloom"), [] { throw std::runtime_error("create /x/temp fail !"); }));
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.last().text, QStringLiteral("create /x/temp fail !"));
    EXPECT_EQ(messages.last().caption, QStringLiteral("Tessaloom"));
    EXPECT_EQ(messages.last().icon, IMessages::Icon::Error);

    // An int is no std::exception, so it reaches the catch-all branch.
    EXPECT_FALSE(runGuarded(messages, QStringLiteral("Tessaloom"), [] { throw 42; }));
    EXPECT_EQ(messages.last().text, unexpectedErrorText());

    EXPECT_FALSE(runGuarded(messages, QString(), [] { throw std::runtime_error(""); }));
    EXPECT_EQ(messages.last().text, unexpectedErrorText());

    int ran = 0;
    EXPECT_TRUE(runGuarded(messages, QString(), [&] { ++ran; }));
    EXPECT_EQ(ran, 1);
    // One box for each of the three failures, none for the handler that finished.
    EXPECT_EQ(messages.count(), 3);
}

TEST(HandlerGuard, guardedSlotKeepsAnExceptionFromTheSignal)
{
    FakeMessages messages;
    QTimer timer; // any signal source; emitted directly below
    QObject::connect(&timer, &QTimer::objectNameChanged,
                     guarded(messages, QStringLiteral("Tessaloom"),
                             [](const QString &name) { throw std::runtime_error(name.toStdString()); }));
    int plain = 0;
    // This handler takes no arguments, so callWithLeading() drops the signal's arguments until the
    // call fits.
    QObject::connect(&timer, &QTimer::objectNameChanged, guarded(messages, QString(), [&] { ++plain; }));
    // Emits the signal directly to both slots; the first one's exception must not keep the second
    // from running.
    timer.setObjectName(QStringLiteral("Grüße"));
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.last().text, QStringLiteral("Grüße"));
    EXPECT_EQ(plain, 1);
}

} // namespace
