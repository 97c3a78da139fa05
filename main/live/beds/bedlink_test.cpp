#include "live/beds/bedlink.h"
#include "live/beds/bedparse.h"

#include "bedsideoximeter.h"
#include "simtransport.h"
#include "sppadaptersim.h"

#include <core/database/bringup.h>
#include <crc8maxim.h>
#include <deviceframe.h>

#include <tl/platform/fakeporttester.h>
#include <tl/platform/memorypipe.h>
#include <tl/platform/virtualscheduler.h>
#include <tl/workerfiles.h>

#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tl::live {
namespace {

using platform::SerialPortEntry;
using platform::SerialPortKind;
using TimerId = BedLink::TimerId;

constexpr int kStepMs = 2200;

struct Recorder : BedObserver {
    QList<BedConnection> connections;
    QList<bool> noSignals;
    QList<QPair<int, qint32>> opened;
    int stops = 0;
    int frames = 0;
    void connected(const BedConnection &c) override { connections << c; }
    void noSignal(bool reconnecting) override { noSignals << reconnecting; }
    void portOpened(int port, qint32 baud) override { opened << qMakePair(port, baud); }
    void stopped() override { ++stops; }
    void streamFrame(const frames::DeviceFrame &) override { ++frames; }
};

// One SppCommand as the bed wrote it.
struct SentText {
    QByteArray text;
    int size = 0;
    uint8_t crc = 0;
};

// The adapter commands in a byte stream (frames in between are skipped).
QList<SentText> sentTexts(const QByteArray &written)
{
    QList<SentText> out;
    const QByteArray end("\r\n\0", 3);
    qsizetype from = 0;
    while (true) {
        const qsizetype start = written.indexOf("SPP:", from);
        if (start < 0)
            break;
        const qsizetype stop = written.indexOf(end, start);
        if (stop < 0 || stop + 3 >= written.size())
            break;
        out.append({written.mid(start, stop - start), int(stop + 4 - start), uint8_t(written.at(stop + 3))});
        from = stop + 4;
    }
    return out;
}

// One bed with its port (a pipe's a() end), observer and record stub.
struct Bed {
    platform::MemoryPipe pipe;
    QString path;
    qint32 baud = 0;
    QList<QPair<QString, qint32>> configured;
    Recorder rec;
    int samples = 0;
    int saves = 0;
    std::unique_ptr<BedLink> link;

