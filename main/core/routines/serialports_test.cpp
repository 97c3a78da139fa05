/*
 * Tests the port functions against a fake port source, temporary folders and a database fixture.
 * The pure functions are checked on fixed lists; the catalogue test adds and removes devices and
 * follows their numbers. The table test makes several calls on one database, so each expectation
 * there builds on the rows left by the calls before it, and the order of the steps matters.
 */
#include "core/database/testsupport.h"
#include "core/routines/serialports.h"
#include "tl/inifile.h"
#include "tl/platform/fakeserialports.h"
#include "tl/platform/serialports.h"

#include <gtest/gtest.h>

using namespace tl::core;
using tl::core::testing::DmFixture;

TEST(SerialPorts, SortByNumberMovesPairsAlong)
{
    // COM2 appears twice with different pairs, so a sort that is not stable or that loses the link
    // between name and pair would show.
    QStringList names{"COM10", "COM2", "COM7", "COM2"};
    QStringList pairs{"p10", "p2a", "p7", "p2b"};
    QStringList sortedNames{"old"};
    QStringList sortedPairs;
    std::array<int32_t, 256> numbers{};
    EXPECT_EQ(SortComPorts(names, sortedNames, pairs, sortedPairs, numbers), 4);
    EXPECT_EQ(sortedNames, QStringList({"COM2", "COM2", "COM7", "COM10"}));
    EXPECT_EQ(sortedPairs, QStringList({"p2a", "p2b", "p7", "p10"})); // equal numbers keep their order
    EXPECT_EQ(std::vector<int32_t>(numbers.begin(), numbers.begin() + 4), std::vector<int32_t>({2, 2, 7, 10}));
    // The text after the third character is "X", which is no number.
    EXPECT_THROW(SortComPorts({"COMX"}, sortedNames, {"x"}, sortedPairs, numbers), PortNameError);
}

TEST(SerialPorts, ArbiterBitmap)
{
    // Ports 1 and 8 are the lowest and highest bits of the first byte, 0x01 + 0x80 = 0x81; port 9
    // opens the second byte.
    const auto bitmap = comNameArbiterBitmap({1, 8, 9});
    EXPECT_EQ(bitmap[0], 0x81);
    EXPECT_EQ(bitmap[1], 0x01);
    for (size_t i = 2; i < 32; ++i)
        EXPECT_EQ(bitmap[i], 0) << i;

    // Only 256 lies in the range, and it takes the last bit of the last byte. 0, 257 and -1 must
    // leave no trace.
    const auto edges = comNameArbiterBitmap({0, 256, 257, -1});
    for (size_t i = 0; i < 31; ++i)
        EXPECT_EQ(edges[i], 0) << i;
    EXPECT_EQ(edges[31], 0x80);
}

TEST(SerialPorts, CatalogueListsAndReleasesAbsentNumbers)
{
    QTemporaryDir dir;
    tl::platform::FakeSerialPortSource source;
    source.add("/dev/ttyS0");
    source.add("/dev/ttyS7");
    source.add("/dev/ttyS8");
    source.add("/dev/ttyUSB0", true);
    tl::platform::SerialPortCatalogue catalogue(dir.filePath("ports"), source);

    QStringList names;
    ListSerialPorts(catalogue, names);
    EXPECT_EQ(names, QStringList({"COM1", "COM2", "COM8", "COM9"})); // as text: COM2 is the USB port
    QStringList pairs;
    ListSerialPortsWithNames(catalogue, names, pairs);
    EXPECT_EQ(names.first(), "COM1");
    EXPECT_EQ(pairs.first(), "/dev/ttyS0 (COM1)");
    EXPECT_EQ(names.size(), pairs.size());

    // A published port (a worker's pty under its address's lasting name)
    // keeps its number while its publisher is away.
    const QString published = "/run/peers/Port%20%2801%3A02%29.port";
    source.add(published, tl::platform::SerialPortKind::Bluetooth);
    ListSerialPorts(catalogue, names);
    // 3 is the lowest number not yet held, since 1, 2, 8 and 9 are taken.
    EXPECT_EQ(catalogue.number(published), 3);

    source.remove("/dev/ttyUSB0");
    source.remove(published);
    // Both devices are gone now, but only the USB port's number may be released. Bits 0, 2 and 7
    // make 0x01 + 0x04 + 0x80 = 0x85, with COM2's bit 1 clear.
    const auto bitmap = ResetComNameArbiter(catalogue);
    EXPECT_EQ(bitmap[0], 0x85); // COM1, COM8 and the published COM3
    EXPECT_EQ(bitmap[1], 0x01);
    EXPECT_EQ(catalogue.number("/dev/ttyUSB0"), 0);
    EXPECT_EQ(catalogue.number(published), 3);
}

