/*
 * Drives the panel with a virtual clock, scripted message answers and lambdas in place of the
 * bed's link, so that minutes of waiting pass at once and each stop or preparation can be counted.
 * The fixture supplies a database and program paths, and the tests put real lock and report files
 * under those paths. They check the time-outs to the millisecond, the modes that follow from a
 * lock, the end of a scan, and the whole path of locking and unlocking a bed.
 */
#include "live/bedworkers/bedpanel.h"

#include "core/database/testsupport.h"
#include "live/beds/bedregistry.h"

#include <tl/platform/fakemessages.h>
#include <tl/platform/virtualscheduler.h>
#include <tl/workerfiles.h>

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace tl::live;
using tl::platform::FakeMessages;
using tl::platform::IMessages;
namespace wf = tl::workerfiles;

namespace {

class BedPanelTest : public tl::core::testing::DatabaseTest
{
protected:
    // Builds a panel whose link is this fixture: a stop and a preparation flip `stopped` as a real
    // bed would, which chooseRow needs to see before it prepares. The lambdas hold `this`, so
    // panels share the counters and the registry. mergeReports and ticked stay unset.
    std::unique_ptr<BedPanel> panel(int bed)
    {
        BedPanelEnvironment env;
        env.paths = f.g.paths;
        env.bed = bed;
        env.messages = &messages;
        env.scheduler = &scheduler;
        env.db = &db();
        env.registry = &registry;
        env.texts = {"Lock?", "Unlock?", "Locked", "Bed", "Title"};
        env.stopBed = [this, bed] {
            // The bed number is recorded, not just a count, so a test can tell both how often and
            // which bed was stopped.
            stops << bed;
            stopped = true;
        };
        env.prepareBed = [this] {
            ++prepared;
            stopped = false;
        };
        env.bedStopped = [this] { return stopped; };
        env.searchCount = [this] { return searchCnt; };
        env.serialNumber = [this] { return serial; };
        return std::make_unique<BedPanel>(std::move(env));
    }
    QString lockFile() const { return f.g.paths.app("/BTaddrLock.ini"); }
    QString bedFile(int bed, const char *name) const
    {
        // The folder is made first because the tests write worker files into it without preparing
        // the bed.
        QDir().mkpath(f.g.paths.bedDir(bed));
        return f.g.paths.bedDir(bed) + QLatin1Char('/') + name;
    }

    tl::platform::VirtualScheduler scheduler;
    FakeMessages messages;
    BedRegistry registry;
    QList<int> stops;
    bool stopped = true;
    int prepared = 0;
    // The value the panel itself assumes without a callback: no pass finished, so no scan ends
    // until a test raises it.
    int searchCnt = -1;
    QString serial;
};

} // namespace

