/*
 * Checks the address helpers and PairingAgent without a bus or a radio. The address cases pin down
 * which spellings are accepted and what they normalise to. The agent cases run begin, the queries
 * and end in order, and show that answers exist only between begin and end, and only for the
 * address given to begin.
 */
#include "tl/platform/bluetooth.h"

#include <gtest/gtest.h>

using namespace tl::platform;

namespace {

TEST(BtAddress, acceptsBothFormsAndRefusesMalformed)
{
    // An empty bare means the input must be refused by both helpers. Otherwise it is the
    // upper-case form expected from either spelling.
    struct Case {
        const char *in;
        const char *bare;
    };
    const Case cases[] = {
        {"(00:1a:7D:da:71:0F)", "00:1A:7D:DA:71:0F"},
        {"00:1A:7D:DA:71:0F", "00:1A:7D:DA:71:0F"},
        {"(00:1A:7D:DA:71:0F", ""},
        {"00:1A:7D:DA:71:0F)", ""},
        {"00:1A:7D:DA:71", ""},
        {"00-1A-7D-DA-71-0F", ""},
        {"(00:1A:7D:DA:71:0G)", ""},
        {" 00:1A:7D:DA:71:0F", ""},
        {"", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(btBareAddress(QString::fromLatin1(c.in)), QString::fromLatin1(c.bare));
        const QString full = btAddressFromBare(QString::fromLatin1(c.in));
        EXPECT_EQ(full, *c.bare ? QStringLiteral("(%1)").arg(QString::fromLatin1(c.bare)) : QString());
    }
}

TEST(PairingAgent, answersOnlyTheDeviceBeingPaired)
{
    PairingAgent agent;
    const QString ours = QStringLiteral("(00:11:22:33:44:55)");
    // Differs from ours in the last digit only, so a comparison of just part of the address would
    // fail here.
    const QString other = QStringLiteral("(00:11:22:33:44:56)");
    EXPECT_FALSE(agent.pinFor(ours)) << "nothing is answered while no pairing runs";

    agent.begin(ours, QStringLiteral("9427"));
    EXPECT_EQ(agent.pinFor(QStringLiteral("00:11:22:33:44:55")), QStringLiteral("9427"))
        << "the stack's bare form names the same device";
    EXPECT_EQ(agent.passkeyFor(ours), 9427u);
    EXPECT_TRUE(agent.accepts(ours));
    EXPECT_FALSE(agent.pinFor(other));
    EXPECT_FALSE(agent.passkeyFor(other));
    EXPECT_FALSE(agent.accepts(other));
    EXPECT_FALSE(agent.pinFor(QString())) << "a request without an address is refused";

    agent.end();
    EXPECT_FALSE(agent.pinFor(ours));
    EXPECT_FALSE(agent.accepts(ours));
}

TEST(PairingAgent, passkeyOnlyFromANumericPinOfUpToSixDigits)
{
    const QString device = QStringLiteral("(00:11:22:33:44:55)");
    const struct {
        const char *pin;
        // Optional, because the PIN "0000" gives the valid passkey 0, which must stay distinct
        // from no passkey at all.
        std::optional<quint32> passkey;
    } cases[] = {
        {"0000", 0u}, {"123456", 123456u}, {"1234567", std::nullopt}, {"12a4", std::nullopt}, {"", std::nullopt},
    };
    PairingAgent agent;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pin);
        // There is no end between rounds, so this also checks that a new begin replaces the
        // previous PIN.
        agent.begin(device, QString::fromLatin1(c.pin));
        EXPECT_EQ(agent.passkeyFor(device), c.passkey);
        if (*c.pin) {
            EXPECT_EQ(agent.pinFor(device), QString::fromLatin1(c.pin)) << "the PIN itself goes out as it is";
        } else {
            EXPECT_FALSE(agent.pinFor(device)) << "an empty PIN is refused, not sent";
        }
    }
}

} // namespace