    BedLinkVars v() const { return link->vars(); }
    QList<QByteArray> texts()
    {
        QList<QByteArray> t;
        for (const SentText &s : sentTexts(pipe.a().written))
            t << s.text;
        return t;
    }
};

class BedLinkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_EQ(m_db.open(m_dir.path() + "/beds.abs"), db::Database::OpenResult::Opened);
        ASSERT_EQ(db::bringUpSchema(m_db), db::BringUpResult::Created);
        for (int n = 1; n <= 7; ++n)
            QDir().mkpath(folder(n));
    }
    void TearDown() override
    {
        for (auto &b : m_beds)
            b.reset();
    }

    QString folder(int n) const { return m_dir.path() + "/temp/BT" + QString::number(n); }
    void addPort(int number, SerialPortKind kind) { m_ports.append({number, devicePath(number), kind, QString()}); }
    static QString devicePath(int number) { return "/dev/p" + QString::number(number); }

    Bed &bed(int n, const QStringList &names = {"TZ-93E"})
    {
        auto &slot = m_beds[size_t(n)];
        if (!slot) {
            slot = std::make_unique<Bed>();
            Bed *b = slot.get();
            BedEnvironment env;
            env.bedNo = n;
            env.appDir = m_dir.path();
            env.scheduler = &m_scheduler;
            env.port = &b->pipe.a();
            env.configurePort = [b](const QString &p, qint32 baud) {
                b->path = p;
                b->baud = baud;
                b->configured.append({p, baud});
            };
            env.listPorts = [this] { return m_ports; };
            env.tester = &m_tester;
            env.registry = &m_registry;
            env.database = &m_db;
            env.now = [] { return QDateTime(QDate(2026, 12, 17), QTime(15, 0, 0)); };
            env.recordSamples = [b] { return b->samples; };
            env.saveRecord = [b] { ++b->saves; };
            env.resetRecord = [b] { b->samples = 0; };
            env.observer = &b->rec;
            b->link = std::make_unique<BedLink>(env);
            b->link->setAcceptedNames(names);
        }
        return *slot;
    }

    // Virtual time in slices, delivering the pipes' bytes after each.
    void run(qint64 ms)
    {
        for (qint64 t = 0; t < ms; t += 10) {
            m_scheduler.advance(std::min<qint64>(10, ms - t));
            for (auto &b : m_beds)
                if (b)
                    b->pipe.pump();
        }
    }
    // Runs until `done` holds or the limit passes; true when it held.
    bool runUntil(const std::function<bool()> &done, qint64 limitMs)
    {
        for (qint64 t = 0; t < limitMs; t += 10) {
            if (done())
                return true;
            run(10);
        }
        return done();
    }

    // The adapter on COM3 (USB) with devices around it; bytes pass only
    // while the bed has COM3 configured.
    struct AdapterRig {
        // The devices outlive the adapter, which lets them go as it ends.
        std::vector<std::unique_ptr<sim::BedsideOximeter>> devices;
        sim::SppAdapterSim adapter;
        std::unique_ptr<sim::PipeSide> side;
        explicit AdapterRig(platform::IScheduler &s) : adapter(s) { }
    };
    AdapterRig &adapterOn(Bed &b, int port, QList<QPair<QString, QString>> nearby)
    {
        m_adapter = std::make_unique<AdapterRig>(m_scheduler);
        AdapterRig *rig = m_adapter.get();
        const QString path = devicePath(port);
        rig->side = std::make_unique<sim::PipeSide>(b.pipe, [rig, &b, path](const QByteArray &bytes) {
            if (b.path == path)
                rig->adapter.receive(bytes);
        });
        rig->adapter.transmit = [rig, &b, path](const QByteArray &bytes) {
            if (b.path == path)
                rig->side->write(bytes);
        };
        for (const auto &[address, name] : nearby) {
            rig->devices.push_back(std::make_unique<sim::BedsideOximeter>(m_scheduler, sim::bedsideModel(name)));
            rig->adapter.addDevice(address, name, rig->devices.back().get());
        }
        return *rig;
    }
    // A device on a Bluetooth port, answering whatever the bed sends there.
    std::unique_ptr<sim::BedsideOximeter> deviceOn(Bed &b, int port, const QString &model)
    {
        auto device = std::make_unique<sim::BedsideOximeter>(m_scheduler, sim::bedsideModel(model));
        sim::BedsideOximeter *d = device.get();
        const QString path = devicePath(port);
        m_sides.push_back(std::make_unique<sim::PipeSide>(b.pipe, [d, &b, path](const QByteArray &bytes) {
            if (b.path == path)
                d->receive(bytes);
        }));
        sim::PipeSide *side = m_sides.back().get();
        d->transmit = [side, &b, path](const QByteArray &bytes) {
            if (b.path == path)
                side->write(bytes);
        };
        return device;
    }

    void writeDevOpen(int n, const QString &device, int com, const QString &address)
    {
        workerfiles::writeDevOpen(workerfiles::BtMessageFiles(folder(n)).path(workerfiles::kDevOpen), device, com,
                                  address);
    }
    void writeDevIni(int n, const QString &device, int com, const QString &address)
    {
        workerfiles::writeDevice(workerfiles::BtMessageFiles(folder(n)).path(workerfiles::kDev),
                                 {device, com, address});
    }
    bool devOpenExists(int n) const { return workerfiles::BtMessageFiles(folder(n)).exists(workerfiles::kDevOpen); }
    void holdInTable(int bed, int port, const QString &address, const QString &name)
    {
        db::BedDeviceRow row;
        row.bedN = bed;
        row.portN = port;
        row.address = address;
        row.devName = name;
        row.connectF = true;
        db::BedDeviceRepository(m_db).markConnected(row);
    }

    QTemporaryDir m_dir;
    platform::VirtualScheduler m_scheduler;
    platform::FakePortTester m_tester{m_scheduler};
    BedRegistry m_registry;
    db::Database m_db;
    QList<SerialPortEntry> m_ports;
    std::unique_ptr<AdapterRig> m_adapter;
    std::vector<std::unique_ptr<sim::PipeSide>> m_sides;
    std::array<std::unique_ptr<Bed>, 8> m_beds;
};

// COM3 USB, COM7 Bluetooth and COM12 plain: COM12 at 38,400, COM7 tested on
// the tester and then opened at 115,200, COM3 at 115,200, then the wrap back
// to COM12, counted in searchCnt. Silent ports are given up after ~6 s.
TEST_F(BedLinkTest, PortOrderBaudsAndWrap)
{
    addPort(3, SerialPortKind::Usb);
    addPort(7, SerialPortKind::Bluetooth);
    addPort(12, SerialPortKind::Plain);
    Bed &b = bed(1);
    b.link->prepare(true);
    EXPECT_EQ(b.v().searchCnt, -1);
    ASSERT_TRUE(runUntil([&] { return b.configured.size() >= 4; }, 60000));
    const QList<QPair<QString, qint32>> expected = {{devicePath(12), 38400},
                                                    {devicePath(7), 115200},
                                                    {devicePath(3), 115200},
                                                    {devicePath(12), 38400}};
    EXPECT_EQ(b.configured.mid(0, 4), expected);
    ASSERT_EQ(m_tester.requests.size(), 1) << "only the Bluetooth port is test-opened";
    EXPECT_EQ(m_tester.requests[0].devicePath, devicePath(7));
    EXPECT_EQ(m_tester.requests[0].baud, 115200);
    EXPECT_EQ(b.v().searchCnt, 1);
    EXPECT_EQ(b.rec.noSignals, QList<bool>({false, false, false})) << "each silent port was given up";
    EXPECT_EQ(m_registry[1].fr_port, 12);
}

