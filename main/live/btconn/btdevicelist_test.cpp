/*
 * Checks BtDeviceList against a test database, with the worker's files written by the tests and
 * with fake peers and processes in place of running programs. A test puts scan entries or slots
 * into the application folder, calls a refresh or one of the button methods, and compares the
 * table, the ini files or the recorded process calls with what it expects. Rows, files and
 * accepted names carry over from one step of a test to the next, so the order of the steps
 * matters. SetUp builds a new list for each test.
 */
#include "live/btconn/btdevicelist.h"

#include "core/database/testsupport.h"

#include <tl/apppaths.h>
#include <tl/platform/fakepeers.h>
#include <tl/platform/fakeprocesses.h>
#include <tl/workerfiles.h>

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace tl;
namespace wf = tl::workerfiles;

namespace {

// Classic devices, which the worker reports, have their address in parentheses here. D0:01 and
// D0:02 below have none and belong to devices behind an adapter; ConnHunt::parseIdentifyAnswers
// tells the two kinds apart by the same "(".
const QString kAddrA = QStringLiteral("(00:11:22:33:44:55)");
const QString kAddrB = QStringLiteral("(66:77:88:99:AA:BB)");

// The list is given pointers to the fakes and a lambda that reads clock when it is called, so a
// test can change them after SetUp and the list sees the new state.
class BtDeviceListTest : public core::testing::DatabaseTest
{
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        appDir = f.g.paths.appDir;
        list = std::make_unique<live::BtDeviceList>(
            db(), live::BtDeviceListEnv{appDir, &peers, &processes, [this] { return clock; }});
    }
    QString path(QLatin1StringView name) const { return appDir + QLatin1Char('/') + name; }
    // A failed ASSERT in a void helper leaves only the helper: the test is marked failed but runs
    // on.
    void scanned(const QList<wf::ScannedDevice> &devices)
    {
        ASSERT_TRUE(wf::writeScanList(path(wf::kScanDev), devices));
    }
    // Writes slot n as the worker would. The entry takes the port before the address, unlike the
    // parameters here. Empty texts with port 0 stand for a closed slot.
    void slot(int n, const QString &device, const QString &address, int com)
    {
        ASSERT_TRUE(wf::writeOpenSlot(path(wf::kOpenDev), n, {device, com, address}));
    }
    void offered(const QString &names) { ASSERT_TRUE(wf::writeBtdDevName(path(wf::kBtdOxi), names)); }
    // Rows as "name|address|port|spp|sel", port "-" for null.
    std::string rows() { return rowList().join(QStringLiteral(" ; ")).toStdString(); }
    // One text per row in rowsByPort order, where rows without a port come first and the others
    // follow by port. A device on port 5 behind an adapter reads "TZ-93E|D0:01|5|1|1".
    QStringList rowList()
    {
        QStringList out;
        for (const db::WirelessListRow &r : db::WirelessListRepository(db()).rowsByPort())
            out << r.devName + QLatin1Char('|') + r.address + QLatin1Char('|')
                       + (r.portN ? QString::number(*r.portN) : QStringLiteral("-")) + QLatin1Char('|')
                       + (r.sppF ? QString::number(*r.sppF) : QStringLiteral("-")) + QLatin1Char('|')
                       + QString::number(r.selFlag);
        return out;
    }

    QString appDir;
    TDateTime clock = 46'000.25;
    platform::FakePeers peers;
    platform::FakeProcesses processes;
    // Declared last so that it is destroyed first, while the fakes and the clock it points to
    // still exist.
    std::unique_ptr<live::BtDeviceList> list;
};