TEST(SerialPorts, DevIniPort)
{
    QTemporaryDir dir;
    const tl::AppPaths paths = tl::AppPaths::forAppDir(dir.path());
    // The folder has no dev.ini yet, so the answer is 0.
    EXPECT_EQ(ReadDevIniCom(paths), 0);
    tl::IniFile ini(paths.app("/dev.ini"));
    ini.writeString("System", "DEVICE", "TZ-87E");
    ini.writeInteger("System", "COM", 5);
    EXPECT_EQ(ReadDevIniCom(paths), -5);
    ini.writeString("System", "DEVICE", "TZ-93E");
    EXPECT_EQ(ReadDevIniCom(paths), 5);
    // The device name is compared with regard to case, so the lower-case form does not turn the
    // number negative.
    ini.writeString("System", "DEVICE", "tz-87e");
    EXPECT_EQ(ReadDevIniCom(paths), 5);
}

TEST(SerialPorts, FillComTablesTwice)
{
    DmFixture f;
    ASSERT_EQ(f.dm->DataModuleCreate(), TDM::Result::Ready);
    tl::db::Database &db = f.dm->absDB_main;
    QStringList sorted{"stale"};

    EXPECT_EQ(FillComTables(*f.dm, {"COM7", "COM3"}, sorted, true), 2);
    EXPECT_EQ(sorted, QStringList({"COM3", "COM7"}));
    // ItemNo follows the order in which the names were given, not the sorted order returned to the
    // caller.
    EXPECT_EQ(db.scalar("SELECT group_concat(ItemNo || ':' || ComNo) FROM Com_tmp").toString(), "1:7,2:3");

    // The second call replaces Com_tmp; ConnInfo_tmp keeps every port seen.
    EXPECT_EQ(FillComTables(*f.dm, {"COM5"}, sorted, true), 1);
    EXPECT_EQ(sorted, QStringList({"COM5"}));
    EXPECT_EQ(db.scalar("SELECT group_concat(ItemNo || ':' || ComNo) FROM Com_tmp").toString(), "1:5");
    // COM5 was added last but gets ItemNo 2, because the numbering is redone in ComNo order. The
    // inner query fixes the order in which the rows are joined.
    EXPECT_EQ(db.scalar("SELECT group_concat(ItemNo || ':' || ComNo) FROM "
                        "(SELECT * FROM ConnInfo_tmp ORDER BY ComNo)")
                  .toString(),
              "1:3,2:5,3:7");

    // An empty list still clears Com_tmp, while false leaves the three connection rows alone.
    EXPECT_EQ(FillComTables(*f.dm, {}, sorted, false), 0);
    EXPECT_TRUE(sorted.isEmpty());
    EXPECT_EQ(db.scalar("SELECT count(*) FROM Com_tmp").toInt(), 0);
    EXPECT_EQ(db.scalar("SELECT count(*) FROM ConnInfo_tmp").toInt(), 3);

    // COM1 is valid and comes first, yet no row for it may appear, since the second name fails
    // before anything is written.
    EXPECT_THROW(FillComTables(*f.dm, {"COM1", "COMx"}, sorted, true), PortNameError);
    EXPECT_EQ(db.scalar("SELECT count(*) FROM Com_tmp").toInt(), 0);
}