// The connect time-out: 240 s from a start, 30 s after choosing a classic
// row (an adapter row keeps 240 s); the bed is stopped and says so.
TEST_F(BedPanelTest, ConnectTimeOutIs30SecondsAfterAClassicRowElse240)
{
    const struct {
        const char *what;
        std::optional<tl::db::ListedDeviceRow> row; // none: the start button
        int mode;
        // The first tick past the limit, not the limit itself: 80 ticks give 240 s, which is not
        // over 240, so the bed stops at tick 81, after 243000 ms. A classic row stops at tick 11,
        // after 33000 ms.
        qint64 stopsAtMs;
    } cases[] = {
        {"start", std::nullopt, BedPanel::AnyDevice, 243000},
        {"classic row", tl::db::ListedDeviceRow{"TZ-93E", "(00:1A:7D:DA:71:13)", 1.0, std::nullopt, 7},
         BedPanel::ChosenClassic, 33000},
        {"adapter row", tl::db::ListedDeviceRow{"SpO2_WQT", "C0:01:02:03:04:05", 1.0, true, 3}, BedPanel::ChosenAdapter,
         243000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        stops.clear();
        auto p = panel(2);
        if (c.row) {
            p->chooseRow(c.row);
            // The chosen address also lands in the lock field, although no lock file is written.
            EXPECT_EQ(registry[2].fr_lockAddr, c.row->address);
            EXPECT_EQ(registry[2].fr_selPort, c.row->portN);
            stops.clear(); // choosing stops the bed first
        } else {
            p->startClick();
        }
        EXPECT_EQ(p->targetMode, c.mode);
        EXPECT_EQ(p->label, BedPanelLabel::Connect);
        p->startConnectTimer();
        // The clock runs on from case to case, so the end is reckoned from this moment.
        const qint64 start = scheduler.nowMs();
        // One millisecond short of the last tick nothing may have stopped; the next advance covers
        // just that remaining millisecond.
        scheduler.advance(c.stopsAtMs - 1);
        EXPECT_TRUE(stops.isEmpty());
        scheduler.advance(start + c.stopsAtMs - scheduler.nowMs());
        EXPECT_EQ(stops, QList<int>{2});
        EXPECT_EQ(p->label, BedPanelLabel::TimeOut);
        EXPECT_FALSE(p->connectTimerActive());
    }
}

// A locked bed starts in mode 3 (classic) or 4 (adapter) with its lock as
// target; the scan ends after one full pass of the hunt and opens the list.
TEST_F(BedPanelTest, StartFollowsTheLockAndTheScanEndsAfterOnePass)
{
    // One address in parentheses and one without: the form of the address alone decides between
    // modes 3 and 4.
    wf::writeBedLock(lockFile(), 4, {"(00:00:00:00:00:04)", "TZ-93E"});
    wf::writeBedLock(lockFile(), 5, {"C0:00:00:00:00:05", "SpO2_WQT"});
    auto classic = panel(4);
    classic->startClick();
    EXPECT_EQ(classic->targetMode, BedPanel::LockedClassic);
    EXPECT_EQ(registry[4].fr_Addr, "(00:00:00:00:00:04)");
    EXPECT_EQ(classic->lockHint(), "(00:00:00:00:00:04) ( TZ-93E )");
    auto adapter = panel(5);
    adapter->startClick();
    EXPECT_EQ(adapter->targetMode, BedPanel::LockedAdapter);

    auto scan = panel(1);
    int merges = 0;
    // A stale row, there to show that the scan empties the list. The merge below only counts its
    // calls, so the list must stay empty.
    tl::db::ListedDeviceRepository(db()).insert({"Old", "(1)", 1.0, std::nullopt, 3});
    // The panel from the helper is replaced by one built by hand, because the helper sets no
    // mergeReports. Its bedStopped is fixed at true, so devScanClick always prepares the bed.
    scan = [&] {
        BedPanelEnvironment env;
        env.paths = f.g.paths;
        env.bed = 1;
        env.messages = &messages;
        env.scheduler = &scheduler;
        env.db = &db();
        env.registry = &registry;
        env.stopBed = [&] { stops << 1; };
        env.prepareBed = [&] { ++prepared; };
        env.bedStopped = [] { return true; };
        env.searchCount = [&] { return searchCnt; };
        env.mergeReports = [&] { ++merges; };
        return std::make_unique<BedPanel>(std::move(env));
    }();
    // The two locked starts above have each counted one preparation.
    prepared = 0;
    scan->devScanClick();
    EXPECT_TRUE(tl::db::ListedDeviceRepository(db()).rows().isEmpty());
    EXPECT_EQ(merges, 1);
    EXPECT_EQ(prepared, 1);
    EXPECT_TRUE(scan->scanListMode);
    EXPECT_EQ(scan->label, BedPanelLabel::Scan);
    scan->startConnectTimer();
    // Zero means that the first pass is still running. Three ticks go by without a stop; the
    // fourth sees 1 and ends the scan, long before the time-out.
    searchCnt = 0;
    scheduler.advance(9000);
    EXPECT_TRUE(stops.isEmpty());
    searchCnt = 1;
    scheduler.advance(3000);
    EXPECT_EQ(stops, QList<int>{1});
    EXPECT_TRUE(scan->deviceListShown);
    EXPECT_FALSE(scan->connectTimerActive());
}

// Lock needs a connected bed; a port opened without an address takes the
// worker's report of the port; an address locked to another bed is refused
// with a box naming that bed; a serial number is appended once.
TEST_F(BedPanelTest, LockAndUnlock)
{
    // Bed 2 has no devOpen.ini yet, so the click returns before it touches the lock file, which is
    // not even created.
    auto p = panel(2);
    EXPECT_EQ(p->lockClick(), BedPanel::LockResult::NotConnected);
    EXPECT_FALSE(QFileInfo::exists(lockFile()));

    // A connected row on port 7 without an address, for lockClick to correct once it has found the
    // address.
    tl::db::BedDeviceRow row;
    row.bedN = 2;
    row.portN = 7;
    row.connectF = true;
    tl::db::BedDeviceRepository(db()).markConnected(row);
    wf::writeDevOpen(bedFile(2, "devOpen.ini"), "TZ-93E", 7, "");
    // The report lies in bed 6's folder while bed 2 holds the port: the search goes by port
    // through the bed folders, not just through the bed's own.
    wf::writeDevice(bedFile(6, "dev.ini"), {"TZ-93E", 7, "(00:00:00:00:00:07)"});
    // Bed 3's name carries a serial number that devOpen.ini lacks, so the refusal can only come
    // from the equal address.
    wf::writeBedLock(lockFile(), 3, {"(00:00:00:00:00:07)", "TZ-93E:SN9"});
    const QByteArray before = [&] {
        QFile file(lockFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();

    // The address is filled in before the locks are compared. That is why the refused click leaves
    // the lock file byte for byte as it was, yet has changed devOpen.ini and BT_tmp.
    EXPECT_EQ(p->lockClick(), BedPanel::LockResult::AlreadyLocked);
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.last().text, "Locked ( TZ-93E:SN9  Bed  3 )");
    EXPECT_EQ(messages.last().caption, "Title");
    QFile file(lockFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    // The address came from the worker's report into devOpen.ini and BT_tmp.
    EXPECT_EQ(wf::readDevOpen(bedFile(2, "devOpen.ini")).address, "(00:00:00:00:00:07)");
    EXPECT_EQ(tl::db::BedDeviceRepository(db()).rowOfBed(2)->address, "(00:00:00:00:00:07)");

    // Bed 3 gives the address up, so the next clicks get as far as the question.
    wf::writeBedLock(lockFile(), 3, {});
    serial = "SN1";
    // One No is queued, for the first question only; the clicks after it are answered Yes.
    messages.answers.enqueue(IMessages::Answer::No);
    EXPECT_EQ(p->lockClick(), BedPanel::LockResult::Declined);
    // Slot 1 belongs to bed 2. A declined question must leave it empty.
    EXPECT_EQ(wf::readBedLocks(lockFile())[1].address, "");
    EXPECT_EQ(p->lockClick(), BedPanel::LockResult::Locked);
    // The question still shows the plain name; the serial number is added after the Yes and
    // appears in the saved entry.
    EXPECT_EQ(messages.last().text, "Bed  2 : \r\n(00:00:00:00:00:07) ( TZ-93E ) \r\n\r\nLock?");
    EXPECT_EQ(wf::readBedLocks(lockFile())[1], (wf::BedLock{"(00:00:00:00:00:07)", "TZ-93E:SN1"}));

    EXPECT_TRUE(p->unlockClick());
    // Unlocking reads the name back from the file, so this question does show the serial number.
    EXPECT_EQ(messages.last().text, "Bed  2 : \r\n(00:00:00:00:00:07) ( TZ-93E:SN1 ) \r\n\r\nUnlock?");
    EXPECT_EQ(wf::readBedLocks(lockFile())[1], wf::BedLock{});
    EXPECT_FALSE(p->unlockClick()); // nothing locked: no question
}
