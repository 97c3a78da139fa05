/*
 * Runs SleepScreenerSession against a simulated sleep screener that sits on a fake HID bus, with
 * the session's timing driven by a virtual scheduler. Each test builds a Rig, starts a search and
 * lets settle() turn the event loop until the session rests, since answers arrive from a worker.
 * It then compares what the session reports with what the simulator received or holds. Commands
 * follow a finished search in these tests, because the search is what opens the device. The final
 * test carries on past the session, from disk mode through the volume search to the import.
 */
#include "sleepscreenersession.h"

#include "device/kv71import/kv71import.h"
#include "device/select/volumematch.h"
#include "kv71generator.h"
#include "sleepscreenersim.h"
#include "tl/platform/fakeprocesses.h"
#include "tl/platform/fakevolumes.h"
#include "tl/platform/virtualscheduler.h"

#include <QFile>
#include <QTemporaryDir>

#include <QSemaphore>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace tl;
using namespace tl::hidsetup;
using Fault = tl::sim::SleepScreenerSim::Fault;
using State = SleepScreenerSession::State;
namespace gen = tl::sim::kv71;

namespace {

// Lets the worker's answers reach the session until it rests.
void settle(SleepScreenerSession &s)
{
    // The spy exists before the state is first checked, so a change in between is not lost. The
    // loop wakes on each state change and gives up after 50 waits of 2 s, so a stuck session fails
    // the test's own checks instead of hanging. Erasing and DiskMode are not waited for; tests of
    // those states use their own spies.
    QSignalSpy changed(&s, &SleepScreenerSession::stateChanged);
    for (int i = 0; i < 50 && (s.state() == State::Busy || s.state() == State::Searching); ++i)
        changed.wait(2000);
}

// Members are destroyed in reverse order: the session goes first, then the simulator, and last the
// scheduler and the bus they were built on. Keep the declaration order when adding members.
struct Rig {
    platform::FakeHidReports hid;
    platform::VirtualScheduler scheduler;
    std::unique_ptr<sim::SleepScreenerSim> device;
    std::unique_ptr<SleepScreenerSession> session;

