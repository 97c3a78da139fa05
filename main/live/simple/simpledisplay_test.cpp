// The simple display's engine against the simulated device, in virtual
// time on an in-memory line and in real time on a pseudo-terminal: the
// watchdog that opens and reopens the port, the answers, what is shown and
// what is stored; randomized splits and delays over many seeds.
#include "simpledisplay.h"

#include "core/database/testsupport.h"
#include "live/records/liverecordkeeper.h"
#include "simplevaluedevice.h"
#include "simtransport.h"
#include "valueframe.h"

#include <tl/platform/memorypipe.h>
#include <tl/platform/scheduler.h>
#include <tl/platform/serialstream.h>
#include <tl/platform/virtualscheduler.h>
#include <tl/workerfiles.h>

#include <QSqlQuery>

namespace tl::live::simple {
namespace {

const TDateTime kWall = encodeDateTime(2026, 12, 17, 10, 0, 0, 0);

struct Point {
    TDateTime t;
    std::optional<int> spo2, pr;
};

// What the window would show.
struct Screen {
    QString spo2, pr;
    QList<TDateTime> starts;
    QList<Point> points;
    int clears = 0;

    SimpleDisplayHooks hooks()
    {
        return {[this](const QString &s, const QString &p) {
                    spo2 = s;
                    pr = p;
                },
                [this](TDateTime t) { starts << t; }, [this](TDateTime, TDateTime, bool clear) { clears += clear; },
                [this](TDateTime t, std::optional<int> s, std::optional<int> p) {
                    points.append({t, s, p});
                }};
    }
};

class SimpleDisplayRun : public core::testing::DatabaseTest
{
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        core::testing::addRegisterPatient(db(), kPatient, QStringLiteral("A-1"), QStringLiteral("Ann Lee"));
        writeDevIni(4);
        keeper = std::make_unique<LiveRecordKeeper>(db(), f.g.paths.dataDir, sched, kWall);
        keeper->open({kPatient, QStringLiteral("Ann Lee"), QStringLiteral("A-1")});
        SimpleDisplayEnv env;
        env.scheduler = &sched;
        env.port = &pipe.a();
        env.configurePort = [this](const QString &path, qint32 baud) {
            configured << path + QLatin1Char('@') + QString::number(baud);
        };
        env.devicePath = [](int n) { return QStringLiteral("/dev/ttyFake%1").arg(n); };
        env.appDir = f.g.paths.appDir;
        display = std::make_unique<SimpleDisplay>(env, *keeper, screen.hooks());
        device.transmit = [this](const QByteArray &b) { line.write(b); };
    }
    void writeDevIni(int com)
    {
        workerfiles::writeDevice(workerfiles::BtMessageFiles(f.g.paths.appDir).path(workerfiles::kDev),
                                 {QStringLiteral("quenlart wireless"), com, QString()});
    }
    // Virtual time in small steps, the line delivering after each.
    void run(qint64 ms)
    {
        for (qint64 done = 0; done < ms; done += 50) {
            sched.advance(50);
            pipe.pump();
        }
    }
    int storedRows()
    {
        return db()
            .scalar(QStringLiteral("select count(*) from CureInfo_Table where IndexNo=:i"),
                    {{QStringLiteral("i"), kPatient}})
            .toInt();
    }

