// The serial command tool against a pseudo-terminal playing the adapter,
// and against the adapter simulator behind one.
#include "serialtool.h"

#include "bedsideoximeter.h"
#include "simtransport.h"
#include "sppadaptersim.h"

#include "tl/platform/pseudoterminal.h"
#include "tl/platform/fakeserialports.h"
#include "tl/platform/scheduler.h"
#include "tl/platform/serialports.h"
#include "tl/platform/serialstream.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tl::serialtool {
namespace {

// Checks the two helpers that need no open port. In the table a good name gives its number and an
// empty error, while a bad one gives 0 and the text shown to the user; COM255 is the last number
// taken and COM256 the first refused.
TEST(SerialTool, PortNumbersAndCommandBlocks)
{
    const struct {
        const char *name;
        int number;
        const char *error;
    } ports[] = {
        {"COM12", 12, ""},
        {"COM1", 1, ""},
        {"COM255", 255, ""},
        {"COM256", 0, "串口号输入错误"},
        {"COM0", 0, "串口号输入错误"},
        {"COMx", 0, "'x' is not a valid integer value"},
    };
    for (const auto &p : ports) {
        const PortNumber n = toolPortNumber(QString::fromLatin1(p.name));
        EXPECT_EQ(n.number, p.number) << p.name;
        EXPECT_EQ(n.error, QString::fromUtf8(p.error)) << p.name;
    }

    const QByteArray block = commandBlock(QStringLiteral("setScan on"));
    // The block has a fixed size whatever the text: 5 bytes of "SPP: ", 10 of text and 2 of CR LF
    // make 17, and 239 zeros fill it up to 256.
    ASSERT_EQ(block.size(), 256);
    EXPECT_EQ(block.left(17), QByteArray("SPP: setScan on\r\n"));
    EXPECT_EQ(block.mid(17), QByteArray(239, '\0'));
    // The limit follows from the block size: 5 + 248 + 2 = 255, which leaves one byte for the
    // closing NUL.
    const QByteArray longest = commandBlock(QString(248, QLatin1Char('a')));
    ASSERT_EQ(longest.size(), 256);
    // The explicit length 3 takes in the NUL that ends the literal; without it the comparison
    // would be against CR LF alone.
    EXPECT_EQ(longest.right(3), QByteArray("\r\n", 3)) << "CR, LF and the closing NUL still fit";
    // One character more would need 5 + 249 + 2 + 1 = 257 bytes. The text is refused with an empty
    // result, not cut short, and so is text outside ASCII.
    EXPECT_TRUE(commandBlock(QString(249, QLatin1Char('a'))).isEmpty());
    EXPECT_TRUE(commandBlock(QStringLiteral("温度")).isEmpty());
}

// Joins a real SerialTool to a pseudo-terminal: the tool opens the slave side and the test plays
// the adapter on the master side through pty. The hooks only record, so a test compares whole
// lists of messages and log lines. A new fixture object, and with it a new folder and terminal, is
// made for each test.
class ToolOnPty : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so the tests can use tool
        // without checking it for null.
        ASSERT_TRUE(pty->isValid());
        // The tool is given a link, not the slave's own path, so that a test can put another
        // terminal, or nothing, behind the same port name.
        link = dir.path() + QStringLiteral("/ttyAdapter");
        ASSERT_TRUE(QFile::link(pty->slavePath(), link));
        source.add(link);
        // The catalogue's file lies in the temporary folder, so no port numbers carry over from
        // another test or from an installed program.
        catalogue =
            std::make_unique<platform::SerialPortCatalogue>(dir.path() + QStringLiteral("/comports.txt"), source);
        // The last argument is the tool's clock. Fixed at 4 March, 05:06:07, it gives each log
        // line the same 19-character stamp, "03-04 05:06:07 :   ", which the tests compare or cut
        // off.
        tool = std::make_unique<SerialTool>(
            *catalogue,
            [](const QString &path, qint32 baud) {
                platform::SerialSettings settings;
                settings.baud = baud;
                return std::make_unique<platform::SerialStream>(path, settings);
            },
            SerialTool::Hooks{[this](const QString &m) { messages << m; }, [this](const QString &l) { sent << l; },
                              [this](const QString &l) { received << l; }, [this] { ++stateChanges; }},
            [] { return QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)); });
        port = tool->portNames().value(0);
    }
    // Runs the event loop until the condition holds, since data and hang-ups reach the tool
    // through events. It gives up after 5 seconds without reporting anything, so the caller must
    // check the outcome itself.
    void waitFor(const std::function<bool()> &done)
    {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // Puts a fresh terminal behind the port name the tool already knows. The old link has to go
    // first, because QFile::link does not replace an existing name.
    void repointToNewPty()
    {
        pty = std::make_unique<platform::PseudoTerminal>();
        QFile::remove(link);
        QFile::link(pty->slavePath(), link);
    }

    QTemporaryDir dir;
    std::unique_ptr<platform::PseudoTerminal> pty = std::make_unique<platform::PseudoTerminal>();
    QString link;
    platform::FakeSerialPortSource source;
    // Built in SetUp once the link is in source. Being declared between source and tool, it is
    // destroyed after the tool that was given a reference to it.
    std::unique_ptr<platform::SerialPortCatalogue> catalogue;
    std::unique_ptr<SerialTool> tool;
    QString port;
    QStringList messages, sent, received;
    int stateChanges = 0;
};