// A Bluetooth port whose test fails holds the cursor until tmrThr_cnt
// exceeds thrMax (4 ticks of 2 s), then the hunt moves on.
TEST_F(BedLinkTest, FailedTestHoldsTheCursorForThrMax)
{
    addPort(3, SerialPortKind::Usb);
    addPort(7, SerialPortKind::Bluetooth);
    m_tester.script(devicePath(7), {false, 300});
    Bed &b = bed(1);
    b.link->prepare(true);
    run(kStepMs + 100);
    ASSERT_EQ(m_tester.requests.size(), 1);
    EXPECT_EQ(b.v().thCnt, 1);
    run(500);
    EXPECT_EQ(b.v().thCnt, -2);
    run(8000); // four more steps on the failed port
    EXPECT_TRUE(b.configured.isEmpty()) << "no other port while the failed test holds";
    EXPECT_EQ(m_tester.requests.size(), 1);
    EXPECT_FALSE(b.link->isTimerActive(TimerId::Thr));
    EXPECT_GT(b.v().tmrThrCnt, b.v().thrMax);
    ASSERT_TRUE(runUntil([&] { return !b.configured.isEmpty(); }, 2 * kStepMs + 200));
    EXPECT_EQ(b.configured.first(), qMakePair(devicePath(3), qint32(115200)));
}

// The preamble: 50 ms apart, each text with its trailing blank, and no
// "SPP:setScan on " when devOpen.ini names the port (a reconnect).
TEST_F(BedLinkTest, PreambleBytesWithAndWithoutDevOpen)
{
    struct Case {
        bool devOpen;
        QList<QByteArray> texts;
    };
    const Case cases[] = {
        {false, {"SPP:disconnect ", "SPP:disconnect ", "SPP:setScan off ", "SPP:setScan on ", "SPP:setScan on "}},
        {true, {"SPP:disconnect ", "SPP:disconnect ", "SPP:setScan off "}},
    };
    const QHash<QByteArray, QPair<int, uint8_t>> bytes = {{"SPP:disconnect ", {19, 0x1D}},
                                                          {"SPP:setScan off ", {20, 0x22}},
                                                          {"SPP:setScan on ", {19, 0x7A}}};
    addPort(3, SerialPortKind::Usb);
    int n = 0;
    for (const Case &c : cases) {
        Bed &b = bed(++n);
        b.link->prepare(true);
        if (c.devOpen)
            writeDevOpen(n, "TZ-93E", 3, "C0:01:02:03:04:05");
        ASSERT_TRUE(runUntil([&] { return !b.rec.opened.isEmpty(); }, 20000)) << n;
        run(400); // the preamble; the identify burst starts after it
        QList<SentText> sent = sentTexts(b.pipe.a().written);
        QList<QByteArray> texts;
        for (const SentText &s : sent) {
            texts << s.text;
            ASSERT_TRUE(bytes.contains(s.text)) << s.text.toStdString();
            EXPECT_EQ(s.size, bytes[s.text].first) << s.text.toStdString();
            EXPECT_EQ(s.crc, bytes[s.text].second) << s.text.toStdString();
        }
        EXPECT_EQ(texts, c.texts) << "devOpen " << c.devOpen;
        EXPECT_EQ(b.v().linkState, BedLinkState::Identifying);
        EXPECT_TRUE(b.link->isTimerActive(TimerId::Identify));
        EXPECT_TRUE(b.v().linkBusy) << "an opened port keeps the step busy";
        b.link->StopBed();
        run(100);
    }
}

// Beds stay off ports and devices another bed holds: a BT_tmp row of a
// connected bed, another bed's port slot, and in mode 0 another bed
// targeting the same device.
TEST_F(BedLinkTest, BedsStayOffWhatAnotherBedHolds)
{
    addPort(3, SerialPortKind::Usb);
    addPort(7, SerialPortKind::Usb);
    holdInTable(2, 7, "C0:00:00:00:00:02", "TZ-93E");
    Bed &b1 = bed(1);
    b1.link->prepare(true);
    m_registry[5].fr_port = 3; // bed 5 is on COM3 now
    run(3 * kStepMs + 100);
    EXPECT_TRUE(b1.configured.isEmpty()) << "COM7 is connected to bed 2, COM3 is bed 5's";
    m_registry[5].fr_port = 0;
    ASSERT_TRUE(runUntil([&] { return !b1.configured.isEmpty(); }, 3 * kStepMs));
    EXPECT_EQ(b1.configured.first().first, devicePath(3));
    b1.link->StopBed();

    // Mode 0, two beds naming one device: the bed whose step runs gives it up.
    Bed &b3 = bed(3);
    bed(4);
    b3.link->prepare(true); // its step runs 2.2 s later
    m_registry[3].fr_Addr = m_registry[4].fr_Addr = "C0:00:00:00:00:09";
    m_registry[3].fr_dev = m_registry[4].fr_dev = "TZ-93E";
    run(kStepMs + 10);
    EXPECT_TRUE(m_registry[3].fr_Addr.isEmpty());
    EXPECT_EQ(m_registry[4].fr_Addr, "C0:00:00:00:00:09");
}

