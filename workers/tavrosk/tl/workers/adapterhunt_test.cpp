/*
 * Checks the adapter hunt through a real TavroskServer in a temporary folder, with fake ports and
 * virtual time. Each test builds a HuntFixture, which writes BTD.ini and starts the server, then
 * advances the scheduler to the tick or step it needs. Reports go straight into receive(), while
 * the commands sent are read back from the memory pipe of the port. Results are judged by the
 * files the server leaves and by the state of the hunt.
 */
#include "tl/workers/adapterhunt.h"

#include "tl/platform/fakebluetooth.h"
#include "tl/platform/memorypipe.h"
#include "tl/platform/virtualscheduler.h"
#include "tl/workerfiles.h"
#include "tl/workers/tavroskserver.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tl::workers;
using namespace tl::platform;
namespace wf = tl::workerfiles;

namespace {

// A file that cannot be opened gives a marker text, so it is not mistaken for an empty one.
QByteArray fileText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Ports in memory that note each stream request in order. The list of present ports and the pipes
// are separate: a test can take a port out of the list while its pipe and the bytes written to it
// remain.
class FakeAdapterPorts final : public IAdapterPorts
{
public:
    void add(int number)
    {
        SerialPortEntry e;
        e.number = number;
        e.devicePath = QStringLiteral("/dev/ttyUSB%1").arg(number);
        ports << e;
        pipes[e.devicePath] = std::make_unique<MemoryPipe>();
    }
    QList<SerialPortEntry> presentPorts() override { return ports; }
    IByteStream *stream(const QString &devicePath) override
    {
        // "/dev/ttyUSB" has 11 characters, so "/dev/ttyUSB12" is noted as 12.
        opened << devicePath.mid(11).toInt();
        auto it = pipes.find(devicePath);
        return it == pipes.end() ? nullptr : &it->second->a();
    }
    // The number must have been added before, since operator[] would create an empty pointer for
    // an unknown path. The bytes add up over all openings of the port.
    QByteArray written(int number) { return pipes[QStringLiteral("/dev/ttyUSB%1").arg(number)]->a().written; }

    QList<SerialPortEntry> ports;
    std::map<QString, std::unique_ptr<MemoryPipe>> pipes;
    QList<int> opened;
};

// One scan report as the adapter sends it. The explicit length 3 keeps the closing NUL; with the
// name "NAME" the report has 52 bytes, above the 30 that receivePiece() asks for before it parses.
QByteArray report(const char *address, const char *name)
{
    return QByteArray("SPP: dev addr ") + address + " public name =" + name + QByteArray("\r\n\0", 3);
}

// Builds the expected frame on its own rather than with frames::SppCommand, so that an error there
// shows up as a difference. The checksum covers the text, CR, LF and NUL: "SPP: disconnect" is 15
// + 3 + 1 = 19 bytes.
QByteArray command(const char *text)
{
    QByteArray bytes(text);
    bytes.append("\r\n", 2).append('\0');
    // Dallas/Maxim CRC-8, reflected polynomial 0x8C, start 0.
    quint8 crc = 0;
    for (const char c : bytes) {
        quint8 b = quint8(c);
        for (int i = 0; i < 8; ++i) {
            // The lowest bits are compared before either value is shifted, since the reflected
            // form takes each byte from its low bit up.
            const bool mix = (crc ^ b) & 1;
            crc >>= 1;
            if (mix)
                crc ^= 0x8C;
            b >>= 1;
        }
    }
    return bytes.append(char(crc));
}

// The server in adapter mode with no Bluetooth stack, so only the hunt works.
struct HuntFixture {
    explicit HuntFixture(QList<int> numbers, QByteArray btd = "[BDT]\r\nDevName=NAME\r\nSPP=1\r\n")
    {
        QFile f(path("BTD.ini"));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(btd);
        // Closed before the server starts, so that the text is in the file and not still in the
        // buffer of QFile.
        f.close();
        for (int n : numbers)
            ports.add(n);
        scenario.present = false;
        bt = std::make_unique<FakeBluetooth>(scheduler, scenario);
        TavroskEnvironment env{scheduler, *bt, [](int) { return PortTest::Opened; }};
        env.adapterPorts = &ports;
        server = std::make_unique<TavroskServer>(dir.path(), env);
        QString error;
        EXPECT_TRUE(server->start(&error));
    }
    QString path(const char *name) const { return dir.path() + QLatin1Char('/') + QLatin1String(name); }
    AdapterHunt &hunt() { return *server->adapterHunt(); }
    // To the moment the first tick's scan is on.
    void scanning() { scheduler.advance(3000 + 50 + 50 + 40 + 40); }

