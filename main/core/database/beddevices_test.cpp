#include "core/database/beddevices.h"
#include "core/database/testsupport.h"

#include <gtest/gtest.h>

using namespace tl::db;

namespace {

using BedTablesTest = tl::core::testing::DatabaseTest;

BedDeviceRow connectedRow(int bed, int port, const QString &address, const QString &name)
{
    BedDeviceRow r;
    r.bedN = bed;
    r.portN = port;
    r.address = address;
    r.devName = name;
    r.connectF = true;
    r.connectDesc = QStringLiteral("Y");
    return r;
}

} // namespace

// Which bed holds a port or an address, the upsert of a bed's row, the
// identity columns and the worker's correction of a held port.
TEST_F(BedTablesTest, BedRowsTellWhichBedHoldsWhat)
{
    BedDeviceRepository bt(db());
    BedDeviceRow first = connectedRow(2, 7, "(00:11:22:33:44:55)", "TZ-93E");
    first.productId = "TZ-93E";
    bt.markConnected(first);
    bt.markConnected(connectedRow(5, 3, "C0:01:02:03:04:05", "SpO2_WQT"));

    EXPECT_TRUE(bt.portHeldByOtherBed(7, 1));
    EXPECT_FALSE(bt.portHeldByOtherBed(7, 2)) << "a bed does not hold a port against itself";
    EXPECT_TRUE(bt.addressHeldByOtherBed("C0:01:02:03:04:05", 2));
    EXPECT_FALSE(bt.addressHeldByOtherBed("c0:01:02:03:04:05' or '1'='1", 2));
    EXPECT_EQ(bt.connectedBedOnPort(3), 5);
    EXPECT_EQ(bt.connectedBedOnPort(4), 0);

    // A second connection of bed 2 replaces its row.
    bt.markConnected(connectedRow(2, 9, "(AA:AA:AA:AA:AA:AA)", "RM-44"));
    ASSERT_EQ(bt.rows().size(), 2);
    EXPECT_EQ(bt.rowOfBed(2)->portN, 9);
    EXPECT_TRUE(bt.rowOfBed(2)->productId.isEmpty());
    EXPECT_FALSE(bt.portHeldByOtherBed(7, 1));

    EXPECT_EQ(bt.setFieldOnPort(9, BedDeviceRepository::DeviceField::SerialN, "SN-1"), 1);
    EXPECT_EQ(bt.setFieldOnPort(9, BedDeviceRepository::DeviceField::UserID, "U'7"), 1);
    EXPECT_EQ(bt.rowOfBed(2)->serialN, "SN-1");
    EXPECT_EQ(bt.rowOfBed(2)->userId, "U'7");

    // Two connected rows on one port: the first-only correction (Timer_DevIni,
    // the lock) edits one, the merge edits both.
    bt.markConnected(connectedRow(6, 9, "(BB:BB:BB:BB:BB:BB)", "RM-44"));
    EXPECT_TRUE(bt.correctPortDevice(9, "(CC:CC:CC:CC:CC:CC)", "TZ-87E", false, true));
    EXPECT_EQ(bt.rowOfBed(2)->address, "(CC:CC:CC:CC:CC:CC)");
    EXPECT_EQ(bt.rowOfBed(2)->devName, "TZ-87E");
    EXPECT_EQ(bt.rowOfBed(6)->address, "(BB:BB:BB:BB:BB:BB)");
    EXPECT_TRUE(bt.correctPortDevice(9, "(CC:CC:CC:CC:CC:CC)", "TZ-87E", false, false));
    EXPECT_EQ(bt.rowOfBed(6)->address, "(CC:CC:CC:CC:CC:CC)");
    EXPECT_FALSE(bt.correctPortDevice(11, "x", "y", false, false)) << "nobody holds port 11";

    bt.disconnectBed(2);
    EXPECT_FALSE(bt.rowOfBed(2)->connectF);
    EXPECT_TRUE(bt.rowOfBed(2)->connectDesc.isEmpty());
    EXPECT_EQ(bt.connectedBedOnPort(9), 6);
    EXPECT_EQ(bt.setFieldOnPort(7, BedDeviceRepository::DeviceField::SerialN, "none"), 0);
}

// The device list: SppF stays empty for classic devices, a listed port is
// edited in place, and the removals and the prune take exactly their rows.
TEST_F(BedTablesTest, DeviceListRowsComeAndGo)
{
    ListedDeviceRepository ls(db());
    ls.insert({"TZ-93E", "(00:11:22:33:44:55)", 46000.5, std::nullopt, 7});
    ls.insert({"SpO2_WQT", "C0:01:02:03:04:05", 46000.6, true, 3});
    ls.insert({"KV-71", "C0:01:02:03:04:06", 46000.7, true, 0});
    const auto listed = ls.rows();
    ASSERT_EQ(listed.size(), 3);
    EXPECT_FALSE(listed[0].sppF.has_value());
    EXPECT_EQ(listed[1].sppF, std::optional<bool>(true));
    EXPECT_DOUBLE_EQ(listed[1].endTi, 46000.6);
    EXPECT_TRUE(ls.hasAddress("C0:01:02:03:04:06"));

    ls.upsertOnPort(7, "TZ-93E:123", "(00:11:22:33:44:55)", 46001.0);
    ls.upsertOnPort(12, "RM-44", "(99:99:99:99:99:99)", 46001.5);
    ASSERT_EQ(ls.rows().size(), 4);
    EXPECT_EQ(ls.rows()[0].devName, "TZ-93E:123");
    EXPECT_EQ(ls.rows()[3].portN, 12);

    EXPECT_EQ(ls.removeDevice("C0:01:02:03:04:05", "other"), 0);
    EXPECT_EQ(ls.removeAbsentPorts({3, 7}), 2) << "port 0 and the absent port 12 go";
    EXPECT_EQ(ls.removeDevice("C0:01:02:03:04:05", "SpO2_WQT"), 1);
    EXPECT_EQ(ls.removeAddress("(00:11:22:33:44:55)' or 1=1 --"), 0);
    EXPECT_EQ(ls.removeOnPort(7), 1);
    EXPECT_TRUE(ls.rows().isEmpty());
    EXPECT_EQ(ls.clear(), 0);
}