// Scan reports through the adapter: a device another connected bed holds
// is skipped for the next accepted one; with none left the hunt goes on at
// the next step instead of waiting for the open-wait's give-up.
TEST_F(BedLinkTest, ScanReportSkipsADeviceAnotherBedHolds)
{
    addPort(3, SerialPortKind::Usb);
    holdInTable(2, 9, "C0:00:00:00:00:01", "TZ-93E");
    Bed &b = bed(1);
    AdapterRig &rig = adapterOn(b, 3, {{"C0:00:00:00:00:01", "TZ-93E"}, {"C0:00:00:00:00:02", "TZ-93E"}});
    b.link->prepare(true);
    ASSERT_TRUE(runUntil([&] { return !b.rec.connections.isEmpty(); }, 30000));
    EXPECT_TRUE(b.texts().contains("SPP:connect C0:00:00:00:00:02 public "));
    EXPECT_FALSE(b.texts().contains("SPP:connect C0:00:00:00:00:01 public "));
    EXPECT_EQ(b.rec.connections.first(), (BedConnection{"TZ-93E", 3, "C0:00:00:00:00:02", true}));
    EXPECT_EQ(rig.adapter.connectedAddress(), "C0:00:00:00:00:02");

    // Bed 4 sees only the held device: no connect, the port is let go at once.
    m_ports.clear();
    addPort(5, SerialPortKind::Usb);
    Bed &b4 = bed(4);
    AdapterRig &rig4 = adapterOn(b4, 5, {{"C0:00:00:00:00:01", "TZ-93E"}});
    b4.link->prepare(true);
    ASSERT_TRUE(runUntil([&] { return rig4.adapter.scanning(); }, 10000));
    const int opens = int(b4.rec.opened.size());
    ASSERT_TRUE(runUntil([&] { return b4.rec.opened.size() > opens; }, kStepMs + 1000))
        << "the scan text without a match moved the hunt on at the next step";
    EXPECT_TRUE(b4.rec.noSignals.isEmpty()) << "no give-up was needed";
    for (const QByteArray &t : b4.texts())
        EXPECT_FALSE(t.startsWith("SPP:connect ")) << t.toStdString();
}

// Connected through the adapter, then no frame for five watchdog ticks: the
// bed stays connected, reopens its port and asks the adapter to connect
// every 4 s (up to 10 requests a round) while the stream requests go on.
TEST_F(BedLinkTest, AdapterLinkLossKeepsTheBedConnectedAndReconnects)
{
    addPort(3, SerialPortKind::Usb);
    Bed &b = bed(1);
    AdapterRig &rig = adapterOn(b, 3, {{"C0:00:00:00:00:07", "TZ-93E"}});
    b.link->prepare(true);
    ASSERT_TRUE(runUntil([&] { return !b.rec.connections.isEmpty(); }, 30000));
    run(5000);
    EXPECT_GT(b.rec.frames, 5) << "the device streams";
    EXPECT_TRUE(devOpenExists(1));

    rig.devices.front()->silent = true;
    rig.adapter.dropLink();
    ASSERT_TRUE(runUntil([&] { return !b.rec.noSignals.isEmpty(); }, 20000));
    EXPECT_EQ(b.rec.noSignals.first(), true);
    EXPECT_TRUE(b.v().bedConnected);
    EXPECT_EQ(b.link->interval(TimerId::Connect), 4000);

    // The connect requests of one watchdog round: at once, then every 4 s.
    const QByteArray connect = "SPP:connect C0:00:00:00:00:07 public ";
    QList<qint64> at;
    int seen = int(b.texts().count(connect));
    for (int t = 0; t < 17000; t += 10) {
        run(10);
        const int now = int(b.texts().count(connect));
        if (now > seen)
            at << m_scheduler.nowMs();
        seen = now;
    }
    ASSERT_GE(at.size(), 4);
    for (qsizetype i = 1; i < at.size(); ++i)
        EXPECT_NEAR(at[i] - at[i - 1], 4000, 20);
    EXPECT_LE(b.v().getStaCount, 10);
    EXPECT_TRUE(b.v().bedConnected) << "the bed stays connected while the adapter reconnects";
    EXPECT_TRUE(b.link->isTimerActive(TimerId::Param) || b.link->isTimerActive(TimerId::Wave));
}