// Takes one address through the states the worker's files can give it. The return value matters as
// much as the rows, because the window reads its grid again only on true.
TEST_F(BtDeviceListTest, ClassicDevicesFollowTheWorkerFromDiscoveredToOpenToClosedToGone)
{
    offered(QStringLiteral("TZ-93E,TZ-87E"));
    list->loadDeviceNameList();
    scanned({{QStringLiteral("TZ-93E"), kAddrA}, {QStringLiteral("BT Headset"), kAddrB}});
    EXPECT_TRUE(list->refreshWirelessList());
    // Nothing was ticked, so both offered names are accepted: TZ-93E is selected, and the headset
    // is listed but not selected.
    EXPECT_EQ(rows(), QStringList({"TZ-93E|" + kAddrA + "|-|-|1", "BT Headset|" + kAddrB + "|-|-|0"})
                          .join(QStringLiteral(" ; "))
                          .toStdString());

    slot(2, QStringLiteral("TZ-93E"), kAddrA, 9);
    EXPECT_TRUE(list->refreshWirelessList());
    // The open slot gives the existing row port 9 instead of adding a second row for the address,
    // and with a port it now sorts behind the headset.
    EXPECT_EQ(rows(), QStringList({"BT Headset|" + kAddrB + "|-|-|0", "TZ-93E|" + kAddrA + "|9|-|1"})
                          .join(QStringLiteral(" ; "))
                          .toStdString());
    EXPECT_FALSE(list->refreshWirelessList()) << "nothing new: nothing changed";

    // Closed but still discovered: known without a port.
    slot(2, QString(), QString(), 0);
    EXPECT_TRUE(list->refreshWirelessList());
    EXPECT_EQ(rows(), QStringList({"TZ-93E|" + kAddrA + "|-|-|1", "BT Headset|" + kAddrB + "|-|-|0"})
                          .join(QStringLiteral(" ; "))
                          .toStdString());

    // In neither list: gone.
    scanned({{QStringLiteral("BT Headset"), kAddrB}});
    EXPECT_TRUE(list->refreshWirelessList());
    EXPECT_EQ(rows(), QStringList({"BT Headset|" + kAddrB + "|-|-|0"}).join(QStringLiteral(" ; ")).toStdString());
}

// Rows on ports 3, 4 and 5 come from the hunt and appear in no worker file, so a merge that
// removed whatever the worker does not report would lose them.
TEST_F(BtDeviceListTest, HuntAndAdapterRowsAreNotTheWorkersAndASecondRowOnAPortGoes)
{
    offered(QStringLiteral("SpO2_WQT,TZ-93E"));
    list->loadDeviceNameList();
    list->updateBtDeviceRow(QString(), QString(), 3);                              // a plain port, no name
    list->updateBtDeviceRow(QStringLiteral("TZ-93E"), QStringLiteral("D0:01"), 5); // behind an adapter
    list->updateBtDeviceRow(QStringLiteral("SpO2_WQT-7"), QString(), 4);
    EXPECT_TRUE(list->refreshWirelessList());
    // The nameless row on port 3 is selected too. Only the row with an address that has no
    // parentheses gets SPP 1.
    EXPECT_EQ(
        rows(),
        QStringList({"||3|-|1", "SpO2_WQT-7||4|-|1", "TZ-93E|D0:01|5|1|1"}).join(QStringLiteral(" ; ")).toStdString());

    // The adapter row keeps its device when the hunt identifies it again.
    list->updateBtDeviceRow(QStringLiteral("TZ-87E"), QStringLiteral("D0:02"), 5);
    EXPECT_EQ(rowList().last().toStdString(), "TZ-93E|D0:01|5|1|1");

    // A worker slot on port 4: the row there takes the device, a second row on 4 goes.
    db::WirelessListRepository(db()).insert({0, QStringLiteral("old"), QString(), 0, std::nullopt, 4, false});
    slot(1, QStringLiteral("TZ-93E:123"), kAddrA, 4);
    EXPECT_TRUE(list->refreshWirelessList());
    // Port 4 is down to one row, which holds the slot's name and address. It stays selected
    // because "TZ-93E:123" is compared only up to its colon.
    EXPECT_EQ(rows(), QStringList({"||3|-|1", "TZ-93E:123|" + kAddrA + "|4|-|1", "TZ-93E|D0:01|5|1|1"})
                          .join(QStringLiteral(" ; "))
                          .toStdString());
}

