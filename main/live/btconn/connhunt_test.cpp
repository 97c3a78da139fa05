/*
 * Runs whole hunts on a virtual clock against simulated serial ports and checks which ports were
 * opened, what was sent and which rows ended up in the wireless list. One SwitchPort stands for
 * every port: the hunt selects a path through configure(), writes reach that path's far end, and
 * answers queued by deliver() return on the scheduler. A test adds its ports and far ends first,
 * then calls start(), which begins the scan, and runUntilEnded(), which advances time until the
 * huntEnded hook has counted up. The hooks feed a real BtDeviceList, so the expected rows also
 * cover its acceptance rules.
 */
#include "live/btconn/connhunt.h"

#include "core/database/testsupport.h"
#include "live/btconn/btdevicelist.h"

#include <bedsideoximeter.h>
#include <deviceframe.h>
#include <sppadaptersim.h>

#include <tl/platform/fakeporttester.h>
#include <tl/platform/virtualscheduler.h>

#include <QMap>

#include <gtest/gtest.h>

#include <random>

using namespace tl;

namespace {

// Serial ports by device path, each with whatever plays the far end. Bytes
// reach the far end at once and come back 2 ms later on the virtual clock.
class SwitchPort final : public platform::IByteStream
{
public:
    // With no receive function the port opens and its traffic is recorded, but nothing answers.
    // Setting opens to false makes open() fail just as it does for an unknown path.
    struct Far {
        std::function<void(const QByteArray &)> receive;
        bool opens = true;
    };

    explicit SwitchPort(platform::IScheduler &scheduler) : m_scheduler(scheduler) { }

    // Only stores the choice, which the next open() uses. The path also decides where write()
    // sends and which queued answers are still delivered.
    void configure(const QString &path, qint32 baud)
    {
        m_path = path;
        m_baud = baud;
    }
    bool open() override
    {
        // contains() has to come first: operator[] would insert a default Far for an unknown path,
        // and a default Far opens.
        if (!far.contains(m_path) || !far[m_path].opens)
            return false;
        m_open = true;
        // Successful opens only, as path@baud, for example "/dev/p5@115200", so a test can compare
        // order and speed in one string.
        opened << QStringLiteral("%1@%2").arg(m_path).arg(m_baud);
        return true;
    }
    void close() override { m_open = false; }
    bool isOpen() const override { return m_open; }
    bool write(const QByteArray &bytes) override
    {
        if (!m_open)
            return false;
        written[m_path] += bytes;
        // The far end runs inside write(), but its answer goes through deliver(), so the caller
        // never gets received() before write() has returned.
        if (far[m_path].receive)
            far[m_path].receive(bytes);
        return true;
    }
    QString errorText() const override { return {}; }

    // The far end at `path` sends.
    void deliver(const QString &path, const QByteArray &bytes)
    {
        // Each chunk keeps the path it came from and its own boundaries, so an answer sent in
        // pieces also arrives in pieces.
        m_queue.append({path, bytes});
        if (!m_tick) {
            m_tick = m_scheduler.createTimer([this] {
                // Copied and cleared before emitting: a receiver may write, and the far end's
                // answer then appends to m_queue while this loop runs. It lands in the next batch
                // instead of changing the list being walked.
                const auto batch = m_queue;
                m_queue.clear();
                // The port is checked for each chunk, since a receiver may close or switch it in
                // mid-batch. Bytes from a port no longer open are dropped and cannot be taken for
                // the next port's answer.
                for (const auto &[p, b] : batch)
                    if (m_open && p == m_path)
                        emit received(b);
            });
            m_tick->setSingleShot(true);
            m_tick->setInterval(2);
        }
        // A running timer is left alone, so a steady flow of chunks cannot keep pushing the
        // delivery back.
        if (!m_tick->isActive())
            m_tick->start();
    }