    // The server and the Bluetooth fake refer to the members above them. Members are destroyed
    // from the last to the first, so the server goes before all it uses; keep this order.
    QTemporaryDir dir;
    VirtualScheduler scheduler;
    FakeBtScenario scenario;
    FakeAdapterPorts ports;
    std::unique_ptr<FakeBluetooth> bt;
    std::unique_ptr<TavroskServer> server;
};

} // namespace

TEST(AdapterHunt, triesEachPortTwiceFromTheHighestNumberDown)
{
    HuntFixture f({3, 5, 12});
    // Seven ticks, and 100 ms more to get past the opening 50 ms after the seventh.
    f.scheduler.advance(7 * 3000 + 100);
    EXPECT_EQ(f.ports.opened, (QList<int>{12, 12, 5, 5, 3, 3, 12}));

    // A port that vanishes under the index: that tick does nothing, the next starts at the top.
    HuntFixture g({3, 5, 12});
    g.scheduler.advance(3 * 3000 + 100); // 12, 12, 5
    g.ports.ports.removeLast();
    g.ports.ports.removeLast(); // only COM3 left; the index stays at 2 for the second try
    // One port is left and the index is 2, so this tick sets the index to 0 and opens nothing.
    g.scheduler.advance(3000);
    EXPECT_EQ(g.ports.opened, (QList<int>{12, 12, 5}));
    // The second try is used up, so the index goes from 0 to -1 and wraps to 1, the one port left.
    g.scheduler.advance(3000);
    EXPECT_EQ(g.ports.opened, (QList<int>{12, 12, 5, 3}));
}

TEST(AdapterHunt, eachTickResetsTheAdapterAndStartsItsScanWithExactBytes)
{
    HuntFixture f({7});
    f.scheduler.advance(3000 + 50);
    EXPECT_EQ(f.ports.opened, QList<int>{7});
    EXPECT_TRUE(f.ports.written(7).isEmpty());
    f.scheduler.advance(50);
    const QByteArray disconnect = command("SPP: disconnect");
    ASSERT_EQ(disconnect.size(), 19);
    // A fixed checksum value tests the helper above before the comparisons below rely on it.
    EXPECT_EQ(quint8(disconnect.back()), 0xE4);
    EXPECT_EQ(f.ports.written(7), disconnect);
    // Stopping 1 ms short of the 40 ms wait shows that the next command is not sent early.
    f.scheduler.advance(39);
    EXPECT_EQ(f.ports.written(7), disconnect);
    f.scheduler.advance(1);
    EXPECT_EQ(f.ports.written(7), disconnect + command("SPP:setScan off"));
    f.scheduler.advance(40);
    EXPECT_EQ(f.ports.written(7), disconnect + command("SPP:setScan off") + command("SPP:setScan on"));
}

