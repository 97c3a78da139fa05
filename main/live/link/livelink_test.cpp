/*
 * Runs a LiveLink against a serial port, port tester and clock that are all under the test's
 * control. The fixture wires these into a LiveEnvironment; files written before start() decide
 * which device names and ports the link will accept. Advancing the virtual scheduler fires the
 * hunt, poll and watchdog timers, feed() plays the device's bytes into the link, and what comes
 * out is read from the port's record of opens and writes, from the observer's record and from the
 * link's own variables. Because time moves solely through advance(), the tests can place each
 * timer tick to the millisecond.
 */
#include "live/link/livelink.h"

#include <deviceframe.h>
#include <sppadapter.h>

#include <tl/inifile.h>
#include <tl/platform/fakeporttester.h>
#include <tl/platform/virtualscheduler.h>
#include <tl/workerfiles.h>

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tl::live {
namespace {

using platform::SerialPortEntry;
using platform::SerialPortKind;
using LinkTimerId = LiveLink::TimerId;

QByteArray bytes(const std::vector<uint8_t> &v)
{
    // The pointer and length constructor makes a deep copy, so a temporary vector, as the frame
    // encoders return, may be passed in.
    return QByteArray(reinterpret_cast<const char *>(v.data()), qsizetype(v.size()));
}

QByteArray frame(uint8_t token, uint8_t cmd, std::vector<uint8_t> params = {})
{
    // The encoder adds the framing and the check byte, so a frame built here is valid until a test
    // damages it on purpose.
    return bytes(frames::encodeFrame(token, cmd, params));
}

// The head bytes go in front of the text and no terminating zero is added, so the text's length
// follows from the frame's length alone.
QByteArray textParams(uint8_t token, uint8_t cmd, std::vector<uint8_t> head, const std::string &text)
{
    head.insert(head.end(), text.begin(), text.end());
    return frame(token, cmd, head);
}

QByteArray modelInfo(const std::string &product) { return textParams(0x0F, 0x03, {0x47, 0x10}, product); }
// The first two parameters are the values the tests read back; the other three stay fixed. With
// five parameters the frame is 11 bytes long.
QByteArray paramReport(uint8_t spo2, uint8_t pr) { return frame(0x0F, 0x01, {spo2, pr, 0x00, 35, 0x00}); }

// The serial port: opens by path and baud (some paths refuse), records
// what it was asked, and hands written bytes to an optional device.
class TestPort final : public platform::IByteStream
{
public:
    bool open() override
    {
        // The attempt is noted before the refusal is decided, so a port that refuses still shows
        // up in the hunt's order.
        opens.append({path, baud});
        if (refusing.contains(path))
            return false;
        m_open = true;
        return true;
    }
    void close() override { m_open = false; }
    bool isOpen() const override { return m_open; }
    bool write(const QByteArray &b) override
    {
        // A closed or failing port leaves `written` untouched. Tests rely on this: bytes found
        // there were accepted while the port was open.
        if (!m_open || failWrites)
            return false;
        written += b;
        // The device callback runs inside the link's own write call. A callback that fed its
        // answer at once would re-enter the link in the middle of sending, so answering devices
        // should reply through a timer.
        if (device)
            device(b);
        return true;
    }
    QString errorText() const override { return {}; }
    // The signal goes out whether or not the port is open; a test that feeds bytes has to see to
    // the link's state itself.
    void feed(const QByteArray &b) { emit received(b); }

    QString path;
    qint32 baud = 0;
    // Path and baud of each open() call in order, refused ones included.
    QList<QPair<QString, qint32>> opens;
    // Paths whose open() fails. The list outlives a link restart, so a path refused in one run is
    // refused in the next as well.
    QStringList refusing;
    QByteArray written;
    bool failWrites = false;
    std::function<void(const QByteArray &)> device;

private:
    bool m_open = false;
};

// Keeps the observer calls the tests ask about; the others fall through to the empty defaults.
// Between runs a test assigns a fresh recorder to the same object, which keeps the pointer held in
// the environment valid.
struct LinkRecorder : LiveObserver {
    QList<LiveLinkState> states;
    QList<frames::ParamReport> params;
    QList<bool> noSignals;
    int started = 0;
    DeviceIdentity identity;
    void linkStateChanged(LiveLinkState s) override { states << s; }
    void monitoringStarted() override { ++started; }
    void paramReport(const frames::ParamReport &r) override { params << r; }
    // The list holds the flag of each loss: false when the port was given up, true when the
    // adapter's port was reopened. Its size is the number of losses.
    void noSignal(bool reconnecting) override { noSignals << reconnecting; }
    void identityChanged(const DeviceIdentity &i) override { identity = i; }
};

class LiveLinkTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    // Path and number belong together: port 3 is "/dev/p3". The tests compare opens by that path.
    void addPort(int number, SerialPortKind kind = SerialPortKind::Plain)
    {
        m_ports.append({number, QStringLiteral("/dev/p%1").arg(number), kind, QString()});
    }
    // The file is read when the link opens, so this has to be called before start() to have an
    // effect on the hunt.
    void writeDevIni(const QString &device, int com, const QString &address)
    {
        workerfiles::writeDevice(m_dir.path() + "/dev.ini", {device, com, address});
    }
    void writeBtd(const QString &names) { workerfiles::writeBtdDevName(m_dir.path() + "/BTD.ini", names); }

    // Ports, files and tester scripts should be in place before this call, since open() starts the
    // hunt. A link still held from an earlier run is destroyed by the assignment, after the new
    // one is constructed and before open() runs on it.
    LiveLink &start()
    {
        LiveEnvironment env;
        env.scheduler = &m_scheduler;
        env.port = &m_port;
        // open() of the port takes no arguments, so path and baud have to be set through this hook
        // first.
        env.configurePort = [this](const QString &p, qint32 b) {
            m_port.path = p;
            m_port.baud = b;
        };
        // The list is copied out at each call, so a test can change m_ports while the hunt is
        // running.
        env.listPorts = [this] { return m_ports; };
        env.tester = &m_tester;
        env.appDir = m_dir.path();
        // A fixed time makes the set-clock frame predictable byte for byte.
        env.now = [] { return QDateTime(QDate(2026, 12, 17), QTime(11, 58, 7)); };
        env.observer = &m_rec;
        m_link = std::make_unique<LiveLink>(env);
        m_link->open();
        return *m_link;
    }
    // Opens on the first port and lets the preamble run (200 ms).
    LiveLink &openedLink()
    {
        addPort(3);
        LiveLink &link = start();
        // The sum is 2,050 ms: the hunt's first tick comes at 1,800 ms, and the rest covers the
        // opening and the spaced preamble texts. Stopping earlier would leave the link in its idle
        // state, where identification answers are not yet expected.
        m_scheduler.advance(1800 + 50 + 200);
        EXPECT_EQ(link.state(), LiveLinkState::Identifying);
        return link;
    }
    LiveLink &streamingLink()
    {
        // The accepted name has to be on disk before the link opens; without it or a dev.ini name
        // the model answer below would not start the monitoring.
        writeBtd(QStringLiteral("TZ-93E"));
        LiveLink &link = openedLink();
        m_port.feed(modelInfo("TZ-93E"));
        // The count is checked with no time advanced after feed(), so the start must be reported
        // while the bytes are being handled or directly after.
        EXPECT_EQ(m_rec.started, 1);
        m_rec.params.clear();
        return link;
    }

    QTemporaryDir m_dir;
    // Declared before the tester, which takes a reference to it when it is constructed.
    platform::VirtualScheduler m_scheduler;
    TestPort m_port;
    platform::FakePortTester m_tester{m_scheduler};
    QList<SerialPortEntry> m_ports;
    LinkRecorder m_rec;
    // Declared last so that it is destroyed first: the link holds pointers to the scheduler, port,
    // tester and recorder above, and these must outlive it.
    std::unique_ptr<LiveLink> m_link;
};

// All listed ports refuse to open, so each hunt tick produces one attempt and the record of opens
// is the hunt's walk. The table fixes both the order of ports and the speed chosen for each kind.
TEST_F(LiveLinkTest, HuntOrderAndBaudTable)
{
    struct Case {
        const char *what;
        QList<std::pair<int, SerialPortKind>> ports;
        int devIniCom; // 0: no dev.ini
        // Four attempts per case: with three ports the fourth one shows that the walk wraps round
        // to the highest number.
        QList<QPair<QString, qint32>> opens;
    } cases[] = {
        {"plain ports, highest first, round again",
         {{3, SerialPortKind::Plain}, {4, SerialPortKind::Plain}, {7, SerialPortKind::Plain}},
         0,
         {{"/dev/p7", 38400}, {"/dev/p4", 38400}, {"/dev/p3", 38400}, {"/dev/p7", 38400}}},
        {"dev.ini port alone, USB at 115200",
         {{3, SerialPortKind::Plain}, {4, SerialPortKind::Usb}, {7, SerialPortKind::Plain}},
         4,
         {{"/dev/p4", 115200}, {"/dev/p4", 115200}, {"/dev/p4", 115200}, {"/dev/p4", 115200}}},
        {"dev.ini port alone, plain at 38400",
         {{3, SerialPortKind::Plain}, {5, SerialPortKind::Plain}},
         3,
         {{"/dev/p3", 38400}, {"/dev/p3", 38400}, {"/dev/p3", 38400}, {"/dev/p3", 38400}}},
        {"dev.ini port gone: dev.ini removed, all ports walked",
         {{3, SerialPortKind::Plain}, {5, SerialPortKind::Plain}},
         9,
         {{"/dev/p5", 38400}, {"/dev/p3", 38400}, {"/dev/p5", 38400}, {"/dev/p3", 38400}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        m_ports.clear();
        m_port.opens.clear();
        // The cases share one directory, so a dev.ini left by the case before would narrow the
        // next hunt to its port.
        QFile::remove(m_dir.path() + "/dev.ini");
        for (const auto &[n, kind] : c.ports) {
            addPort(n, kind);
            m_port.refusing << QStringLiteral("/dev/p%1").arg(n);
        }
        if (c.devIniCom)
            writeDevIni(QStringLiteral("TZ-93E"), c.devIniCom, QString());
        start();
        // 7,300 ms holds the ticks at 1,800, 3,600, 5,400 and 7,200 ms, and the spare 100 ms is
        // too short for a fifth.
        m_scheduler.advance(4 * 1800 + 100);
        EXPECT_EQ(m_port.opens, c.opens);
        // Port 9 is not in the list, so the link drops the remembered choice; were the file kept,
        // the next start would look for that port again.
        if (c.devIniCom == 9) {
            EXPECT_FALSE(QFile::exists(m_dir.path() + "/dev.ini"));
        }
    }
}

TEST_F(LiveLinkTest, SilentPortIsLeftAfterTheOpenWaitAndTheHuntMovesOn)
{
    // Port 4 is tried first because the walk goes from the highest number down, which is why the
    // second open below has to be port 3.
    addPort(3);
    addPort(4);
    start();
    m_scheduler.advance(1800 + 50);
    ASSERT_EQ(m_port.opens.size(), 1);
    EXPECT_TRUE(m_port.isOpen());
    // After the preamble, three open-wait ticks of 2 s: closed, "--" and
    // the no-signal alarm.
    m_scheduler.advance(200 + 6000);
    EXPECT_FALSE(m_port.isOpen());
    // False means that the link did not reopen an adapter's port but gave this one up.
    EXPECT_EQ(m_rec.noSignals, QList<bool>{false});
    m_scheduler.advance(1800 + 50);
    ASSERT_EQ(m_port.opens.size(), 2);
    EXPECT_EQ(m_port.opens.at(1).first, "/dev/p3");
}

TEST_F(LiveLinkTest, BluetoothPortIsTestOpenedFirst)
{
    addPort(3);
    addPort(5, SerialPortKind::Bluetooth);
    // The scripted test succeeds after 500 ms: asked for at the first tick, it is still running at
    // 1,850 ms and finished before the second tick at 3,600 ms.
    m_tester.script("/dev/p5", {true, 500});
    start();
    m_scheduler.advance(1800 + 50);
    ASSERT_EQ(m_tester.requests.size(), 1);
    EXPECT_EQ(m_tester.requests.at(0).baud, 115200);
    EXPECT_TRUE(m_port.opens.isEmpty()); // only the test so far
    m_scheduler.advance(1800);           // the test said opened: the window opens it
    ASSERT_EQ(m_port.opens.size(), 1);
    EXPECT_EQ(m_port.opens.at(0), (QPair<QString, qint32>{"/dev/p5", 115200}));

    // A failed test: the hunt leaves the port.
    m_link.reset();
    // The tester's request list is not cleared along with this one, so the count of two below is
    // one request from each run.
    m_port.opens.clear();
    // With port 3 refusing as well, the hunt keeps walking instead of settling on it.
    m_port.refusing << "/dev/p3";
    m_tester.script("/dev/p5", {false, 500});
    start();
    m_scheduler.advance(1800 * 3 + 100);
    EXPECT_EQ(m_tester.requests.size(), 2);
    ASSERT_FALSE(m_port.opens.isEmpty());
    // Port 5 has the higher number, yet port 3 is opened first: the failed test kept the link from
    // opening port 5 itself.
    EXPECT_EQ(m_port.opens.at(0).first, "/dev/p3");
}

// The port list changes while a Bluetooth port's test is out, so another
// kind of port comes under the cursor: whatever the hunt opens next, it opens
// at that port's own baud, never at a speed left from the Bluetooth port.
TEST_F(LiveLinkTest, PortListChangingDuringATestKeepsEachPortAtItsKindsBaud)
{
    addPort(3);
    addPort(5, SerialPortKind::Bluetooth);
    m_tester.script("/dev/p5", {true, 500});
    start();
    m_scheduler.advance(1800 + 50);
    ASSERT_EQ(m_tester.requests.size(), 1);
    // The 500 ms test is still out at this point, 1,850 ms after the start. Port 4 slips in
    // between the two known ports and shifts their places in the list.
    m_ports.clear();
    addPort(3);
    addPort(4);
    addPort(5, SerialPortKind::Bluetooth);
    // Refusals keep the hunt moving over the new list, so more than a single open can be checked.
    m_port.refusing << "/dev/p3"
                    << "/dev/p4"
                    << "/dev/p5";
    m_scheduler.advance(4 * 1800);
    // Guards the loop below, which would pass without checking anything if no port had been
    // opened.
    ASSERT_FALSE(m_port.opens.isEmpty());
    for (const auto &[path, baud] : m_port.opens)
        EXPECT_EQ(baud, path == "/dev/p5" ? 115200 : 38400) << path.toStdString();
}

TEST_F(LiveLinkTest, StaleTesterResultIsIgnored)
{
    addPort(5, SerialPortKind::Bluetooth);
    // A delay of -1 leaves the test pending until finish() is called with its sequence number.
    m_tester.script("/dev/p5", {true, -1}); // every test blocks
    LiveLink &link = start();
    m_scheduler.advance(1800 + 50);
    ASSERT_EQ(m_tester.requests.size(), 1);
    // The watchdog gives the test up after twelve seconds and the hunt
    // starts a new one; the first one's late "opened" must not count.
    m_scheduler.advance(12000 + 1800);
    ASSERT_EQ(m_tester.requests.size(), 2);
    EXPECT_EQ(link.vars().thCnt, 1);
    // The late result says "opened". If the link matched results by port instead of by sequence
    // number, it would take this one for the running test's answer.
    m_tester.finish(m_tester.requests.at(0).sequence, true);
    // One millisecond lets the result be delivered before the variable is read.
    m_scheduler.advance(1);
    EXPECT_EQ(link.vars().thCnt, 1);
    m_tester.finish(m_tester.requests.at(1).sequence, false);
    m_scheduler.advance(1);
    // The count goes from 1, while the second test was out, to -2 once that test's own failure
    // arrives; the first result left it at 1.
    EXPECT_EQ(link.vars().thCnt, -2);
    EXPECT_TRUE(m_port.opens.isEmpty());
}

TEST_F(LiveLinkTest, PreambleAndIdentifyBurstAreSpacedSteps)
{
    addPort(3);
    start();
    m_scheduler.advance(1800 + 50);
    // The port is open but still quiet: the first preamble text waits for its own 50 ms step.
    EXPECT_TRUE(m_port.written.isEmpty());
    m_scheduler.advance(50);
    EXPECT_EQ(m_port.written, bytes(frames::SppCommand(frames::kSppDisconnect)));
    m_scheduler.advance(100);
    EXPECT_EQ(m_port.written, bytes(frames::SppCommand(frames::kSppDisconnect))
                                  + bytes(frames::SppCommand(frames::kSppScanOff))
                                  + bytes(frames::SppCommand(frames::kSppScanOn)));
    // Cleared so that the comparisons below cover the identify burst alone and would show any
    // extra write.
    m_port.written.clear();
    // 50 ms finish the preamble and 300 ms are the identify timer's first interval, at which just
    // one frame goes out.
    m_scheduler.advance(50 + 300); // Timer_id starts: GetModelInfo, then the rest 50 ms apart
    EXPECT_EQ(m_port.written, bytes(frames::getModelInfoFrame()));
    // Four steps of 50 ms bring the remaining four frames; the comparison takes in the whole
    // buffer, so their order counts too.
    m_scheduler.advance(200);
    EXPECT_EQ(m_port.written, bytes(frames::getModelInfoFrame()) + bytes(frames::getDeviceInfoFrame())
                                  + bytes(frames::getDeviceNameFrame()) + bytes(frames::getFamilyInfoFrame())
                                  + bytes(frames::setFamilyStreamFrame(true)));
}

// Each case restarts the link with its own name files and feeds its reads one by one, so the split
// between reads is part of the case. A start needs an intact answer as well as a name that the
// files or the link itself accept.
TEST_F(LiveLinkTest, IdentificationFrameFixtures)
{
    QByteArray good = modelInfo("TZ-93E");
    QByteArray badCrc = good;
    // One flipped bit in the last byte spoils the check while the product name stays readable, so
    // a link that skipped the check would start here.
    badCrc[badCrc.size() - 1] = char(badCrc.back() ^ 0x01);
    struct Case {
        const char *what;
        QString btdNames; // "-": no BTD.ini
        QString devIniName;
        QList<QByteArray> reads;
        bool starts;
    } cases[] = {
        {"model answer matches the dev.ini name up to its colon", "-", "TZ-93E:00A1", {good}, true},
        {"no name and no list: no start", "-", "", {good}, false},
        {"accepted names give the name", "RM-44,TZ-93E", "", {good}, true},
        {"bad CRC", "TZ-93E", "", {badCrc}, false},
        {"truncated, completed later", "TZ-93E", "", {good.left(5), good.mid(5)}, true},
        {"adapter text and two frames in one read",
         "TZ-93E",
         "",
         {QByteArray("OK\r\n\0", 5) + frame(0x0F, 0x00, {1, 2, 3}) + good},
         true},
        {"device name SpO2_WQT whatever the list", "TZ-93E", "", {textParams(0xFF, 0x01, {}, "SpO2_WQT12")}, true},
        // A buffer of one 7-byte frame is not searched; the next bytes show it.
        {"family answer with an empty name", "-", "", {frame(0x51, 0x02, {0x00}), frame(0x51, 0x02, {0x00})}, true},
        {"family answer for another name",
         "-",
         "TZ-93E",
         {frame(0x51, 0x02, {0x00}), frame(0x51, 0x02, {0x00})},
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The old link goes first; its files, ports and recorder are replaced only when nothing
        // uses them any more.
        m_link.reset();
        m_rec = LinkRecorder();
        m_ports.clear();
        QFile::remove(m_dir.path() + "/BTD.ini");
        QFile::remove(m_dir.path() + "/dev.ini");
        if (c.btdNames != "-")
            writeBtd(c.btdNames);
        if (!c.devIniName.isEmpty())
            writeDevIni(c.devIniName, 3, QString());
        LiveLink &link = openedLink();
        for (const QByteArray &r : c.reads) {
            m_port.feed(r);
            // Ten milliseconds between reads stay far below the 300 ms identify interval, so no
            // new burst falls between the halves of a split frame.
            m_scheduler.advance(10);
        }
        // The exact count also catches a start that is reported twice.
        EXPECT_EQ(m_rec.started, c.starts ? 1 : 0);
        EXPECT_EQ(link.state() == LiveLinkState::Streaming, c.starts);
        if (c.starts) {
            // Once a device is found, its port number is kept and both searching timers must be
            // off, or the hunt could leave the port it has just won.
            EXPECT_EQ(link.vars().portOpen, 3);
            EXPECT_FALSE(link.isTimerActive(LinkTimerId::Hunt));
            EXPECT_FALSE(link.isTimerActive(LinkTimerId::Identify));
        }
    }
}

TEST_F(LiveLinkTest, StreamingFrameFixtures)
{
    LiveLink &link = streamingLink();
    EXPECT_TRUE(link.isTimerActive(LinkTimerId::DeviceInfo));
    QByteArray bad = paramReport(96, 70);
    // XOR with a nonzero value is certain to change the check byte.
    bad[bad.size() - 1] = char(bad.back() ^ 0x5A);
    const QByteArray a = paramReport(97, 61);
    const QByteArray b = paramReport(95, 62);
    m_port.feed(a + QByteArray("\x01\x02", 2) + b); // two frames in one read, noise between
    m_port.feed(bad);
    // The cut frame follows directly on the damaged one: rejecting the bad frame must not swallow
    // the beginning of the next.
    m_port.feed(a.left(4));
    EXPECT_EQ(m_rec.params.size(), 2);
    // The four bytes kept from the previous read and these seven make up the full 11, which gives
    // the third report.
    m_port.feed(a.mid(4)); // the truncated one completed
    ASSERT_EQ(m_rec.params.size(), 3);
    EXPECT_EQ(m_rec.params.at(0).spo2, 97);
    EXPECT_EQ(m_rec.params.at(1).spo2, 95);
    EXPECT_EQ(m_rec.params.at(1).pulseRate, 62);

    // Answers stop their timers.
    EXPECT_TRUE(link.isTimerActive(LinkTimerId::ParamStream));
    // Three value reports have not ended the parameter poll, only this answer frame does. The
    // serial number comes in the same read and has to end its own timer too.
    m_port.feed(frame(0x0F, 0x04, {0x01}) + textParams(0xF0, 0x02, {}, "SN0042"));
    EXPECT_FALSE(link.isTimerActive(LinkTimerId::ParamStream));
    EXPECT_FALSE(link.isTimerActive(LinkTimerId::Serial));
    // Gives a queued observer call time to arrive; the timers above are checked without that wait.
    m_scheduler.advance(1);
    EXPECT_EQ(m_rec.identity.serialNumber, "SN0042");
}

TEST_F(LiveLinkTest, PollTimersStopAfterTheirLastTick)
{
    // Expected end of each poll: 11 x 500 = 5,500 ms for the waves, 7 x 200 = 1,400 for the serial
    // number, 6,000 for the clock, 7,000 for the user id and 3,000 for the alarm. The eight
    // seconds below outlast the longest of them.
    LiveLink &link = streamingLink();
    const struct {
        LinkTimerId id;
        int interval;
        int last;
    } rows[] = {{LinkTimerId::WaveStream, 500, 11},
                {LinkTimerId::Serial, 200, 7},
                {LinkTimerId::SetClock, 1000, 6},
                {LinkTimerId::UserId, 1000, 7},
                {LinkTimerId::Alarm, 500, 6}};
    // Keep the watchdog quiet with a wave every second.
    for (int s = 0; s < 8; ++s) {
        m_scheduler.advance(1000);
        // Wave reports do not end the wave poll: it still reaches its eleventh tick although the
        // first report comes after two.
        m_port.feed(frame(0x0F, 0x02, {10, 20, 30}));
    }
    for (const auto &r : rows) {
        EXPECT_FALSE(link.isTimerActive(r.id)) << int(r.id);
        EXPECT_EQ(link.ticks(r.id), r.last) << int(r.id);
    }
    // The keep-alive has no last tick within this time; the polls run out while it carries on.
    EXPECT_TRUE(link.isTimerActive(LinkTimerId::KeepAlive));
    EXPECT_TRUE(m_port.written.contains(bytes(frames::keepAliveFrame(5))));
    // The fields are those of the fixed time handed to the link by start().
    EXPECT_TRUE(m_port.written.contains(bytes(frames::setDeviceClockFrame({2026, 12, 17, 11, 58, 7}))));
}

// The alarm-item writes (the reads of the poll and the panel, the settings
// the panel writes) keep 30 ms between any two of them, however the
// requests overlap.
TEST_F(LiveLinkTest, AlarmItemWritesKeepThirtyMillisecondsApart)
{
    LiveLink &link = streamingLink();
    m_scheduler.advance(5000); // the poll timers' own alarm reads are over
    QList<qint64> itemWrites;
    // Since the callback runs inside the write, the virtual time noted here is the moment the
    // frame was sent. The length test comes first because the filter reads bytes 2 and 4.
    m_port.device = [&](const QByteArray &b) {
        if (b.size() >= 5 && uint8_t(b[2]) == 0x0F && (uint8_t(b[4]) == 0x91 || uint8_t(b[4]) == 0x92))
            itemWrites << m_scheduler.nowMs();
    };
    link.requestAlarmBlock();
    // The three requests start at 0, 14 and 30 ms, so the later ones come while items of the
    // earlier ones are still waiting. About 7 s pass in all without any report, which is short of
    // the watchdog's 12 s.
    m_scheduler.advance(14);
    link.applyAlarmSettings({true, 90, 50, 120, false, false});
    m_scheduler.advance(16);
    link.requestAlarmBlock();
    m_scheduler.advance(2000);
    // Without a lower bound, a link that dropped the overlapping requests would pass the spacing
    // check.
    ASSERT_GE(itemWrites.size(), 15);
    for (int i = 1; i < itemWrites.size(); ++i)
        EXPECT_GE(itemWrites[i] - itemWrites[i - 1], 30) << "write " << i;
}

TEST_F(LiveLinkTest, WatchdogRecoveries)
{
    // A device on a plain port: the port is closed and the hunt starts again.
    LiveLink &plain = streamingLink();
    // No frame is fed after the model answer, so the silence reaches the watchdog's limit.
    m_scheduler.advance(12000);
    EXPECT_EQ(m_rec.noSignals, QList<bool>{false});
    EXPECT_FALSE(m_port.isOpen());
    EXPECT_FALSE(plain.vars().comOpen);
    EXPECT_TRUE(plain.isTimerActive(LinkTimerId::Hunt));

    // Behind the adapter: the same port is reopened and the connect
    // request repeats every four seconds.
    m_link.reset();
    m_rec = LinkRecorder();
    m_ports.clear();
    // The adapter address in dev.ini is what sets this run apart from the first; the accepted name
    // in BTD.ini is still there.
    writeDevIni(QStringLiteral("TZ-93E"), 3, QStringLiteral("C0:11:22:33:44:55"));
    LiveLink &adapter = streamingLink();
    EXPECT_EQ(adapter.vars().addrOpen, "C0:11:22:33:44:55");
    // The port's history also holds the first run's opens, hence a difference instead of a fixed
    // number.
    const int opensBefore = int(m_port.opens.size());
    m_scheduler.advance(12000);
    EXPECT_EQ(m_rec.noSignals, QList<bool>{true});
    EXPECT_TRUE(m_port.isOpen());
    EXPECT_EQ(m_port.opens.size(), opensBefore + 1);
    EXPECT_TRUE(adapter.vars().comOpen);
    // Cleared so that the connect request found below must belong to the repeat and not to the
    // recovery itself.
    m_port.written.clear();
    m_scheduler.advance(4000);
    EXPECT_TRUE(m_port.written.contains(bytes(frames::SppCommand("SPP:connect C0:11:22:33:44:55 public "))));
    EXPECT_EQ(adapter.ticks(LinkTimerId::Connect), 2);
}

TEST_F(LiveLinkTest, KeepAliveWriteFailureDropsTheLinkAtTheNextWatchdogTick)
{
    LiveLink &link = streamingLink();
    m_scheduler.advance(1950);
    // Failing begins 50 ms before the keep-alive is due at 2,000 ms.
    m_port.failWrites = true;
    m_scheduler.advance(50); // the keep-alive fails
    EXPECT_FALSE(link.vars().comOpen);
    // 1,950 + 50 + 1,000 makes 3,000 ms, one watchdog interval: a failed write is reported at that
    // tick instead of after 12 s of silence.
    m_scheduler.advance(1000);
    EXPECT_EQ(m_rec.noSignals.size(), 1);
}

TEST_F(LiveLinkTest, ScanReportMakesTheAdapterConnect)
{
    LiveLink &link = openedLink();
    m_port.written.clear();
    // The report ends in CR, LF and a zero byte. The explicit length of 3 keeps that zero, which a
    // plain literal would lose.
    const std::string report = "SPP: dev addr 00:11:22:33:44:55 public name =SpO2_WQT" + std::string("\r\n\0", 3);
    m_port.feed(QByteArray(report.data(), qsizetype(report.size())));
    EXPECT_EQ(link.vars().addr, "00:11:22:33:44:55");
    EXPECT_EQ(link.vars().btName, "SpO2_WQT");
    EXPECT_TRUE(link.vars().scanReplySeen);
    // Scanning is switched off before the connect request, and both go out while the report is
    // being handled, as no time has passed since feed().
    EXPECT_TRUE(m_port.written.startsWith(bytes(frames::SppCommand(frames::kSppScanOff))
                                          + bytes(frames::SppCommand("SPP:connect 00:11:22:33:44:55 public "))));
    EXPECT_TRUE(link.isTimerActive(LinkTimerId::Connect));
}

TEST_F(LiveLinkTest, CloseSendsDisconnectsAndRemovesTheChoice)
{
    streamingLink();
    // Both files are created after the link is streaming, so their absence at the end is the work
    // of close().
    IniFile(m_dir.path() + "/BTAddrSel.ini").writeString("System", "ADDRESS", "x");
    writeDevIni(QStringLiteral("TZ-93E"), 3, QString());
    m_port.written.clear();
    m_link->close();
    // The texts are spaced steps that need time. The port refuses writes once closed, so the full
    // match also proves that closing waits for the last text.
    m_scheduler.advance(200);
    EXPECT_EQ(m_port.written, bytes(frames::SppCommand(frames::kSppDisconnect))
                                  + bytes(frames::SppCommand(frames::kSppDisconnect))
                                  + bytes(frames::SppCommand(frames::kSppScanOff)));
    EXPECT_FALSE(m_port.isOpen());
    EXPECT_FALSE(QFile::exists(m_dir.path() + "/dev.ini"));
    EXPECT_FALSE(QFile::exists(m_dir.path() + "/BTAddrSel.ini"));
    // The count covers the whole scheduler, so a single timer left running by the link would show.
    EXPECT_EQ(m_scheduler.activeTimers(), 0);
}

// A device that answers with random delays, splits and noise: over many
// seeds the link always identifies it and its values arrive.
TEST_F(LiveLinkTest, RandomTimingOverManySeeds)
{
    for (quint32 seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE(seed);
        // The seed fixes every draw, so a failure can be repeated from the number in the trace.
        QRandomGenerator rng(seed);
        m_link.reset();
        m_rec = LinkRecorder();
        m_ports.clear();
        m_port.written.clear();
        writeBtd(QStringLiteral("TZ-93E"));
        addPort(3);
        // Owns the pending answers of this seed; a timer dropped from here before it is due would
        // lose its piece.
        std::vector<std::unique_ptr<platform::ITimer>> replies;
        auto reply = [&](const QByteArray &answer) {
            // Each answer its own delay, split in up to three reads, noise sometimes.
            QByteArray data = answer;
            // One answer in four gets one to three noise bytes in front, the upper bound of the
            // draw being exclusive.
            if (rng.bounded(4) == 0)
                data.prepend(QByteArray(int(rng.bounded(1, 4)), char(0x55)));
            qsizetype from = 0;
            int delay = int(rng.bounded(5, 400));
            while (from < data.size()) {
                // Pieces are 1 to 11 bytes, clamped to what is left: an 11-byte answer with draws
                // of 4 and 9 goes out as 4 and 7 bytes. At least one byte goes each time, so the
                // loop ends.
                const qsizetype n = qMin<qsizetype>(data.size() - from, rng.bounded(1, 12));
                const QByteArray piece = data.mid(from, n);
                from += n;
                replies.push_back(m_scheduler.createTimer([this, piece] { m_port.feed(piece); }));
                replies.back()->setSingleShot(true);
                replies.back()->start(delay);
                // Later pieces follow after 0 to 29 ms, so a frame can be spread over several
                // reads or arrive almost at once.
                delay += int(rng.bounded(0, 30));
            }
        };
        // Requests are compared with whole writes, which works because the link sends one frame
        // per write. Requests not listed here get no answer, so their polls run to their last
        // tick.
        m_port.device = [&](const QByteArray &request) {
            if (request == bytes(frames::getModelInfoFrame()))
                reply(modelInfo("TZ-93E"));
            else if (request == bytes(frames::setParamStreamFrame(true)))
                reply(frame(0x0F, 0x04, {0x01}) + paramReport(uint8_t(90 + rng.bounded(10)), 70));
            else if (request == bytes(frames::keepAliveFrame(5)))
                reply(paramReport(98, 71));
        };
        start();
        // Twenty seconds exceed the watchdog's 12 s, so the link survives only if the keep-alive
        // answers count as signs of life.
        m_scheduler.advance(20000);
        // Delays of up to 399 ms exceed the 300 ms identify interval, so a second model answer may
        // arrive after the start and must not start the monitoring again.
        EXPECT_EQ(m_rec.started, 1);
        EXPECT_GE(m_rec.params.size(), 3);
        EXPECT_TRUE(m_rec.noSignals.isEmpty());
        // The callback refers to this seed's generator and timers by reference, so it is removed,
        // and the link destroyed, before they go out of scope.
        m_port.device = nullptr;
        m_link.reset();
    }
}

} // namespace
} // namespace tl::live
