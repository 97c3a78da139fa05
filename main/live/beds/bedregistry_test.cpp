/*
 * Fills a few slots of one registry by hand, then checks the searches for rival beds and the
 * clearing of a target.
 */
#include "live/beds/bedregistry.h"

#include <gtest/gtest.h>

namespace tl::live {

// The arbitration questions the beds ask of each other's slots.
TEST(BedRegistry, OtherBedsPortsAndDevices)
{
    BedRegistry r;
    r[2].fr_port = 7;
    r[2].fr_Addr = QStringLiteral("(00:11:22:33:44:55)");
    // Beds 2 and 5 share port 7 on purpose: bed 1 must get the lower number, and bed 2 must skip
    // itself and get 5.
    r[5].fr_port = 7;
    r[7].fr_port = 3;
    r[7].fr_Addr = QStringLiteral("C0:01:02:03:04:05");

    EXPECT_EQ(r.otherBedOnPort(1, 7), 2);
    EXPECT_EQ(r.otherBedOnPort(2, 7), 5) << "a bed is never its own rival";
    EXPECT_EQ(r.otherBedOnPort(1, 0), 0) << "port 0 is no port";
    EXPECT_EQ(r.otherBedWithDevice(1, QStringLiteral("C0:01:02:03:04:05"), 3), 7);
    EXPECT_EQ(r.otherBedWithDevice(7, QStringLiteral("C0:01:02:03:04:05"), 3), 0);
    // The address alone is not enough: bed 7 holds it on port 3, not 4.
    EXPECT_EQ(r.otherBedWithDevice(1, QStringLiteral("C0:01:02:03:04:05"), 4), 0);

    r[2].fr_dev = QStringLiteral("TZ-93E");
    r[2].fr_lockAddr = QStringLiteral("(00:11:22:33:44:55)");
    r.forgetTarget(2);
    EXPECT_EQ(r[2].fr_port, 0);
    EXPECT_TRUE(r[2].fr_Addr.isEmpty());
    EXPECT_TRUE(r[2].fr_dev.isEmpty());
    EXPECT_EQ(r[2].fr_lockAddr, QStringLiteral("(00:11:22:33:44:55)")) << "the lock is not the target";
}

} // namespace tl::live