    static constexpr int kPatient = 3;
    platform::VirtualScheduler sched;
    platform::MemoryPipe pipe;
    sim::SimpleValueDevice device{sched};
    sim::PipeSide line{pipe, [this](const QByteArray &b) { device.receive(b); }};
    std::unique_ptr<LiveRecordKeeper> keeper;
    Screen screen;
    QStringList configured;
    std::unique_ptr<SimpleDisplay> display;
};

TEST_F(SimpleDisplayRun, TheFirstTickOpensThePortThenFramesAreAnsweredShownAndRecorded)
{
    display->show(kPatient);
    EXPECT_EQ(screen.spo2, QStringLiteral("--"));
    EXPECT_EQ(screen.pr, QStringLiteral("---"));
    run(3000);
    EXPECT_FALSE(pipe.a().isOpen()) << "closed, then opened 200 ms later";
    run(250);
    ASSERT_TRUE(pipe.a().isOpen());
    EXPECT_EQ(configured, QStringList{QStringLiteral("/dev/ttyFake4@19200")});
    EXPECT_EQ(display->receiveState(), SimpleDisplay::ReceiveState::Receiving);

    // Before the start a sample only gets its answer.
    device.sendFrame(0, 72);
    device.sendFrame(97, 29);
    run(100);
    EXPECT_EQ(device.answers, (QList<int>{0, 0}));
    EXPECT_TRUE(screen.starts.isEmpty());
    EXPECT_EQ(screen.spo2, QStringLiteral("--"));
    EXPECT_EQ(display->recorder()->sampleCount(), 0);

    device.start();
    run(25'000);
    EXPECT_EQ(screen.starts.size(), 1);
    EXPECT_EQ(screen.spo2, QStringLiteral("97"));
    EXPECT_EQ(screen.pr, QStringLiteral("72"));
    EXPECT_EQ(display->recorder()->sampleCount(), 25);
    EXPECT_FALSE(screen.points.first().spo2.has_value()) << "each record's line begins with a break";

    // A refused frame is answered with a CRC error, and again with the next
    // bytes until an accepted frame follows it.
    device.answers.clear();
    device.stop();
    device.sendFrame(90, 60, true);
    run(100);
    device.sendFrame(90, 60);
    run(100);
    EXPECT_EQ(device.answers, (QList<int>{1, 1, 0}));
    EXPECT_EQ(display->recorder()->sampleCount(), 26);
    EXPECT_EQ(device.badAnswers, 0);

    // Silence: two ticks later the numbers go, the record (above 20) is
    // stored, and the port is opened again from dev.ini.
    writeDevIni(6);
    run(6500);
    EXPECT_EQ(screen.spo2, QStringLiteral("--"));
    EXPECT_EQ(screen.pr, QStringLiteral("--"));
    EXPECT_EQ(storedRows(), 1);
    EXPECT_EQ(configured.last(), QStringLiteral("/dev/ttyFake6@19200"));
    EXPECT_TRUE(pipe.a().isOpen());

    device.start();
    run(10'000);
    display->close();
    EXPECT_FALSE(pipe.a().isOpen());
    EXPECT_EQ(storedRows(), 1) << "ten samples at close are dropped";
}

TEST_F(SimpleDisplayRun, TheTrendsFollowTheSamplesAndBreakAfterTenSeconds)
{
    display->show(kPatient);
    run(3300);
    device.sendFrame(95, 70);
    run(1000);
    const int before = int(screen.points.size());
    device.sendFrame(25, 0); // charted as breaks, numbers "25" and "--"
    // Eleven seconds without a frame; a stray byte each second keeps the
    // watchdog from taking it for silence.
    for (int i = 0; i < 11; ++i) {
        line.write(QByteArray(1, '\0'));
        run(1000);
    }
    device.sendFrame(96, 80); // after more than 10 s: breaks, numbers stay
    run(100);
    ASSERT_EQ(screen.points.size(), before + 2);
    const Point low = screen.points[before];
    EXPECT_FALSE(low.spo2.has_value());
    EXPECT_FALSE(low.pr.has_value());
    const Point late = screen.points[before + 1];
    EXPECT_FALSE(late.spo2.has_value());
    EXPECT_FALSE(late.pr.has_value());
    EXPECT_EQ(screen.spo2, QStringLiteral("25"));
    EXPECT_EQ(screen.pr, QStringLiteral("--"));
    // The recorder filled the silence: 1 + 1 + 10 empty + 1.
    EXPECT_EQ(display->recorder()->sampleCount(), 13);

    device.sendFrame(97, 29);
    run(1000);
    EXPECT_EQ(screen.points.last().spo2, 97);
    EXPECT_EQ(screen.points.last().pr, 29) << "a pulse rate of 29 is charted, though recorded as 0";
    EXPECT_EQ(display->recorder()->record().pr[13], 0);

    // Past the 30-minute window both charts start again at the sample.
    const int clears = screen.clears;
    device.start();
    run(31 * 60 * 1000);
    EXPECT_EQ(screen.clears, clears + 1);
}

TEST_F(SimpleDisplayRun, TenThousandBytesAreDroppedAndFramesGoOnAfterThem)
{
    display->show(kPatient);
    run(3300);
    line.write(QByteArray(10'000, 'x'));
    run(100);
    EXPECT_EQ(display->bufferFill(), 0);
    line.write(QByteArray(9'000, 'x'));
    run(100);
    EXPECT_EQ(display->bufferFill(), 9'000);
    line.write(QByteArray(1'000, 'x'));
    run(100);
    EXPECT_EQ(display->bufferFill(), 0) << "collected and waiting together reach 10,000";
    device.sendFrame(95, 70);
    run(100);
    EXPECT_EQ(device.answers, QList<int>{0});
    EXPECT_EQ(display->bufferFill(), 0);
    EXPECT_EQ(screen.starts.size(), 1);
}

TEST_F(SimpleDisplayRun, WithoutDevIniThePortStaysClosedAndTheWatchdogKeepsTrying)
{
    QFile::remove(workerfiles::BtMessageFiles(f.g.paths.appDir).path(workerfiles::kDev));
    display->show(kPatient);
    run(12'000);
    EXPECT_TRUE(configured.isEmpty());
    EXPECT_FALSE(pipe.a().isOpen());
    writeDevIni(2);
    run(6'300);
    EXPECT_TRUE(pipe.a().isOpen());
    EXPECT_EQ(configured, QStringList{QStringLiteral("/dev/ttyFake2@19200")});

    pipe.a().openFailure = QStringLiteral("busy");
    pipe.a().close();
    run(6'300);
    EXPECT_EQ(display->receiveState(), SimpleDisplay::ReceiveState::Idle) << "a failed open";
    pipe.a().openFailure.clear();
    run(6'300);
    EXPECT_EQ(display->receiveState(), SimpleDisplay::ReceiveState::Receiving);
}

// Splits and delays on the way to the host, over many seeds: every frame
// is recorded once, in order, and answered as accepted.
TEST_F(SimpleDisplayRun, SplitAndDelayedFramesAreRecordedOnceInOrderOverManySeeds)
{
    for (uint32_t seed = 1; seed <= 150; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        sim::LineFaults faults;
        faults.seed = seed;
        faults.pieceSize = int(random() % 7) + 1;
        faults.pieceDelayMs = int(random() % 400);
        device.setFaults(faults);
        device.answers.clear();
        device.framesSent = 0;
        display->show(kPatient);
        run(3300);
        ASSERT_TRUE(pipe.a().isOpen());
        QList<int> sent;
        for (int i = 0; i < 20;) {
            // One frame a write, or two (a device that fell behind).
            QList<std::pair<int, int>> write;
            for (int k = int(random() % 2); k >= 0 && i < 20; --k, ++i) {
                write.append({80 + (i * 7 + int(seed)) % 20, 40 + i});
                sent << write.last().first;
            }
            device.sendFrames(write);
            run(int(random() % 1000) + 200);
        }
        while (device.pendingBytes() > 0) // a slow line lags behind the device
            run(100);
        run(200);
        const auto &r = display->recorder()->record();
        QList<int> recorded;
        for (int i = 0; i < r.Datacnt; ++i)
            recorded << r.spo2[size_t(i)];
        EXPECT_EQ(recorded, sent);
        EXPECT_EQ(device.answers, QList<int>(20, 0));
        display->close();
    }
}

// The real port at 19,200 baud on a pseudo-terminal, the device behind
// it: two frames in one chunk and a refused one.
TEST(SimpleDisplayOnPty, TwoFramesInOneChunkAndABadCrc)
{
    core::testing::DmFixture f;
    ASSERT_EQ(f.dm->DataModuleCreate(), core::TDM::Result::Ready);
    platform::QtScheduler sched;
    LiveRecordKeeper keeper(f.dm->absDB_main, f.g.paths.dataDir, sched, kWall);
    core::testing::addRegisterPatient(f.dm->absDB_main, 5, QStringLiteral("B-5"), QStringLiteral("Bo"));
    keeper.open({5, QStringLiteral("Bo"), QStringLiteral("B-5")});
    sim::SimpleValueDevice device(sched);
    sim::PtySide line([&](const QByteArray &b) { device.receive(b); });
    ASSERT_TRUE(line.isValid());
    device.transmit = [&](const QByteArray &b) { line.write(b); };
    workerfiles::writeDevice(workerfiles::BtMessageFiles(f.g.paths.appDir).path(workerfiles::kDev),
                             {QStringLiteral("quenlart wireless"), 1, QString()});

    platform::SerialStream port(line.slavePath(), {9600});
    qint32 baud = 0;
    SimpleDisplayEnv env;
    env.scheduler = &sched;
    env.port = &port;
    env.configurePort = [&](const QString &, qint32 b) {
        baud = b;
        platform::SerialSettings s;
        s.baud = b;
        port.setSettings(s);
    };
    env.devicePath = [&](int) { return line.slavePath(); };
    env.appDir = f.g.paths.appDir;
    Screen screen;
    SimpleDisplay display(env, keeper, screen.hooks());
    display.show(5);
    ASSERT_TRUE(sim::pumpEventsUntil([&] { return port.isOpen(); }, 8000));
    EXPECT_EQ(baud, 19'200);

    line.write(encodeValueFrame(95, 70) + encodeValueFrame(96, 71));
    ASSERT_TRUE(sim::pumpEventsUntil([&] { return device.answers.size() >= 2; }));
    device.sendFrame(50, 50, true);
    ASSERT_TRUE(sim::pumpEventsUntil([&] { return device.answers.size() >= 3; }));
    EXPECT_EQ(device.answers, (QList<int>{0, 0, 1}));
    EXPECT_EQ(display.recorder()->sampleCount(), 2);
    EXPECT_EQ(display.recorder()->record().spo2[1], 96);
    EXPECT_EQ(screen.spo2, QStringLiteral("96"));
    display.close();
}

} // namespace
} // namespace tl::live::simple