// Follows one command from button to wire. The send before opening must only produce the message;
// the exact comparison of sent further down also proves that this refused send was not logged.
TEST_F(ToolOnPty, SendsTheWholeBlockAndLogsIt)
{
    tool->sendClicked(QStringLiteral("setScan on"));
    EXPECT_EQ(messages, QStringList{QStringLiteral("串口未打开")});

    tool->connectClicked(port, 115200);
    ASSERT_TRUE(tool->connected());
    EXPECT_EQ(tool->lamp(), SerialTool::Lamp::Lime);
    EXPECT_EQ(tool->connectCaption(), QStringLiteral("关闭串口"));

    tool->sendClicked(QStringLiteral("setScan on"));
    const QByteArray wire = pty->read(256);
    EXPECT_EQ(wire, QByteArray("SPP: setScan on\r\n") + QByteArray(239, '\0'));
    // The log line holds the stamp, the prefix and the typed text, without the CR LF and the zeros
    // that went over the wire.
    EXPECT_EQ(sent, QStringList{QStringLiteral("03-04 05:06:07 :   SPP: setScan on")});

    // The same button closes an open port, so the second press ends the connection and turns lamp
    // and caption back.
    tool->connectClicked(port, 115200);
    EXPECT_FALSE(tool->connected());
    EXPECT_EQ(tool->lamp(), SerialTool::Lamp::Red);
    EXPECT_EQ(tool->connectCaption(), QStringLiteral("打开串口"));
}

// Shows how received data is cut up: a long run comes as several log lines, and a NUL ends what a
// piece shows.
TEST_F(ToolOnPty, ReadsArriveInPiecesUpToTheirFirstNul)
{
    tool->connectClicked(port, 9600);
    ASSERT_TRUE(tool->connected());
    QByteArray text;
    for (int i = 0; i < 600; ++i)
        text += char('A' + i % 26);
    pty->write(text);
    auto joined = [this] {
        // Each log line has its own stamp, so the 19 characters are cut from every piece before
        // the text is put together again.
        QString all;
        for (const QString &line : received)
            all += line.mid(19);
        return all;
    };
    waitFor([&] { return joined().size() >= 600; });
    EXPECT_EQ(joined(), QString::fromLatin1(text));
    // A piece holds at most 256 characters, so 600 need at least three, for example 256 + 256 +
    // 88. More are allowed, because a read may return less than is on its way.
    EXPECT_GE(received.size(), 3);
    for (const QString &line : received) {
        EXPECT_TRUE(line.startsWith(QStringLiteral("03-04 05:06:07 :   ")));
        EXPECT_LE(line.size() - 19, 256);
    }

    received.clear();
    // Length 7 counts "OK", the NUL and "tail"; without it the array would stop at the NUL and the
    // test would prove nothing. The tail is not shown.
    pty->write(QByteArray("OK\0tail", 7));
    waitFor([&] { return !received.isEmpty(); });
    EXPECT_EQ(received, QStringList{QStringLiteral("03-04 05:06:07 :   OK")});
}