// The watchdog runs in every state that leaves LinkBusy set, and clears it
// after five ticks: an opened port being identified, a reconnect port that
// vanished (the step ends with LinkBusy set), an adapter connecting.
TEST_F(BedLinkTest, WatchdogRunsWheneverLinkBusyStaysSet)
{
    enum class State { Identifying, ReconnectPortMissing, Connecting };
    for (State state : {State::Identifying, State::ReconnectPortMissing, State::Connecting}) {
        SCOPED_TRACE(int(state));
        m_ports.clear();
        m_adapter.reset();
        addPort(3, SerialPortKind::Usb);
        const int n = int(state) + 1;
        Bed &b = bed(n);
        b.link->prepare(true);
        if (state == State::Identifying) {
            ASSERT_TRUE(runUntil([&] { return b.v().linkState == BedLinkState::Identifying; }, 5000));
        } else if (state == State::ReconnectPortMissing) {
            writeDevOpen(n, "TZ-93E", 9, "(00:11:22:33:44:55)");
            run(kStepMs + 10);
        } else {
            adapterOn(b, 3, {{"C0:00:00:00:00:07", "TZ-93E"}}).devices.front()->silent = true;
            ASSERT_TRUE(runUntil([&] { return b.v().bt40 && b.v().scanTextBusy; }, 10000));
        }
        ASSERT_TRUE(b.v().linkBusy);
        EXPECT_TRUE(b.link->isTimerActive(TimerId::Watchdog));
        const int opens = int(b.rec.opened.size());
        run(2 * kStepMs);
        EXPECT_TRUE(b.v().linkBusy) << "the steps idle until LinkBusy clears";
        EXPECT_EQ(b.rec.opened.size(), opens);
        ASSERT_TRUE(runUntil([&] { return !b.v().linkBusy; }, 5 * 3500 + 500));
        EXPECT_TRUE(b.link->isTimerActive(TimerId::Step) || b.v().linkBusy) << "the hunt goes on";
        b.link->StopBed();
        run(100);
        EXPECT_FALSE(b.link->isTimerActive(TimerId::Watchdog));
    }
}

// A classic device on COM7 reported by the bed's worker: identified,
// recorded (devOpen.ini, BT_tmp, the shared slots), then stopped with 30 or
// 31 samples: only 31 are kept, and the device is offered again in LsBT_tmp.
TEST_F(BedLinkTest, ConnectThenStopKeepsRecordsAboveThirtySamplesAndListsTheDevice)
{
    for (int samples : {30, 31}) {
        SCOPED_TRACE(samples);
        m_ports.clear();
        m_sides.clear();
        addPort(7, SerialPortKind::Bluetooth);
        const int n = samples == 30 ? 1 : 2;
        const QString address = "(00:11:22:33:44:55)";
        writeDevIni(n, "TZ-93E", 7, address);
        Bed &b = bed(n);
        auto device = deviceOn(b, 7, "TZ-93E");
        db::ListedDeviceRepository(m_db).insert({"TZ-93E", address, 1.0, std::nullopt, 7});
        b.link->prepare(true);
        ASSERT_TRUE(runUntil([&] { return !b.rec.connections.isEmpty(); }, 20000));
        EXPECT_EQ(b.rec.connections.first(), (BedConnection{"TZ-93E", 7, address, false}));
        EXPECT_EQ(workerfiles::readDevOpen(workerfiles::BtMessageFiles(folder(n)).path(workerfiles::kDevOpen)).address,
                  address);
        const auto row = db::BedDeviceRepository(m_db).rowOfBed(n);
        ASSERT_TRUE(row);
        EXPECT_TRUE(row->connectF);
        EXPECT_EQ(row->productId, "TZ-93E");
        EXPECT_EQ(row->connectDesc, "Y");
        EXPECT_TRUE(db::ListedDeviceRepository(m_db).rows().isEmpty()) << "a connected device leaves the list";
        EXPECT_EQ(m_registry[n].fr_Addr, address);
        EXPECT_EQ(m_registry[n].fr_port, 7);
        run(3000);
        EXPECT_TRUE(device->paramStreamOn());
        EXPECT_FALSE(db::BedDeviceRepository(m_db).rowOfBed(n)->serialN.isEmpty()) << "the serial number is stored";
        // A click on the wave chart sends the stream requests again.
        ASSERT_TRUE(runUntil([&] { return !b.link->isTimerActive(BedLink::TimerId::Param); }, 10000));
        b.link->ResendStreamRequests();
        EXPECT_TRUE(b.link->isTimerActive(BedLink::TimerId::Param));
        EXPECT_TRUE(b.link->isTimerActive(BedLink::TimerId::Wave));

        b.samples = samples;
        b.link->StopBed();
        run(200);
        EXPECT_EQ(b.saves, samples > 30 ? 1 : 0);
        EXPECT_FALSE(b.pipe.a().isOpen());
        EXPECT_FALSE(devOpenExists(n));
        EXPECT_FALSE(db::BedDeviceRepository(m_db).rowOfBed(n)->connectF);
        EXPECT_EQ(m_registry[n].fr_port, 0);
        const auto listed = db::ListedDeviceRepository(m_db).rows();
        ASSERT_EQ(listed.size(), 1);
        EXPECT_EQ(listed[0].portN, 7);
        EXPECT_EQ(listed[0].devName, "TZ-93E");
        EXPECT_EQ(listed[0].address, address);
        EXPECT_FALSE(listed[0].sppF.has_value());
        const QList<QByteArray> t = b.texts();
        ASSERT_GE(t.size(), 2);
        EXPECT_EQ(t.mid(t.size() - 2), QList<QByteArray>({"SPP:disconnect ", "SPP:setScan off"}));
        EXPECT_EQ(b.rec.stops, 1);
        b.link->ResendStreamRequests();
        EXPECT_FALSE(b.link->isTimerActive(BedLink::TimerId::Param)) << "a stopped bed sends nothing";
        db::ListedDeviceRepository(m_db).clear();
        QFile::remove(workerfiles::BtMessageFiles(folder(n)).path(workerfiles::kDev));
    }
}

