// A whole monitoring session without windows, in virtual time: the link
// finds the Bluetooth adapter, which scans and connects to a bedside
// oximeter; the device is identified and streams for a minute, falls
// silent for twelve seconds and comes back. What the user gets is checked:
// the stored record (patient, start time, samples in the file) and the
// alarm sounds.
#include "live/session/livesession.h"
#include "live/link/livelink.h"

#include "bedsideoximeter.h"
#include "simtransport.h"
#include "sppadaptersim.h"

#include "core/database/testsupport.h"
#include "storage/records/recordpaths.h"

#include <tl/datetime.h>
#include <tl/platform/fakeporttester.h>
#include <tl/platform/fakesounds.h>
#include <tl/platform/serialstream.h>
#include <tl/platform/virtualscheduler.h>
#include <tl/workerfiles.h>

#include <QSqlQuery>
#include <QTemporaryDir>

namespace tl::live {
namespace {

// The serial port the adapter sits on: bytes cross in a few milliseconds of
// virtual time each way, never inside the writer's own call.
class WirePort final : public platform::IByteStream
{
public:
    WirePort(platform::IScheduler &scheduler, sim::SppAdapterSim &adapter)
        : m_adapter(adapter), m_tick(scheduler.createTimer([this] { deliver(); }))
    {
        m_adapter.transmit = [this](const QByteArray &b) { m_toHost += b; };
        m_tick->start(2);
    }
    bool open() override
    {
        ++opens;
        m_open = true;
        return true;
    }
    void close() override
    {
        m_open = false;
        m_toHost.clear();
    }
    bool isOpen() const override { return m_open; }
    bool write(const QByteArray &b) override
    {
        if (!m_open)
            return false;
        m_toAdapter += b;
        return true;
    }
    QString errorText() const override { return {}; }

    int opens = 0;

private:
    void deliver()
    {
        const QByteArray toAdapter = std::exchange(m_toAdapter, {});
        if (!toAdapter.isEmpty())
            m_adapter.receive(toAdapter);
        const QByteArray toHost = std::exchange(m_toHost, {});
        if (m_open && !toHost.isEmpty())
            emit received(toHost);
    }

    sim::SppAdapterSim &m_adapter;
    std::unique_ptr<platform::ITimer> m_tick;
    QByteArray m_toAdapter;
    QByteArray m_toHost;
    bool m_open = false;
};

// The window's side, as far as the test needs it.
struct ViewLog : LiveObserver {
    int started = 0;
    QList<bool> noSignals;
    DeviceIdentity identity;
    int params = 0;
    void monitoringStarted() override { ++started; }
    void noSignal(bool reconnecting) override { noSignals << reconnecting; }
    void identityChanged(const DeviceIdentity &i) override { identity = i; }
    void paramReport(const frames::ParamReport &) override { ++params; }
};

const TDateTime kSessionWallStart = encodeDateTime(2026, 12, 17, 10, 0, 0);
constexpr int kPatient = 7;
const QString kAddress = QStringLiteral("C0:11:22:33:44:55");

class LiveSessionTest : public core::testing::DatabaseTest
{
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        core::testing::addRegisterPatient(db(), kPatient, QStringLiteral("A-7"), QStringLiteral("Ann Lee"));
        ASSERT_TRUE(m_appDir.isValid());
        m_alarms.setSoundWarn(true);
        workerfiles::writeBtdDevName(m_appDir.path() + "/BTD.ini", QStringLiteral("TZ-93E"));
        m_adapter.addDevice(kAddress, QStringLiteral("TZ-93E"), &m_oxi);

        m_keeper = std::make_unique<LiveRecordKeeper>(db(), dataDir(), m_sched, kSessionWallStart);
        m_keeper->message = [this](const QString &m) { m_messages << m; };
        m_session = std::make_unique<LiveSession>(m_alarms, m_keeper.get());
        m_session->setView(&m_view);

        LiveEnvironment env;
        env.scheduler = &m_sched;
        env.port = &m_port;
        env.configurePort = [](const QString &, qint32) {};
        env.listPorts = [] {
            return QList<platform::SerialPortEntry>{
                {5, QStringLiteral("/dev/rfcomm5"), platform::SerialPortKind::Plain, QString()}};
        };
        env.tester = &m_tester;
        env.appDir = m_appDir.path();
        env.now = [] { return QDateTime(QDate(2026, 12, 17), QTime(10, 0, 0)); };
        env.observer = m_session.get();
        m_link = std::make_unique<LiveLink>(env);
    }
    void TearDown() override
    {
        m_link.reset();
        m_session.reset();
        m_keeper.reset();
    }

    QString dataDir() const { return f.g.paths.dataDir; }

    // Runs virtual time until `done` holds or `limitMs` passed.
    bool runUntil(const std::function<bool()> &done, qint64 limitMs)
    {
        const qint64 end = m_sched.nowMs() + limitMs;
        while (!done() && m_sched.nowMs() < end)
            m_sched.advance(10);
        return done();
    }

