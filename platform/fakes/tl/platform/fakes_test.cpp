/*
 * Checks the recording and answering rules of the message and peer fakes. Each test drives one
 * fake through a single sequence, so later expectations depend on the calls before them.
 */
#include "tl/platform/fakemessages.h"
#include "tl/platform/fakepeers.h"

#include <gtest/gtest.h>

using namespace tl::platform;

namespace {

TEST(FakeMessages, recordsBoxesAndAnswersFromQueueThenDefault)
{
    FakeMessages messages;
    messages.answers.enqueue(IMessages::Answer::No);
    EXPECT_FALSE(messages.askYesNo(QStringLiteral("Quit?"), QStringLiteral("Warning")));
    // The one queued answer is used up, so the same question now gets Yes, the default for YesNo.
    EXPECT_TRUE(messages.askYesNo(QStringLiteral("Quit?"), QStringLiteral("Warning")));
    messages.information(QStringLiteral("Saved"), QStringLiteral("Info"));
    ASSERT_EQ(messages.count(), 3);
    EXPECT_EQ(messages.shown[0].buttons, IMessages::Buttons::YesNo);
    EXPECT_EQ(messages.shown[0].icon, IMessages::Icon::Question);
    EXPECT_EQ(messages.last().text, QStringLiteral("Saved"));
    EXPECT_EQ(messages.last().caption, QStringLiteral("Info"));
    EXPECT_EQ(messages.last().icon, IMessages::Icon::Information);
}

TEST(FakePeers, claimsCloseRequestsAndOrder)
{
    FakePeers peers;
    peers.setRunning(QStringLiteral("Wireless Device_2"), true);
    std::unique_ptr<IPresence> presence;
    ASSERT_EQ(peers.claim(QStringLiteral("Tessaloom"), &presence), IPeers::Claim::Acquired);
    EXPECT_EQ(peers.claim(QStringLiteral("Tessaloom"), nullptr), IPeers::Claim::AlreadyRunning);
    int closes = 0;
    presence->setCloseHandler([&] { ++closes; });

    EXPECT_FALSE(peers.sendClose(QStringLiteral("Wireless Device_1")));
    EXPECT_TRUE(peers.sendClose(QStringLiteral("Wireless Device_2")));
    EXPECT_TRUE(peers.sendClose(QStringLiteral("Tessaloom")));
    // Device_2 was found but has no presence, so just the Tessaloom request reaches the handler.
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(peers.closesSent, QStringList({"Wireless Device_1", "Wireless Device_2", "Tessaloom"}));
    EXPECT_EQ(peers.closesFound, QStringList({"Wireless Device_2", "Tessaloom"}));

    // Dropping the presence frees the title, so the Failed below comes from claimFails and not
    // from a title still held.
    presence.reset();
    EXPECT_FALSE(peers.isRunning(QStringLiteral("Tessaloom")));
    peers.claimFails = true;
    EXPECT_EQ(peers.claim(QStringLiteral("Tessaloom"), &presence), IPeers::Claim::Failed);
}

} // namespace