// Closing the master is what a pulled adapter looks like to the tool. It must close the port by
// itself, with one message and a red lamp, and stay usable for the next press.
TEST_F(ToolOnPty, AHangUpClosesThePortAndTheNextPressReopens)
{
    tool->connectClicked(port, 115200);
    ASSERT_TRUE(tool->connected());
    pty->closeMaster();
    waitFor([&] { return !tool->connected(); });
    EXPECT_EQ(tool->lamp(), SerialTool::Lamp::Red);
    EXPECT_EQ(messages, QStringList{QStringLiteral("无法获取数据")});

    repointToNewPty();
    tool->connectClicked(port, 115200);
    EXPECT_TRUE(tool->connected());
    EXPECT_EQ(tool->lamp(), SerialTool::Lamp::Lime);

    // This press closes the port opened above. With the link then removed, the next press tries to
    // open a path that is gone, which gives the yellow lamp instead of the red one of a closed
    // port.
    tool->connectClicked(port, 115200);
    QFile::remove(link);
    tool->connectClicked(port, 115200);
    EXPECT_EQ(tool->lamp(), SerialTool::Lamp::Yellow) << "a failed open";
    EXPECT_FALSE(tool->connected());
}

// An empty choice and a number out of range each give their own message. The state hook staying at
// 0 calls shows that the press ended before the lamp or caption could change.
TEST_F(ToolOnPty, ThePortNumberIsCheckedBeforeAnythingOpens)
{
    tool->connectClicked(QString(), 115200);
    tool->connectClicked(QStringLiteral("COM256"), 115200);
    EXPECT_EQ(messages, (QStringList{QStringLiteral("请选择串口号"), QStringLiteral("串口号输入错误")}));
    EXPECT_EQ(stateChanges, 0);
}