// The device scan: an identified device on a Bluetooth port is listed
// under its port and the port is let go at the next open-wait tick; an
// adapter's accepted devices are listed with SppF, a device another bed
// holds is dropped from the list, and nothing is connected.
TEST_F(BedLinkTest, DeviceScanListsAndReleases)
{
    addPort(7, SerialPortKind::Bluetooth);
    writeDevIni(1, "TZ-93E", 7, "(00:11:22:33:44:55)");
    Bed &b = bed(1);
    auto device = deviceOn(b, 7, "TZ-93E");
    b.link->setScanListMode(true);
    b.link->prepare(true);
    db::ListedDeviceRepository ls(m_db);
    ASSERT_TRUE(runUntil([&] { return !ls.rows().isEmpty(); }, 20000));
    ASSERT_EQ(ls.rows().size(), 1);
    EXPECT_EQ(ls.rows()[0].portN, 7);
    EXPECT_EQ(ls.rows()[0].devName, "TZ-93E");
    ASSERT_TRUE(runUntil([&] { return !b.rec.noSignals.isEmpty(); }, 2100)) << "released at the next tick";
    EXPECT_TRUE(b.rec.connections.isEmpty());
    EXPECT_FALSE(devOpenExists(1));
    b.link->StopBed();
    ls.clear();

    m_ports.clear();
    addPort(3, SerialPortKind::Usb);
    holdInTable(5, 9, "C0:00:00:00:00:01", "TZ-93E");
    ls.insert({"TZ-93E", "C0:00:00:00:00:01", 1.0, true, 9});
    Bed &b2 = bed(2);
    adapterOn(b2, 3, {{"C0:00:00:00:00:01", "TZ-93E"}, {"C0:00:00:00:00:02", "TZ-93E:1234"}});
    b2.link->setScanListMode(true);
    b2.link->prepare(true);
    ASSERT_TRUE(runUntil([&] { return ls.rows().size() == 1 && ls.rows()[0].address == "C0:00:00:00:00:02"; }, 20000));
    EXPECT_EQ(ls.rows()[0].devName, "TZ-93E:1234");
    EXPECT_EQ(ls.rows()[0].sppF, std::optional<bool>(true));
    EXPECT_EQ(ls.rows()[0].portN, 3);
    for (const QByteArray &t : b2.texts())
        EXPECT_FALSE(t.startsWith("SPP:connect ")) << t.toStdString();
}

// Addresses that are no adapter address never reach "SPP:connect ", and
// names lose their control bytes.
TEST(BedParse, ScanCandidatesAndAddresses)
{
    const auto report = [](const QByteArray &addr, const QByteArray &name) {
        return "SPP: dev addr " + addr.leftJustified(17, ' ') + " public name =" + name + QByteArray("\r\n\0", 3);
    };
    const QByteArray text = report("C0:00:00:00:00:01", "TZ-93E") + report("C0:00:00:00:00:02", "TZ-93E:77")
                            + report("C0:00:00:00:00:03", "TZ-93EX") + report("C0:00\x01:0:0:0", "TZ-93E")
                            + report("C0:00:00:00:00:04", "RM-\x02"
                                                          "44")
                            + "SPP: dev addr C0:00:00:00:00:05 public name =TZ";
    const QList<ScanCandidate> got = bedScanCandidates(text, {"RM-44", "TZ-93E", ""});
    const QList<ScanCandidate> want = {{"TZ-93E", "C0:00:00:00:00:01"}, {"TZ-93E:77", "C0:00:00:00:00:02"}};
    EXPECT_EQ(got, want) << "RM-\\x02 44 is not RM-44 before cleaning; the control-byte address is skipped";
    EXPECT_TRUE(scanTextHasAddress(text, {"TZ-93E"}, "c0:00:00:00:00:02"));
    EXPECT_FALSE(scanTextHasAddress(text, {"TZ-93E"}, "C0:00:00:00:00:03"));

    const struct {
        QString address;
        bool sendable;
    } addresses[] = {{"C0:00:00:00:00:01", true},
                     {"C0 00", false},
                     {"C0:00:00:00:00:001", false},
                     {"", false},
                     {"C0\r", false},
                     {QString::fromLatin1("C0\xe9"), false}};
    for (const auto &a : addresses)
        EXPECT_EQ(isSendableAddress(a.address), a.sendable) << a.address.toStdString();
    EXPECT_EQ(withoutControlBytes(QString::fromLatin1("TZ\x01-93E\x7f")), "TZ-93E");

    // The acceptance test: the part before ":" must be in the model text.
    EXPECT_TRUE(acceptModel("(00:11)", "TZ-93E:00A1", {}, "TZ-93E").accepted);
    EXPECT_EQ(acceptModel("", "", {"RM-44", "TZ-93E"}, "TZ-93E v4").btName, "TZ-93E");
    EXPECT_FALSE(acceptModel("C0:00:00:00:00:01", "", {"TZ-93E"}, "TZ-93E").accepted)
        << "an adapter link needs the name it connected to";
}