    QTemporaryDir m_appDir;
    platform::VirtualScheduler m_sched;
    sim::BedsideOximeter m_oxi{m_sched, sim::bedsideModel(QStringLiteral("TZ-93E"))};
    sim::SppAdapterSim m_adapter{m_sched};
    WirePort m_port{m_sched, m_adapter};
    platform::FakePortTester m_tester{m_sched};
    platform::FakeSounds m_sounds;
    LiveAlarms m_alarms{m_sched, m_sounds, QStringLiteral("/lan")};
    std::unique_ptr<LiveRecordKeeper> m_keeper;
    std::unique_ptr<LiveSession> m_session;
    std::unique_ptr<LiveLink> m_link;
    ViewLog m_view;
    QStringList m_messages;
};

TEST_F(LiveSessionTest, ScanConnectStreamSilenceAndRecoveryStoreTheRecordAndSoundTheAlarms)
{
    EXPECT_TRUE(m_session->open({kPatient, QStringLiteral("Ann Lee"), QStringLiteral("A-7")}).isEmpty());
    m_link->open();

    // Scan, connect, identify.
    ASSERT_TRUE(runUntil([&] { return m_view.started == 1; }, 30'000));
    EXPECT_EQ(m_adapter.connectedAddress(), kAddress);
    EXPECT_TRUE(m_adapter.commands.contains(QStringLiteral("SPP:connect ") + kAddress + QStringLiteral(" public ")));
    EXPECT_EQ(m_view.identity.productId, "TZ-93E");
    EXPECT_EQ(m_link->state(), LiveLinkState::Streaming);
    const qint64 streamStart = m_sched.nowMs();

    // A minute of streaming, with SpO2 below the device's low limit for ten
    // seconds in the middle.
    m_sched.advance(25'000);
    m_oxi.spo2 = 82;
    m_sched.advance(10'000);
    m_oxi.spo2 = 97;
    m_sched.advance(25'000);
    const int paramsBefore = m_view.params;
    EXPECT_GE(paramsBefore, 58);
    EXPECT_TRUE(m_keeper->recording());
    EXPECT_TRUE(m_sounds.calls.contains(QStringLiteral("loop spo2_warn.wav")))
        << m_sounds.calls.join('\n').toStdString();
    EXPECT_FALSE(m_alarms.spo2Alarm());

    // The radio link drops: twelve seconds of silence, the no-signal alarm,
    // and the watchdog reopens the adapter's port.
    m_adapter.dropLink();
    ASSERT_TRUE(runUntil([&] { return !m_view.noSignals.isEmpty(); }, 13'000));
    EXPECT_EQ(m_view.noSignals, QList<bool>{true});
    EXPECT_EQ(m_sounds.looping, "off_warn.wav");
    EXPECT_TRUE(m_alarms.probeAlarm());

    // Recovery: the adapter connects again, the streams are asked for
    // again and the reports come back.
    const int paramsAtSilence = m_view.params;
    ASSERT_TRUE(runUntil([&] { return m_view.params > paramsAtSilence; }, 30'000));
    EXPECT_EQ(m_adapter.connectedAddress(), kAddress);
    EXPECT_EQ(m_link->state(), LiveLinkState::Streaming);
    m_sched.advance(20'000);
    EXPECT_GT(m_view.params, paramsBefore + 15);
    EXPECT_FALSE(m_alarms.probeAlarm());
    EXPECT_TRUE(m_sounds.looping.isEmpty());
    const qint64 streamEnd = m_sched.nowMs();

    m_link->close();
    m_session->close();
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join('\n').toStdString();

    // One stored record of the patient, its file holding every second.
    QSqlQuery q = db().run(QStringLiteral("select CureNo, Start, TFileName, Name from CureInfo_Table where IndexNo=:i"),
                           {{QStringLiteral("i"), kPatient}});
    ASSERT_TRUE(q.next());
    const QString fileName = q.value(2).toString();
    EXPECT_EQ(q.value(3).toString(), "Ann Lee");
    const TDateTime start = q.value(1).toDouble();
    EXPECT_FALSE(q.next());

    records::TSpO2RecordFile rec;
    QString error;
    ASSERT_TRUE(records::readSpO2Record(records::recordFilePath(dataDir(), kPatient, fileName), rec, &error))
        << error.toStdString();
    EXPECT_DOUBLE_EQ(rec.JH_time, start);
    // The record starts within the first seconds of streaming and holds
    // one sample a second to the end, the silence included.
    const double startOffset = (start - kSessionWallStart) * 86'400.0;
    EXPECT_GE(startOffset, streamStart / 1000.0 - 1);
    EXPECT_LE(startOffset, streamStart / 1000.0 + 3);
    const int seconds = int((streamEnd - streamStart) / 1000);
    EXPECT_NEAR(rec.Datacnt, seconds, 3);
    int low = 0, empty = 0, normal = 0;
    for (int i = 0; i < rec.Datacnt; ++i) {
        const int s = rec.spo2[size_t(i)];
        if (s == 82 && rec.pr[size_t(i)] == 72)
            ++low;
        else if (s == 0)
            ++empty;
        else if (s == 97 && rec.pr[size_t(i)] == 72)
            ++normal;
    }
    EXPECT_NEAR(low, 10, 1);
    EXPECT_GE(empty, 10); // the twelve silent seconds, less the ones before the keeper calls it a gap
    EXPECT_EQ(low + empty + normal, rec.Datacnt);
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from CureInfo_Table")).toInt(), 1);
}

// The same path on a pseudo-terminal in real time, as far as a few seconds
// allow: the adapter on the terminal's far end, the program's serial port on
// its near end; the seconds reach the record keeper.
TEST_F(LiveSessionTest, OnAPseudoTerminalTheSecondsReachTheRecord)
{
    platform::QtScheduler clock;
    sim::BedsideOximeter oxi(clock, sim::bedsideModel(QStringLiteral("TZ-93E")));
    sim::SppAdapterSim adapter(clock);
    adapter.addDevice(kAddress, QStringLiteral("TZ-93E"), &oxi);
    sim::PtySide pty([&](const QByteArray &b) { adapter.receive(b); });
    ASSERT_TRUE(pty.isValid());
    adapter.transmit = [&](const QByteArray &b) { pty.write(b); };
    platform::SerialStream port(pty.slavePath());

    platform::FakeSounds sounds;
    LiveAlarms alarms(clock, sounds, QStringLiteral("/lan"));
    LiveRecordKeeper keeper(db(), dataDir(), clock, kSessionWallStart);
    LiveSession session(alarms, &keeper);
    ViewLog view;
    session.setView(&view);
    LiveEnvironment env;
    env.scheduler = &clock;
    env.port = &port;
    env.configurePort = [&](const QString &path, qint32 baud) {
        port.setDevicePath(path);
        platform::SerialSettings settings;
        settings.baud = baud;
        port.setSettings(settings);
    };
    const QString slave = pty.slavePath();
    env.listPorts = [slave] {
        return QList<platform::SerialPortEntry>{{5, slave, platform::SerialPortKind::Plain, QString()}};
    };
    env.tester = &m_tester;
    env.appDir = m_appDir.path();
    env.now = [] { return QDateTime::currentDateTime(); };
    env.observer = &session;
    LiveLink link(env);

    session.open({kPatient, QStringLiteral("Ann Lee"), QStringLiteral("A-7")});
    link.open();
    ASSERT_TRUE(sim::pumpEventsUntil([&] { return view.params >= 3; }, 20'000))
        << adapter.commands.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(adapter.connectedAddress(), kAddress);
    EXPECT_EQ(view.identity.productId, "TZ-93E");
    EXPECT_TRUE(keeper.recording());
    EXPECT_GE(keeper.sampleCount(), 2);
    EXPECT_EQ(keeper.record().spo2[0], 97);
    EXPECT_EQ(keeper.record().pr[0], 72);
    link.close();
    session.close();
}

} // namespace
} // namespace tl::live

namespace tl::live {
namespace {

// A device whose own buzzer is off (common where a central screen watches)
// never silences the program's alarm sounds, and a looping alarm keeps
// looping; limits outside the model's ranges keep the program's.
TEST(LiveSessionAlarms, TheDevicesBuzzerFlagsAreShownNeverApplied)
{
    platform::VirtualScheduler sched;
    platform::FakeSounds sounds;
    LiveAlarms alarms(sched, sounds, QStringLiteral("/lan"));
    alarms.setSoundWarn(true);
    alarms.setLimits({90, 50, 120});
    LiveSession session(alarms, nullptr);
    session.open({});
    DeviceIdentity tz;
    tz.productId = QStringLiteral("TZ-93E");
    session.identityChanged(tz);

    frames::ParamReport low;
    low.spo2 = 84;
    low.pulseRate = 70;
    session.paramReport(low);
    sched.advance(500);
    ASSERT_EQ(sounds.looping, "spo2_warn.wav");

    session.alarmBlock({false, 80, 45, 130, false, false});
    session.alarmItem({1, 0});
    session.alarmItem({5, 0});
    EXPECT_TRUE(alarms.soundWarn());
    EXPECT_FALSE(alarms.soundsOff());
    EXPECT_FALSE(session.deviceSettings().soundAlarm); // shown in the panel as the device has it
    EXPECT_EQ(alarms.limits(), (AlarmLimits{90, 45, 130}));
    EXPECT_EQ(session.deviceLimits().refused[0], 80);
    session.paramReport(low);
    sched.advance(1000);
    EXPECT_EQ(sounds.looping, "spo2_warn.wav");
    EXPECT_EQ(alarms.spo2Text(), "84");
}

} // namespace
} // namespace tl::live