// The tool's block is what a person types: "SPP: ", the text, CR LF NUL
// and zeros, no check byte. An adapter that insists on the check byte
// drops it; one that takes typed commands answers, scans and connects.
TEST(ToolWithAdapter, TypedCommandsScanConnectAndDisconnect)
{
    // The tool, a pseudo-terminal, the simulated adapter and the simulated oximeter run in one
    // thread here, so each step sends a command and then pumps events until its effect is seen.
    platform::QtScheduler sched;
    sim::BedsideOximeter oximeter(sched, sim::bedsideModel(QStringLiteral("TZ-93E")));
    sim::SppAdapterSim adapter(sched);
    adapter.addDevice(QStringLiteral("00:11:22:33:44:55"), QStringLiteral("TZ-93E:00A1"), &oximeter);
    int fromHost = 0;
    // Counts what the tool sends as well as passing it on. The count lets the test wait for a
    // whole block even when it arrives in pieces.
    sim::PtySide line([&](const QByteArray &b) {
        fromHost += int(b.size());
        adapter.receive(b);
    });
    ASSERT_TRUE(line.isValid());
    // Set only now because the two refer to each other: line needs the adapter for its callback,
    // and the adapter needs line to answer.
    adapter.transmit = [&](const QByteArray &b) { line.write(b); };

    QTemporaryDir dir;
    const QString link = dir.path() + QStringLiteral("/ttyAdapter");
    ASSERT_TRUE(QFile::link(line.slavePath(), link));
    platform::FakeSerialPortSource source;
    source.add(link);
    platform::SerialPortCatalogue catalogue(dir.path() + QStringLiteral("/comports.txt"), source);
    QStringList messages, sent;
    QString shown; // every received piece as the tool logs it, stamps removed
    SerialTool tool(
        catalogue,
        [](const QString &path, qint32 baud) {
            platform::SerialSettings settings;
            settings.baud = baud;
            return std::make_unique<platform::SerialStream>(path, settings);
        },
        SerialTool::Hooks{[&](const QString &m) { messages << m; }, [&](const QString &l) { sent << l; },
                          [&](const QString &l) { shown += l.mid(19); }, [] {}},
        [] { return QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)); });
    tool.connectClicked(tool.portNames().value(0), 115200);
    ASSERT_TRUE(tool.connected());

    tool.sendClicked(QStringLiteral("setScan on"));
    // Waiting for all 256 bytes matters, because a dropped command gives no answer to wait for and
    // the checks below would otherwise run too early.
    ASSERT_TRUE(sim::pumpEventsUntil([&] { return fromHost >= 256; }));
    EXPECT_EQ(adapter.badCrcCount, 1) << "no check byte: the program's own adapter drops it";
    EXPECT_FALSE(adapter.scanning());
    EXPECT_TRUE(adapter.commands.isEmpty());

    adapter.setPlainCommands(true);
    tool.sendClicked(QStringLiteral("setScan on"));
    // The device's name comes after the answer to the command, so once it is seen the "setScan ok"
    // line must already stand at the start of shown.
    ASSERT_TRUE(sim::pumpEventsUntil([&] { return shown.contains(QLatin1String("public name =TZ-93E:00A1")); }));
    EXPECT_TRUE(shown.startsWith(QLatin1String("SPP:setScan ok\r\n")));
    EXPECT_TRUE(shown.contains(QLatin1String("SPP: dev addr 00:11:22:33:44:55 public name =TZ-93E:00A1\r\n")));
    EXPECT_FALSE(shown.contains(QChar(0))) << "each piece ends at its first NUL";

    // One command at a time: the tool shows each read up to its first NUL,
    // so two answers in one read would show as one.
    shown.clear();
    tool.sendClicked(QStringLiteral("setScan off"));
    ASSERT_TRUE(sim::pumpEventsUntil([&] { return !adapter.scanning(); }));
    // The space after "public" is part of the command and is found again in the adapter's list
    // below.
    tool.sendClicked(QStringLiteral("connect 00:11:22:33:44:55 public "));
    ASSERT_TRUE(sim::pumpEventsUntil([&] { return shown.contains(QLatin1String("SPP:connected")); }))
        << adapter.commands.join(QLatin1Char('|')).toStdString() << " / " << shown.toStdString();
    EXPECT_EQ(adapter.connectedAddress(), QStringLiteral("00:11:22:33:44:55"));
    EXPECT_FALSE(adapter.scanning());
    EXPECT_TRUE(oximeter.requests.isEmpty()) << "the zero fill is not relayed to the device";

    tool.sendClicked(QStringLiteral("disconnect"));
    ASSERT_TRUE(sim::pumpEventsUntil([&] { return shown.contains(QLatin1String("SPP:disconnected")); }));
    EXPECT_TRUE(adapter.connectedAddress().isEmpty());
    // Four commands, not five: the first "setScan on" was dropped for its missing check byte,
    // though the tool logged it as sent. The adapter's list has no space after "SPP:", unlike the
    // tool's log.
    EXPECT_EQ(adapter.commands,
              (QStringList{QStringLiteral("SPP:setScan on"), QStringLiteral("SPP:setScan off"),
                           QStringLiteral("SPP:connect 00:11:22:33:44:55 public "), QStringLiteral("SPP:disconnect")}));
    EXPECT_EQ(sent.last(), QStringLiteral("03-04 05:06:07 :   SPP: disconnect"));
    EXPECT_EQ(sent.size(), 5);
    EXPECT_TRUE(messages.isEmpty());
    // Five sends of one block each, 1280 bytes, whatever the length of the text typed.
    EXPECT_EQ(fromHost, 5 * 256);
}

} // namespace
} // namespace tl::serialtool