    // `others` interfaces of other vendors before the sleep screener.
    explicit Rig(int others = 2)
    {
        // The fillers take indexes 0 to others - 1, so the sleep screener sits at index `others`:
        // 2 by default.
        for (int i = 0; i < others; ++i)
            hid.add(0x1A86, 0xE010);
        device = std::make_unique<sim::SleepScreenerSim>(hid.add(kSleepScreenerVendorId, 0x0071));
        session = std::make_unique<SleepScreenerSession>(hid, scheduler);
    }
    // The sleep screener is added last, so the last device on the bus is its interface.
    platform::FakeHidReportDevice &iface() { return *hid.devices.constLast(); }
};

TEST(SleepScreenerSession, SearchFindsTheFirstInterfaceUpToIndex100AndReadsEverything)
{
    // Index 0 is the plain case, 100 the last index still searched and 101 the first beyond it.
    // With 101 fillers the device must not even be opened, which the opens count below checks.
    for (int index : {0, 100, 101}) {
        SCOPED_TRACE(index);
        Rig rig(index);
        QSignalSpy finished(rig.session.get(), &SleepScreenerSession::searchFinished);
        rig.session->search();
        settle(*rig.session);
        ASSERT_EQ(finished.size(), 1);
        const bool expected = index <= 100;
        EXPECT_EQ(finished.at(0).at(0).toBool(), expected);
        EXPECT_EQ(rig.iface().opens, expected ? 1 : 0);
        // An unopened device has delivered nothing to compare.
        if (!expected)
            continue;
        EXPECT_EQ(rig.session->state(), State::Ready);
        const SleepScreenerInfo &info = rig.session->info();
        EXPECT_EQ(info.softwareVersion, QStringLiteral("1.2.3.4"));
        EXPECT_EQ(info.hardwareVersion, QStringLiteral("2.1"));
        EXPECT_EQ(info.productId, QStringLiteral("KV-71"));
        EXPECT_EQ(info.serialNumber, QStringLiteral("SN0042"));
        EXPECT_EQ(info.userId, QStringLiteral("WARD 3"));
        EXPECT_EQ(info.statusText, QStringLiteral("Ready"));
        EXPECT_EQ(info.clock, QDateTime(QDate(2026, 12, 17), QTime(4, 30, 5)));
        EXPECT_EQ(info.backlight, 3);
        EXPECT_EQ(info.soundAlarm, true);
        EXPECT_EQ(info.spo2Low, 90);
        EXPECT_EQ(info.prLow, 50);
        EXPECT_EQ(info.prHigh, 120);
        // Reports: ID 0, the frame, zeros to the output length.
        const QByteArray first = rig.iface().writes.value(0);
        // One byte of report ID plus 64 bytes of data. An empty list of writes would give an empty
        // array here and fail this check instead of crashing.
        EXPECT_EQ(first.size(), 65);
        EXPECT_EQ(first.left(7).toHex().toUpper(), QByteArray("00AA55F0028119"));
    }
}

// Answers that are not a well-formed frame at the first data byte change
// nothing; silence is reported.
TEST(SleepScreenerSession, GarbledAnswersAreIgnored)
{
    // The fault is set before the search, so it meets the first answers too. The interface itself
    // still opens, so even a device whose answers are all useless ends in Ready, just with empty
    // info.
    for (Fault fault : {Fault::BadCrc, Fault::ShiftedOneByte, Fault::WrongToken, Fault::Silence}) {
        SCOPED_TRACE(int(fault));
        Rig rig;
        rig.device->fault = fault;
        QSignalSpy silent(rig.session.get(), &SleepScreenerSession::noAnswer);
        rig.session->search();
        settle(*rig.session);
        const SleepScreenerInfo &info = rig.session->info();
        EXPECT_TRUE(info.productId.isEmpty());
        EXPECT_TRUE(info.serialNumber.isEmpty());
        EXPECT_FALSE(info.clock.has_value());
        EXPECT_FALSE(info.spo2Low.has_value());
        // Silence gives a single noAnswer for the whole search, while garbled answers give none.
        EXPECT_EQ(silent.size(), fault == Fault::Silence ? 1 : 0);
        EXPECT_EQ(rig.session->state(), State::Ready);
    }
}

TEST(SleepScreenerSession, WritesUserIdClockBacklightAndLimits)
{
    Rig rig;
    rig.session->search();
    settle(*rig.session);

    // An ID of blanks only is not sent empty: three blanks become one.
    rig.session->writeUserId(QStringLiteral("   "));
    settle(*rig.session);
    EXPECT_EQ(rig.device->userId, QByteArray(" "));
    // Outer blanks go, then characters outside ASCII, and the rest is cut to 20. "Bett 7" and two
    // blanks make 8, "Zimmer" and two blanks 16, so four of the eight digits fit. Cutting before
    // dropping would keep fewer digits.
    rig.session->writeUserId(QStringLiteral(" Bett 7 – Zimmer ä 12345678 "));
    settle(*rig.session);
    EXPECT_EQ(rig.device->userId, QByteArray("Bett 7  Zimmer  1234"));
    EXPECT_EQ(rig.session->info().userId, QStringLiteral("Bett 7  Zimmer  1234"));

    const QDateTime now(QDate(2027, 1, 2), QTime(3, 4, 5));
    rig.session->writeClock(now);
    settle(*rig.session);
    EXPECT_EQ(rig.device->clock, now);
    EXPECT_EQ(rig.session->info().clock, now);

    rig.session->writeBacklight(5);
    settle(*rig.session);
    EXPECT_EQ(rig.device->backlight, 5);

    rig.session->writeAlarms(false, 88, 45, 240);
    settle(*rig.session);
    // Items 1 to 4 hold the arguments of writeAlarms() in their order, with false stored as 0.
    EXPECT_EQ(rig.device->items[1], 0);
    EXPECT_EQ(rig.device->items[2], 88);
    EXPECT_EQ(rig.device->items[3], 45);
    EXPECT_EQ(rig.device->items[4], 240);
    EXPECT_EQ(rig.device->items[5], 1);
    // Reads the limits back, so the checks on info() cover the way from the device as well.
    rig.session->readAlarms();
    settle(*rig.session);
    EXPECT_EQ(rig.session->info().soundAlarm, false);
    EXPECT_EQ(rig.session->info().prHigh, 240);
}

TEST(SleepScreenerSession, AlarmLimitCorrections)
{
    // Both arrays are in the order SpO2 low, PR low, PR high. `focus` is the index of the first
    // corrected value, or -1 if none was changed.
    struct Case {
        const char *in[3];
        const char *out[3];
        int focus;
    };
    // The cases pin the ranges 85 to 99, 30 to 99 and 100 to 240. A value outside moves to the
    // nearer bound, so 84 becomes 85 and 241 becomes 240, and an empty one takes the lower bound.
    // Blanks around a number are removed without counting as a correction.
    const Case cases[] = {
        {{"", "", ""}, {"85", "30", "100"}, 0},         {{"90", "50", "250"}, {"90", "50", "240"}, 2},
        {{"84", "29", "99"}, {"85", "30", "100"}, 0},   {{"100", "100", "241"}, {"99", "99", "240"}, 0},
        {{"99", "99", "100"}, {"99", "99", "100"}, -1}, {{" 85 ", "30", "240"}, {"85", "30", "240"}, -1},
        {{"90", "12", "120"}, {"90", "30", "120"}, 1},
    };
    for (const Case &c : cases) {
        const AlarmLimits r = correctAlarmLimits(c.in[0], c.in[1], c.in[2]);
        EXPECT_EQ(r.spo2Low, QString(c.out[0]));
        EXPECT_EQ(r.prLow, QString(c.out[1]));
        EXPECT_EQ(r.prHigh, QString(c.out[2]));
        EXPECT_EQ(r.firstCorrected, c.focus) << c.in[0] << " " << c.in[1] << " " << c.in[2];
    }
}

TEST(SleepScreenerSession, EraseAnsweredAndUnanswered)
{
    for (bool answered : {true, false}) {
        SCOPED_TRACE(answered);
        Rig rig;
        rig.device->answerErase = answered;
        QSemaphore requested;
        // Signals the moment the simulator receives the erase request, which the unanswered case
        // needs before it moves the clock.
        rig.device->onErase = [&] { requested.release(); };
        rig.session->search();
        settle(*rig.session);
        // These spies start after the search, so they record the erase alone.
        QSignalSpy finished(rig.session.get(), &SleepScreenerSession::eraseFinished);
        QSignalSpy countdown(rig.session.get(), &SleepScreenerSession::eraseCountdown);
        rig.session->erase();
        // erase() changes the state before it returns; no event loop has run yet.
        EXPECT_EQ(rig.session->state(), State::Erasing);
        if (answered) {
            ASSERT_TRUE(finished.wait(5000));
            EXPECT_TRUE(finished.at(0).at(0).toBool());
            QSignalSpy changed(rig.session.get(), &SleepScreenerSession::stateChanged);
            // eraseFinished may arrive while the state is still Erasing. The spy is created before
            // this check, so the later change cannot slip by.
            if (rig.session->state() == State::Erasing) {
                ASSERT_TRUE(changed.wait(5000));
            }
            EXPECT_EQ(rig.session->state(), State::Ready);
            // Runs the clock past the 50 s limit: an answered erase must not time out afterwards
            // and finish twice.
            rig.scheduler.advance(60'000);
            EXPECT_EQ(finished.size(), 1);
        } else {
            ASSERT_TRUE(requested.tryAcquire(1, 5000)); // the worker is waiting now
            // The limit is 50 s. After 49 s one second is left and nothing has finished; one more
            // second ends the erase as unanswered. The signals come from within advance(), so no
            // waiting is needed.
            rig.scheduler.advance(49'000);
            EXPECT_EQ(finished.size(), 0);
            EXPECT_EQ(rig.session->eraseSecondsLeft(), 1);
            rig.scheduler.advance(1'000);
            ASSERT_EQ(finished.size(), 1);
            EXPECT_FALSE(finished.at(0).at(0).toBool());
            EXPECT_EQ(rig.session->state(), State::Ready);
            EXPECT_EQ(countdown.constLast().at(0).toInt(), 0);
        }
        EXPECT_EQ(rig.device->erases, 1);
    }
}

TEST(SleepScreenerSession, DiskModeClosesTheLinkAndCloseJoinsFirst)
{
    Rig rig;
    bool volumeAppeared = false;
    // Runs when the simulator takes the disk mode request, which must have happened by the time
    // diskMode is emitted.
    rig.device->onDiskMode = [&] { volumeAppeared = true; };
    rig.session->search();
    settle(*rig.session);
    QSignalSpy disk(rig.session.get(), &SleepScreenerSession::diskMode);
    rig.session->enterDiskMode();
    ASSERT_TRUE(disk.wait(5000));
    EXPECT_TRUE(volumeAppeared);
    EXPECT_EQ(rig.session->state(), State::DiskMode);
    EXPECT_FALSE(rig.iface().open);
    // The device back on its HID side: a new search sets it up again
    // instead of ending in disk mode once more.
    rig.session->search();
    settle(*rig.session);
    EXPECT_EQ(rig.session->state(), State::Ready);
    EXPECT_EQ(disk.size(), 1);

    // Closing during an erase: the worker is joined before the device closes.
    Rig other;
    // Without an answer the erase stays pending, so the session is destroyed while its worker is
    // still busy. The fake interface belongs to the bus and outlives the session, so its counters
    // can be read afterwards.
    other.device->answerErase = false;
    other.session->search();
    settle(*other.session);
    other.session->erase();
    other.session.reset();
    EXPECT_FALSE(other.iface().readAfterClose);
    EXPECT_EQ(other.iface().closes, 1);
}

} // namespace

namespace {

// Disk mode through to the import: the device's answer, its volume
// appearing, the selection's volume search finding KV-71.DAT there, and the
// recordings imported from it.
TEST(SleepScreenerSession, DiskModeLeadsToTheImport)
{
    Rig rig;
    platform::FakeRemovableVolumes volumes;
    // Plays the device's switch to a disk: the volume and its file appear only on the request. The
    // file is closed when the lambda returns, so its content is complete for the import.
    rig.device->onDiskMode = [&] {
        const QString root = volumes.addVolume(QStringLiteral("KV-71"));
        gen::GeneratorOptions o;
        o.seconds = 120;
        const auto dat = gen::buildKv71Dat({gen::storedRecording(gen::generateRecord(o), gen::Stage::Raw)});
        QFile f(root + QStringLiteral("/KV-71.DAT"));
        // ASSERT_TRUE returns from this lambda only and needs it to return void; the test itself
        // would go on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char *>(dat.data()), qsizetype(dat.size()));
    };
    rig.session->search();
    settle(*rig.session);
    QSignalSpy disk(rig.session.get(), &SleepScreenerSession::diskMode);
    rig.session->enterDiskMode();
    ASSERT_TRUE(disk.wait(5000));

    const auto volume = select::findDeviceVolume(volumes.mounted());
    ASSERT_TRUE(volume.has_value());
    EXPECT_EQ(volume->datName, QStringLiteral("KV-71.DAT"));
    QTemporaryDir app;
    platform::FakeProcesses processes;
    tl::kv71::ImportOptions options;
    options.appDir = app.path();
    // The root and the file name are joined without a separator, so the root has to end with its
    // own. The 120 s set in the generator options must come back as the length of the one
    // recording.
    const auto result =
        tl::kv71::runKv71Import(processes, options, volume->root + volume->datName, tl::kv71::Kv71Texts{});
    ASSERT_TRUE(result.ok);
    ASSERT_EQ(result.recordings.size(), 1);
    EXPECT_EQ(result.recordings[0].seconds, 120);
    EXPECT_TRUE(QFile::exists(tl::kv71::workFolder(app.path()) + QStringLiteral("/tar0.dat")));
}

} // namespace