// The scan text is handed over once one report that can be whole is
// complete, wherever it stands: a buffer that begins with the tail of a
// report (the preamble emptied it mid-line) still hands over the reports
// after it.
TEST(BedParse, ScanTextHandOver)
{
    const QByteArray end("\r\n\0", 3);
    const QByteArray report = "SPP: dev addr C0:00:00:00:00:01 public name =TZ-93E" + end;
    const QByteArray tail = "00:07 public name =TZ-93E" + end;
    const struct {
        const char *what;
        QByteArray text;
        bool handOver;
    } cases[] = {
        {"one whole report", report, true},
        {"tail, then whole reports", tail + report + report, true},
        {"tail, then a report still arriving", tail + report.left(report.size() - 3), false},
        {"tail alone", tail, false},
        {"marker inside the first 31 characters only", "SPP: dev addr  public name =TZ-93E" + end, false},
        {"no head anywhere", QByteArray(40, 'x') + " public name =TZ-93E" + end, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(looksLikeScanText(c.text), c.handOver) << c.what;
}

// The first whole identity answer with a good CRC wins; short answers and
// frames of other kinds are passed over; texts lose their control bytes.
TEST(BedParse, IdentityAnswers)
{
    const auto frame = [](uint8_t token, uint8_t cmd, const QByteArray &params) {
        const std::vector<uint8_t> p(params.begin(), params.end());
        const std::vector<uint8_t> f = frames::encodeFrame(token, cmd, p);
        return QByteArray(reinterpret_cast<const char *>(f.data()), qsizetype(f.size()));
    };
    using Kind = BedIdentityAnswer::Kind;
    const QByteArray status = frame(0x0F, 0x00, QByteArray("\x00\x00\x00\x00", 4));
    QByteArray badCrc = frame(0x0F, 0x03, "\x47\x12RM-44");
    badCrc[badCrc.size() - 1] = char(badCrc.back() ^ 0x55);
    const struct {
        const char *what;
        QByteArray bytes;
        std::optional<Kind> kind;
        QString text;
        QString software;
    } cases[] = {
        {"model",
         "\x01\xAA"
             + frame(0x0F, 0x03,
                     "\x47\x12TZ-\x01"
                     "93E"),
         Kind::ModelInfo, "TZ-93E", "4.7"},
        {"device info", status + frame(0xF0, 0x01, "\x12\x34\x10PM-10"), Kind::DeviceInfo, "PM-10", "1.2.3.4"},
        {"name", frame(0xFF, 0x01, "SpO2_WQT12"), Kind::DeviceName, "SpO2_WQT12", ""},
        {"family", frame(0x51, 0x01, "\x13\x02"), Kind::FamilyVersions, "", "1.3"},
        // Seven bytes are not looked at: the scan needs more than seven.
        {"family status", frame(0x51, 0x02, "\x08") + '\0', Kind::FamilyStatus, "", ""},
        {"family status alone", frame(0x51, 0x02, "\x08"), std::nullopt, "", ""},
        {"bad crc, then model", badCrc + frame(0x0F, 0x03, "\x21\x10RM-44"), Kind::ModelInfo, "RM-44", "2.1"},
        {"short model answer", frame(0x0F, 0x03, "\x47"), std::nullopt, "", ""},
        {"half a frame", frame(0x0F, 0x03, "\x47\x12TZ-93E").left(8), std::nullopt, "", ""},
    };
    for (const auto &c : cases) {
        const auto a = findIdentityAnswer(c.bytes);
        ASSERT_EQ(a.has_value(), c.kind.has_value()) << c.what;
        if (!a)
            continue;
        EXPECT_EQ(a->kind, *c.kind) << c.what;
        EXPECT_EQ(a->text, c.text) << c.what;
        EXPECT_EQ(a->softwareVersion, c.software) << c.what;
    }
    EXPECT_TRUE(findIdentityAnswer(frame(0x51, 0x02, "\x08") + '\0')->probeOff);
}

// A receive event larger than the ring is parsed piece by piece, so an
// answer at its end still identifies the device.
TEST_F(BedLinkTest, LargeReceiveIsParsedInPieces)
{
    addPort(7, SerialPortKind::Bluetooth);
    writeDevIni(1, "TZ-93E", 7, "(00:11:22:33:44:55)");
    Bed &b = bed(1);
    b.link->prepare(true);
    ASSERT_TRUE(runUntil([&] { return b.v().linkState == BedLinkState::Identifying; }, 10000));
    const std::vector<uint8_t> f =
        frames::encodeFrame(0x0F, 0x03, std::vector<uint8_t>{0x47, 0x12, 'T', 'Z', '-', '9', '3', 'E'});
    QByteArray big(7000, char(0x11));
    big += QByteArray(reinterpret_cast<const char *>(f.data()), qsizetype(f.size()));
    m_sides.push_back(std::make_unique<sim::PipeSide>(b.pipe, nullptr));
    m_sides.back()->write(big);
    run(20);
    ASSERT_EQ(b.rec.connections.size(), 1);
    EXPECT_EQ(b.rec.connections.first().device, "TZ-93E");
}

// An address from devOpen.ini goes into "SPP:connect " only when it is at
// most 17 printable characters without blanks.
TEST_F(BedLinkTest, OnlySendableAddressesReachTheAdapter)
{
    const struct {
        QString address;
        bool sent;
    } cases[] = {{"C0:00:00:00:00:07", true}, {"C0:00 00:00:00:07", false}, {"C0:00:00:00:00:07:AB", false}};
    addPort(3, SerialPortKind::Usb);
    int n = 0;
    for (const auto &c : cases) {
        Bed &b = bed(++n);
        b.link->prepare(true);
        // A reconnect to an adapter device whose port is gone: the steps idle
        // and the watchdog reopens the port and asks the adapter to connect.
        writeDevOpen(n, "TZ-93E", 9, c.address);
        ASSERT_TRUE(runUntil([&] { return b.rec.noSignals.contains(true); }, 40000))
            << "the watchdog asks the adapter to reconnect";
        run(100);
        bool connectSent = false;
        for (const QByteArray &t : b.texts())
            connectSent = connectSent || t.startsWith("SPP:connect ");
        EXPECT_EQ(connectSent, c.sent) << c.address.toStdString();
        b.link->StopBed();
        run(100);
    }
}

// Many seeds of an adapter with two devices of the accepted name, one held
// by bed 2: reports and frames delayed and split, frame bytes changed and
// repeated, garbage between report lines.
// The bed always ends identified with the free device and stores nothing
// under bed 2.
TEST_F(BedLinkTest, RandomTimingOverManySeeds)
{
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        QRandomGenerator random(seed);
        m_ports.clear();
        m_adapter.reset();
        m_beds[1].reset();
        db::BedDeviceRepository(m_db).clear();
        db::ListedDeviceRepository(m_db).clear();
        addPort(3, SerialPortKind::Usb);
        if (random.bounded(2))
            addPort(12, SerialPortKind::Plain);
        holdInTable(2, 9, "C0:00:00:00:00:01", "TZ-93E");
        Bed &b = bed(1);
        AdapterRig &rig = adapterOn(b, 3, {{"C0:00:00:00:00:01", "TZ-93E"}, {"C0:00:00:00:00:02", "TZ-93E"}});
        sim::LineFaults faults;
        faults.pieceSize = 1 + int(random.bounded(40));
        faults.pieceDelayMs = int(random.bounded(30));
        faults.seed = seed;
        rig.adapter.setHostFaults(faults);
        // The devices' frames: some bytes changed, cut into pieces.
        sim::LineFaults deviceFaults;
        deviceFaults.corruptRate = 0.01 * double(random.bounded(3));
        deviceFaults.pieceSize = 1 + int(random.bounded(20));
        deviceFaults.pieceDelayMs = int(random.bounded(20));
        deviceFaults.seed = seed + 1000;
        for (auto &device : rig.devices)
            device->setFaults(deviceFaults);
        // Garbage after whole report lines, and repeated pieces of frames.
        const auto transmit = rig.adapter.transmit;
        rig.adapter.transmit = [transmit, seed, count = 0](const QByteArray &bytes) mutable {
            QRandomGenerator r(seed * 977 + uint32_t(++count));
            transmit(bytes);
            if (bytes.endsWith('\0') && r.bounded(4) == 0)
                transmit(QByteArray(1 + int(r.bounded(8)), char(0xA0 + r.bounded(16))));
            if (bytes.startsWith(char(0xAA)) && r.bounded(6) == 0)
                transmit(bytes);
        };
        b.link->prepare(true);
        ASSERT_TRUE(runUntil([&] { return !b.rec.connections.isEmpty(); }, 60000));
        EXPECT_EQ(b.rec.connections.first().address, "C0:00:00:00:00:02");
        EXPECT_EQ(rig.adapter.connectedAddress(), "C0:00:00:00:00:02");
        const auto rows = db::BedDeviceRepository(m_db).rows();
        ASSERT_EQ(rows.size(), 2);
        for (const auto &row : rows) {
            if (row.bedN == 2)
                EXPECT_EQ(row.address, "C0:00:00:00:00:01");
            else
                EXPECT_EQ(row.address, "C0:00:00:00:00:02");
        }
        EXPECT_EQ(m_registry[1].fr_Addr, "C0:00:00:00:00:02");
        b.link->StopBed();
        run(100);
    }
}

} // namespace
} // namespace tl::live