TEST(AdapterHunt, scanReportsAreFilteredListedAndTheLastAcceptedOneReported)
{
    // In btd, nullptr means the usual BTD.ini, "skip" the usual one plus a file of skipped
    // addresses, and other text is the BTD.ini itself.
    const struct {
        const char *label;
        QByteArray text;
        const char *btd;
        int listed;
        const char *reported; // name, or nullptr
    } cases[] = {
        {"serial after colon", report("11:22:33:44:55:66", "NAME:0042"), nullptr, 1, "NAME:0042"},
        {"exact", report("11:22:33:44:55:66", "NAME"), nullptr, 1, "NAME"},
        {"inside only", report("11:22:33:44:55:66", "XNAMEY"), nullptr, 0, nullptr},
        {"twice", report("11:22:33:44:55:66", "NAME") + report("11:22:33:44:55:66", "NAME"), nullptr, 1, "NAME"},
        {"last wins", report("11:22:33:44:55:66", "NAME:1") + report("11:22:33:44:55:77", "NAME:2"), nullptr, 2,
         "NAME:2"},
        {"skipped", report("11:22:33:44:55:66", "NAME"), "skip", 0, nullptr},
        {"empty list", report("11:22:33:44:55:66", "NAME"), "[BDT]\r\nSPP=1\r\nDevName=\r\n", 0, nullptr},
    };
    for (const auto &c : cases) {
        HuntFixture f({5}, c.btd && QByteArray(c.btd) != "skip" ? QByteArray(c.btd)
                                                                : QByteArray("[BDT]\r\nDevName=NAME\r\nSPP=1\r\n"));
        // The fixture has already started its server, so a new one is started once the skip file
        // is there. No virtual time has passed, and scanning() still ends at the first scan start.
        if (c.btd && QByteArray(c.btd) == "skip") {
            QFile e(f.path("BTaddrErr.ini"));
            ASSERT_TRUE(e.open(QIODevice::WriteOnly));
            e.write("[System]\r\nADDR_ERR0=11:22:33:44:55:66\r\n");
            e.close();
            f.server->exit();
            f.server.reset();
            TavroskEnvironment env{f.scheduler, *f.bt, [](int) { return PortTest::Opened; }};
            env.adapterPorts = &f.ports;
            f.server = std::make_unique<TavroskServer>(f.dir.path(), env);
            QString error;
            ASSERT_TRUE(f.server->start(&error));
        }
        f.scanning();
        // Holds the three start commands, so the comparison below proves that exactly one
        // "SPP:setScan off" follows the find.
        const QByteArray before = f.ports.written(5);
        f.hunt().receive(c.text);
        EXPECT_EQ(wf::readScanList(f.path("BTbdeDev.ini"), wf::ScanList::Bde).size(), c.listed) << c.label;
        EXPECT_EQ(f.hunt().found(), c.reported != nullptr) << c.label;
        if (!c.reported)
            continue;
        const auto dev = wf::readDevice(f.path("dev.ini"));
        EXPECT_EQ(dev.device, QString::fromLatin1(c.reported)) << c.label;
        EXPECT_EQ(dev.com, 5);
        EXPECT_EQ(fileText(f.path("dev.ini")), fileText(f.path("devBDE.ini")));
        EXPECT_EQ(f.ports.written(5), before + command("SPP:setScan off")) << c.label;
        // Nothing more is read or hunted.
        f.hunt().receive(report("11:22:33:44:55:99", "NAME"));
        // The second report carries another address but is dropped, because m_found is already
        // set.
        EXPECT_EQ(wf::readDevice(f.path("devBDE.ini")).device, QString::fromLatin1(c.reported));
        EXPECT_FALSE(f.hunt().isActive());
        EXPECT_FALSE(f.server->discoveryTimerActive());
        EXPECT_TRUE(QFile(f.path("devBDE.ini")).exists());
    }
}

TEST(AdapterHunt, receiveBufferBounds)
{
    HuntFixture f({5});
    // Before the scan starts, bytes are read and dropped.
    f.scheduler.advance(3000 + 50 + 50);
    f.hunt().receive(report("11:22:33:44:55:66", "NAME"));
    EXPECT_FALSE(f.hunt().found());
    EXPECT_TRUE(f.hunt().buffer().isEmpty());
    // The two waits of 40 ms that are left, after which the scan is on and bytes are kept.
    f.scheduler.advance(80);

    // Above 2,000 bytes only the last 200 stay; reaching 3,000 empties it first.
    f.hunt().receive(QByteArray(2100, 'x') + "tail");
    EXPECT_EQ(f.hunt().buffer().size(), 200);
    EXPECT_TRUE(f.hunt().buffer().endsWith("tail"));
    // 200 + 1,500 = 1,700 bytes stay under both limits, so nothing is cut.
    f.hunt().receive(QByteArray(1500, 'y'));
    EXPECT_EQ(f.hunt().buffer().size(), 1700);
    // 1,700 + 1,400 = 3,100 would reach the limit of 3,000, so the old bytes go and only the new
    // piece is kept.
    f.hunt().receive(QByteArray(1400, 'z'));
    EXPECT_EQ(f.hunt().buffer(), QByteArray(1400, 'z'));

    // A piece larger than the buffer is read in parts: a report at its end is found.
    f.hunt().receive(QByteArray(4000, 'n') + report("11:22:33:44:55:66", "NAME"));
    EXPECT_TRUE(f.hunt().found());
}
