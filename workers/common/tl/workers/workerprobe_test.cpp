#include "tl/workers/workerprobe.h"

#include "tl/platform/pseudoterminal.h"

#include <QSerialPort>

#include <gtest/gtest.h>

using namespace tl::workers;

// The workers hand a port over only when their test-open found it there:
// a port another program holds open is there, one that is gone is not.
TEST(WorkerPortProbe, aFreePortOpensAHeldOneIsBusyAndAMissingOneFails)
{
    tl::platform::PseudoTerminal link;
    ASSERT_TRUE(link.isValid());
    EXPECT_EQ(testOpenPort(link.slavePath()), PortTest::Opened);
    EXPECT_EQ(testOpenPort(link.slavePath()), PortTest::Opened); // closed again after the test

    QSerialPort holder(link.slavePath());
    ASSERT_TRUE(holder.open(QIODevice::ReadWrite));
    EXPECT_EQ(testOpenPort(link.slavePath()), PortTest::Busy);
    EXPECT_TRUE(portUsable(PortTest::Busy));
    holder.close();

    EXPECT_EQ(testOpenPort(QStringLiteral("/dev/tl-no-such-port")), PortTest::Failed);
    EXPECT_EQ(testOpenPort(QString()), PortTest::Failed);
    EXPECT_FALSE(portUsable(PortTest::Failed));
}