TEST_F(BtDeviceListTest, AcceptedNamesAndTheSelection)
{
    // 55 offered names keep 51 accepted entries, the rest joined in the last.
    QStringList many;
    for (int i = 0; i < 55; ++i)
        many << QStringLiteral("N%1").arg(i);
    offered(many.join(QLatin1Char(',')));
    list->loadDeviceNameList();
    EXPECT_EQ(list->offeredNames().size(), 55);
    list->saveAcceptedNames();
    ASSERT_EQ(list->acceptedNames().size(), 51);
    // N0 to N49 are the 50 pieces split off the front, and the uncut rest "N50,N51,N52,N53,N54" is
    // entry 51.
    EXPECT_EQ(list->acceptedNames().last(), QStringLiteral("N50,N51,N52,N53,N54"));
    EXPECT_EQ(wf::readBtd(path(wf::kBtd)).spp, 0);

    // Ticked names alone, in list order.
    list->setTicked(7, true);
    list->setTicked(2, true);
    list->saveAcceptedNames();
    EXPECT_EQ(list->acceptedNames(), (QStringList{"N2", "N7"}));
    // A save that would change nothing leaves BTD.ini alone: a second name
    // for the file still names it (a write would be a new file by rename);
    // an SPP changed by someone else is put back.
    const QByteArray btd = QFile::encodeName(path(wf::kBtd));
    const QByteArray kept = btd + ".kept";
    ASSERT_EQ(::link(btd.constData(), kept.constData()), 0);
    list->saveAcceptedNames();
    // The word struct is needed because the function stat hides the type of the same name.
    struct stat now {
    }, before{};
    ASSERT_EQ(::stat(btd.constData(), &now), 0);
    ASSERT_EQ(::stat(kept.constData(), &before), 0);
    EXPECT_EQ(now.st_ino, before.st_ino);
    ASSERT_TRUE(wf::writeBtdSpp(path(wf::kBtd), 1));
    list->saveAcceptedNames();
    EXPECT_EQ(wf::readBtd(path(wf::kBtd)).spp, 0);
    EXPECT_EQ(wf::readBtd(path(wf::kBtd)).devName, QStringLiteral("N2,N7"));

    const QStringList family{QStringLiteral("SpO2_WQT")};
    // An ordinary entry must equal the name before the colon, so "TZ-93" does not accept "TZ-93E".
    // The SpO2_WQT entry also accepts longer names that begin with it, but not the shorter "SpO2".
    // A nameless row passes with that entry and with an empty one, while an empty entry accepts no
    // named row.
    const struct {
        const char *devName;
        QStringList accepted;
        bool selected;
    } cases[] = {
        {"TZ-93E:12345", {"TZ-93E"}, true},
        {"TZ-93E", {"TZ-93"}, false},
        {"SpO2_WQT-2", family, true},
        {"", family, true},
        {"", {""}, true},
        {"TZ-93E", {""}, false},
        {"SpO2", family, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(live::nameAccepted(QString::fromUtf8(c.devName), c.accepted), c.selected) << c.devName;
}

// With no offered names the raw list is empty, and splitting an empty text gives one empty entry,
// not an empty list. That entry matches the nameless row on port 3 and leaves TZ-93E on port 4
// unselected.
TEST_F(BtDeviceListTest, WithoutTheShippedListOnlyNamelessRowsAreShown)
{
    list->loadDeviceNameList();
    EXPECT_TRUE(list->offeredNames().isEmpty());
    list->updateBtDeviceRow(QString(), QString(), 3);
    list->updateBtDeviceRow(QStringLiteral("TZ-93E"), QString(), 4);
    list->refreshWirelessList();
    EXPECT_EQ(list->acceptedNames(), QStringList{QString()});
    EXPECT_EQ(rows(), QStringList({"||3|-|1", "TZ-93E||4|-|0"}).join(QStringLiteral(" ; ")).toStdString());
}

TEST_F(BtDeviceListTest, ReceiveOfAClassicDeviceWithoutAPortAsksTheWorkerAndGetsThePortLater)
{
    offered(QStringLiteral("TZ-93E"));
    list->loadDeviceNameList();
    scanned({{QStringLiteral("TZ-93E"), kAddrA}});
    list->refreshWirelessList();
    // A copy of the row as it was before any port was known; the later merges do not change it.
    const auto row = db::WirelessListRepository(db()).rowsByPort().first();

    list->setStopped(true);
    list->receive(row);
    EXPECT_TRUE(wf::readStopFlag(path(wf::kStop)));
    const wf::DeviceEntry dev = wf::readDevice(path(wf::kDev));
    EXPECT_EQ(dev.device, QStringLiteral("TZ-93E"));
    EXPECT_EQ(dev.com, 0);
    EXPECT_EQ(dev.address, kAddrA);
    // The request names the device by address and name, with the link state false and port -1,
    // since the worker has yet to open it.
    const wf::AddrSelection request = wf::readAddrSelection(path(wf::kAddrSel));
    EXPECT_EQ(request.address, kAddrA);
    EXPECT_EQ(request.device, QStringLiteral("TZ-93E"));
    EXPECT_FALSE(request.linkState);
    EXPECT_EQ(request.selPort, -1);

    // While the asked device has no port the worker may go on...
    list->setStopped(false);
    list->syncBtDeviceTable();
    EXPECT_FALSE(wf::readStopFlag(path(wf::kStop)));
    // ...and once it reports it open, dev.ini gets the port and the pause stays.
    wf::writeStopFlag(path(wf::kStop), true);
    slot(3, QStringLiteral("TZ-93E"), kAddrA, 11);
    list->syncBtDeviceTable();
    EXPECT_EQ(wf::readDevice(path(wf::kDev)).com, 11);
    EXPECT_TRUE(wf::readStopFlag(path(wf::kStop)));
    EXPECT_EQ(list->findOpenDevice(11)->address, kAddrA);
    EXPECT_FALSE(list->findOpenDevice(12));
    // Port 0 is what a closed slot holds, so looking for it must not return one.
    EXPECT_FALSE(list->findOpenDevice(0));
}

// Three things are needed at once: a row, a port in it, and the name TZ-87E before any colon. Each
// refused case lacks one of them.
TEST_F(BtDeviceListTest, UploadOnlyForAPortedSecondFamilyRow)
{
    using R = db::WirelessListRow;
    EXPECT_TRUE(live::BtDeviceList::uploadAllowed(R{0, "TZ-87E:9", kAddrA, 0, {}, 5, true}));
    EXPECT_FALSE(live::BtDeviceList::uploadAllowed(R{0, "TZ-87E", kAddrA, 0, {}, std::nullopt, true}));
    EXPECT_FALSE(live::BtDeviceList::uploadAllowed(R{0, "TZ-93E", kAddrA, 0, {}, 5, true}));
    EXPECT_FALSE(live::BtDeviceList::uploadAllowed(std::nullopt));

    // The blanks around the name must not reach dev.ini, where it is read back trimmed.
    list->upload(R{0, " TZ-87E ", kAddrA, 0, {}, 5, true});
    EXPECT_TRUE(wf::readStopFlag(path(wf::kStop)));
    EXPECT_EQ(wf::readDevice(path(wf::kDev)).device, QStringLiteral("TZ-87E"));
    EXPECT_EQ(wf::readDevice(path(wf::kDev)).com, 5);
    // Without a row there is nothing to upload, and the stop flag set by the call before is
    // cleared, so the worker may go on.
    list->upload(std::nullopt);
    EXPECT_FALSE(wf::readStopFlag(path(wf::kStop)));
}

TEST_F(BtDeviceListTest, TheWorkerStartsFromItsCopyWhenNotRunningAndCloseAllKeepsHuntRows)
{
    // Only the program under its own name is created, so the copy found further down must have
    // been made by the refresh.
    QFile program(appDir + QLatin1Char('/') + programFileName(live::kWirelessWorker));
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.write("#!/bin/sh\n");
    program.close();
    list->refreshWirelessList();
    ASSERT_EQ(processes.calls.size(), 1);
    EXPECT_TRUE(processes.calls[0].detached);
    EXPECT_EQ(processes.calls[0].program, appDir + QLatin1Char('/') + programFileName(live::kWirelessWorkerCopy));
    EXPECT_TRUE(processes.calls[0].arguments.isEmpty());
    EXPECT_EQ(processes.calls[0].workingFolder, appDir);
    EXPECT_TRUE(QFileInfo::exists(processes.calls[0].program));

    // Whether the worker runs is asked by its window title, not by its program name.
    peers.setRunning(live::kWirelessWorkerTitle, true);
    list->refreshWirelessList();
    EXPECT_EQ(processes.calls.size(), 1) << "a running worker is not started again";

    scanned({{QStringLiteral("TZ-93E"), kAddrA}});
    slot(1, QStringLiteral("TZ-93E"), kAddrA, 6);
    list->updateBtDeviceRow(QStringLiteral("TZ-93E"), QStringLiteral("D0:01"), 5);
    list->updateBtDeviceRow(QString(), QString(), 3);
    wf::writeDevice(path(wf::kDev), {QStringLiteral("TZ-93E"), 6, kAddrA});
    list->refreshWirelessList();
    list->closeAll();
    // The worker's device on port 6 is gone, while the plain port and the adapter row stay. The
    // adapter row is unselected because no names were offered in this test.
    EXPECT_EQ(rows(), QStringList({"||3|-|1", "TZ-93E|D0:01|5|1|0"}).join(QStringLiteral(" ; ")).toStdString());
    EXPECT_EQ(peers.closesSent, (QStringList{live::kWirelessWorkerTitle, live::kWirelessWorkerTitle}));
    for (QLatin1StringView name : {wf::kScanDev, wf::kOpenDev, wf::kAddrSel, wf::kCloseDev, wf::kDev})
        EXPECT_FALSE(QFileInfo::exists(path(name))) << name.data();
    EXPECT_FALSE(list->refreshWirelessList()) << "the list stays as it is until the next scan";
}

} // namespace