    QMap<QString, Far> far;
    QStringList opened;
    QMap<QString, QByteArray> written;

private:
    platform::IScheduler &m_scheduler;
    QString m_path;
    qint32 m_baud = 0;
    bool m_open = false;
    QList<QPair<QString, QByteArray>> m_queue;
    std::unique_ptr<platform::ITimer> m_tick;
};

class ConnHuntTest : public core::testing::DatabaseTest
{
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        list = std::make_unique<live::BtDeviceList>(
            db(), live::BtDeviceListEnv{f.g.paths.appDir, nullptr, nullptr, [] { return 46'000.5; }});
    }

    // Writes the accepted names, loads them into the list, builds a new hunt and starts it. It may
    // be called again in one test, but recorded, logLines, ended and the database rows carry over,
    // and the caller resets what it needs.
    void start(const QStringList &accepted)
    {
        ASSERT_TRUE(workerfiles::writeBtdDevName(f.g.paths.app(QStringLiteral("/BTD_Oxi.ini")),
                                                 accepted.join(QLatin1Char(','))));
        list->loadDeviceNameList();
        list->saveAcceptedNames();
        live::ConnHuntEnv env;
        env.scheduler = &scheduler;
        env.port = &port;
        env.configurePort = [this](const QString &path, qint32 baud) { port.configure(path, baud); };
        env.listPorts = [this] { return ports; };
        env.tester = &tester;
        // startText, identified, receiveEnabled and portsListed stay empty here, so these tests
        // also run the hunt without them.
        live::ConnHuntHooks hooks;
        hooks.acceptedNames = [this] { return list->acceptedNames(); };
        hooks.findOpenDevice = [this](int p) { return list->findOpenDevice(p); };
        hooks.recordDevice = [this](const QString &name, const QString &address, int p) {
            // Noted before the list decides, so a test can tell a device that was never identified
            // from one the list turned down.
            recorded << QStringLiteral("%1|%2|%3").arg(name, address).arg(p);
            list->updateBtDeviceRow(name, address, p);
        };
        hooks.addAdapterDevice = [this](const QString &name, const QString &address, int p) {
            return list->addAdapterDevice(name, address, p);
        };
        hooks.log = [this](const QString &line) { logLines << line; };
        hooks.huntEnded = [this] { ++ended; };
        hunt = std::make_unique<live::ConnHunt>(env, hooks);
        hunt->scan(QStringLiteral("Searching"));
    }

    void addPort(int number, platform::SerialPortKind kind, const QString &path)
    {
        ports.append({number, path, kind, {}});
    }

    // Wires a simulated device to a path in both directions. The port keeps a raw pointer, which
    // stays valid as the vector grows because the vector holds owning pointers, not the devices
    // themselves.
    void addDevice(const QString &path, const char *model)
    {
        auto device = std::make_unique<sim::BedsideOximeter>(scheduler, sim::bedsideModel(QLatin1String(model)));
        device->transmit = [this, path](const QByteArray &b) { port.deliver(path, b); };
        sim::BedsideOximeter *raw = device.get();
        port.far[path].receive = [raw](const QByteArray &b) { raw->receive(b); };
        devices.push_back(std::move(device));
    }

    // Rows as name|address|port|flag, with "-" for a missing port or flag: "TZ-93E||4|-" has no
    // address, port 4 and no flag.
    QStringList rows()
    {
        QStringList out;
        for (const db::WirelessListRow &r : db::WirelessListRepository(db()).rowsByPort())
            out << QStringLiteral("%1|%2|%3|%4")
                       .arg(r.devName, r.address, r.portN ? QString::number(*r.portN) : QStringLiteral("-"),
                            r.sppF ? QString::number(*r.sppF) : QStringLiteral("-"));
        return out;
    }

    // Steps the virtual clock by 10 ms until a hunt has ended. At the limit it returns without
    // failing, so a test that depends on the end has to check ended itself.
    void runUntilEnded(qint64 limitMs = 600'000)
    {
        for (qint64 t = 0; t < limitMs && ended == 0; t += 10)
            scheduler.advance(10);
    }

    // Declared first because the port and the tester are built on it. Members are destroyed in
    // reverse order, so the hunt goes before the list, the ports and the clock.
    platform::VirtualScheduler scheduler;
    SwitchPort port{scheduler};
    platform::FakePortTester tester{scheduler};
    QList<platform::SerialPortEntry> ports;
    std::vector<std::unique_ptr<sim::BedsideOximeter>> devices;
    std::unique_ptr<live::BtDeviceList> list;
    std::unique_ptr<live::ConnHunt> hunt;
    QStringList recorded;
    QStringList logLines;
    int ended = 0;
};

std::string str(const QStringList &l) { return l.join(QStringLiteral(" ; ")).toStdString(); }

TEST_F(ConnHuntTest, OnePassHighestFirstAtTheKindsBaudThenTheEndLine)
{
    // Added in rising order, so the falling order expected below can only come from the hunt.
    addPort(3, platform::SerialPortKind::Plain, QStringLiteral("/dev/p3"));
    addPort(5, platform::SerialPortKind::Usb, QStringLiteral("/dev/p5"));
    addPort(12, platform::SerialPortKind::Bluetooth, QStringLiteral("/dev/p12"));
    for (const char *p : {"/dev/p3", "/dev/p5", "/dev/p12"})
        port.far[QLatin1String(p)] = {};
    start({QStringLiteral("TZ-93E")});
    runUntilEnded();
    ASSERT_EQ(ended, 1);
    // The Bluetooth port is test-opened off the thread first; in the step
    // that wraps the highest port is tried once more (tested again).
    EXPECT_EQ(str(port.opened), "/dev/p12@115200 ; /dev/p5@115200 ; /dev/p3@38400");
    EXPECT_EQ(tester.requests.size(), 2);
    EXPECT_TRUE(std::any_of(logLines.begin(), logLines.end(),
                            [](const QString &l) { return l.startsWith(QStringLiteral("searchCnt = 1 exit at : ")); }));
    EXPECT_EQ(hunt->searchCount(), 1);
    EXPECT_TRUE(rows().isEmpty());
    // The preamble in this window's spellings, then identify bursts.
    const QByteArray sent = port.written.value(QStringLiteral("/dev/p5"));
    // The order, the repeats and the trailing spaces inside the commands are all part of what is
    // compared.
    EXPECT_TRUE(sent.startsWith(
        sim::SppAdapterSim::command("SPP:disconnect") + sim::SppAdapterSim::command("SPP:disconnect")
        + sim::SppAdapterSim::command("SPP:setScan off ") + sim::SppAdapterSim::command("SPP:setScan on ")
        + sim::SppAdapterSim::command("SPP:setScan on ")));
    const auto model = frames::getModelInfoFrame();
    EXPECT_TRUE(sent.contains(QByteArray(reinterpret_cast<const char *>(model.data()), qsizetype(model.size()))));
}

TEST_F(ConnHuntTest, AnAcceptedDeviceIsListedWithItsPortAndFamilyDevicesOnlyWhenTheFamilyIsAccepted)
{
    addPort(4, platform::SerialPortKind::Usb, QStringLiteral("/dev/p4"));
    addPort(6, platform::SerialPortKind::Usb, QStringLiteral("/dev/p6"));
    addPort(8, platform::SerialPortKind::Usb, QStringLiteral("/dev/p8"));
    addDevice(QStringLiteral("/dev/p4"), "TZ-93E");
    addDevice(QStringLiteral("/dev/p6"), "SpO2_WQT");
    addDevice(QStringLiteral("/dev/p8"), "RM-44"); // not accepted
    start({QStringLiteral("TZ-93E")});
    runUntilEnded();
    EXPECT_EQ(str(rows()), "TZ-93E||4|-");

    // Leftovers would spoil the second pass: an old row could satisfy the expectation, and with
    // ended still 1 runUntilEnded() would return at once.
    db::WirelessListRepository(db()).clear();
    recorded.clear();
    ended = 0;
    start({QStringLiteral("TZ-93E"), QStringLiteral("SpO2_WQT")});
    runUntilEnded();
    // The family device answers with its name as well; it is listed on its port.
    EXPECT_EQ(str(rows()), "TZ-93E||4|- ; SpO2_WQT12||6|-");
}

TEST_F(ConnHuntTest, AnAdaptersScanReportsAddItsDevicesOnceWithItsPort)
{
    addPort(7, platform::SerialPortKind::Usb, QStringLiteral("/dev/p7"));
    sim::SppAdapterSim adapter(scheduler);
    sim::BedsideOximeter a(scheduler, sim::bedsideModel(QStringLiteral("TZ-93E")));
    sim::BedsideOximeter b(scheduler, sim::bedsideModel(QStringLiteral("RM-44")));
    // The accepted name is TZ-93E, yet the listed name keeps its ":7788" ending. The second
    // device, RM-44, is reported too but must not appear.
    adapter.addDevice(QStringLiteral("C0:11:22:33:44:55"), QStringLiteral("TZ-93E:7788"), &a);
    adapter.addDevice(QStringLiteral("C0:11:22:33:44:66"), QStringLiteral("RM-44"), &b);
    adapter.transmit = [this](const QByteArray &bytes) { port.deliver(QStringLiteral("/dev/p7"), bytes); };
    port.far[QStringLiteral("/dev/p7")].receive = [&adapter](const QByteArray &bytes) { adapter.receive(bytes); };
    start({QStringLiteral("TZ-93E")});
    runUntilEnded();
    EXPECT_TRUE(adapter.badCrcCount == 0);
    EXPECT_TRUE(adapter.commands.contains(QStringLiteral("SPP:setScan on ")));
    EXPECT_EQ(str(rows()), "TZ-93E:7788|C0:11:22:33:44:55|7|1");
}

TEST_F(ConnHuntTest, ShortOrCorruptIdentityAnswersChangeNothing)
{
    addPort(4, platform::SerialPortKind::Usb, QStringLiteral("/dev/p4"));
    // A device that answers every request with a model answer too short for
    // its name, and one with a wrong CRC.
    port.far[QStringLiteral("/dev/p4")].receive = [this](const QByteArray &) {
        // One payload byte and no name after it; below, "good" refers to this frame's CRC only.
        const std::vector<uint8_t> shortModel{0x47};
        auto bad = frames::encodeFrame(0x0F, 0x03, std::vector<uint8_t>{0x47, 0x12, 'T', 'Z', '-', '9', '3', 'E'});
        // XOR with a non-zero value always changes the byte. The frame names the accepted TZ-93E,
        // so a reader that ignored the CRC would produce a row and fail the test.
        bad.back() ^= 0x5A;
        const auto good = frames::encodeFrame(0x0F, 0x03, shortModel);
        QByteArray out(reinterpret_cast<const char *>(good.data()), qsizetype(good.size()));
        out += QByteArray(reinterpret_cast<const char *>(bad.data()), qsizetype(bad.size()));
        port.deliver(QStringLiteral("/dev/p4"), out);
    };
    start({QStringLiteral("TZ-93E")});
    runUntilEnded();
    EXPECT_TRUE(rows().isEmpty()) << str(rows());
    EXPECT_TRUE(recorded.isEmpty());
}

TEST_F(ConnHuntTest, StopEndsEveryTimerAndClosesThePort)
{
    addPort(4, platform::SerialPortKind::Usb, QStringLiteral("/dev/p4"));
    port.far[QStringLiteral("/dev/p4")] = {};
    start({QStringLiteral("TZ-93E")});
    // Just past kHuntMs (2000), so the first hunt tick has opened the port.
    scheduler.advance(2100);
    EXPECT_TRUE(port.isOpen());
    hunt->stopPortHunt();
    EXPECT_FALSE(port.isOpen());
    // A timer left running would have a full minute to open the port again. ended stays 0 because
    // stopping by hand does not call huntEnded.
    scheduler.advance(60'000);
    EXPECT_EQ(port.opened.size(), 1);
    EXPECT_EQ(ended, 0);
}

// Devices on noisy lines, answers split and delayed: whatever the seed, each
// accepted device is listed once, on its own port, and nothing else is.
TEST_F(ConnHuntTest, RandomLineFaultsNeverListADeviceOnAnotherPort)
{
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        db::WirelessListRepository(db()).clear();
        ports.clear();
        devices.clear();
        port.far.clear();
        ended = 0;
        // Seeded from the loop counter, so a failing seed gives the same faults on every run.
        std::mt19937 random(seed);
        addPort(3, platform::SerialPortKind::Usb, QStringLiteral("/dev/p3"));
        addPort(9, platform::SerialPortKind::Usb, QStringLiteral("/dev/p9"));
        addDevice(QStringLiteral("/dev/p3"), "TZ-93E");
        addDevice(QStringLiteral("/dev/p9"), "RM-44");
        // The ranges are 1 to 9 and 0 to 39. Braced values are evaluated left to right, so the
        // three draws come in a fixed order.
        for (auto &d : devices)
            d->setFaults({0, 0.002, int(1 + random() % 9), int(random() % 40), false, uint32_t(random())});
        start({QStringLiteral("TZ-93E"), QStringLiteral("RM-44")});
        runUntilEnded();
        const QStringList r = rows();
        for (const QString &row : r)
            EXPECT_TRUE(row == QStringLiteral("TZ-93E||3|-") || row == QStringLiteral("RM-44||9|-"))
                << row.toStdString();
        // An upper bound only: faults may cost a device its row, but may not add one.
        EXPECT_LE(r.size(), 2);
    }
}

} // namespace
