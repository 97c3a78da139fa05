/*
 * Checks the bridge and its publisher with real sockets and ptys, all on one thread. The test
 * plays both the device and the program that holds the slave, so its descriptors are non-blocking
 * and the Qt event loop has to be pumped between steps for the bridge to move anything. The later
 * tests add a scripted Bluetooth backend, whose opening of ports is driven by a virtual scheduler
 * while the bytes still need the Qt loop.
 */
#include "tl/platform/fakebluetooth.h"
#include "tl/platform/sppbridge.h"
#include "tl/platform/virtualscheduler.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace tl::platform;

namespace {

const QString kAddr = QStringLiteral("(00:11:22:33:44:01)");

// Runs the event loop until `done` holds; the limit only ends a failing test.
template <typename F> bool pumpUntil(F done, int limitMs = 5000)
{
    const QDeadlineTimer deadline(limitMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        // Handles events for up to about 5 ms a turn, then sleeps briefly so that waiting does not
        // take a whole core.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        ::usleep(200);
    }
    return true;
}

void setNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Reads what is there now; -1 on end of file or a failure.
qsizetype readSome(int fd, QByteArray *into)
{
    char buffer[8192];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
        into->append(buffer, n);
        return n;
    }
    // Nothing waiting counts as 0, so callers can poll; only an end of file or a real error gives
    // -1.
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return 0;
    return -1;
}

// The main program's side: the pty slave opened as a serial port would be.
struct Line {
    // O_NOCTTY keeps the slave from becoming the test's controlling terminal.
    explicit Line(const QString &path) : fd(::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK)) { }
    ~Line()
    {
        if (fd >= 0)
            ::close(fd);
    }
    bool failed() const
    {
        // Polls with a zero timeout, so it reports the state of this moment. If data is waiting,
        // the read below consumes one byte, so use this only when the content no longer matters.
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0)
            return false;
        if (p.revents & (POLLHUP | POLLERR))
            return true;
        char c;
        return ::read(fd, &c, 1) <= 0 && errno != EAGAIN;
    }
    int fd;
};

// A connected stream pair in place of a device link. link() gives up fds[0] and leaves -1 behind,
// so the bridge alone closes that end; a test that closes fds[1] itself also has to leave -1
// there.
struct SocketPair {
    SocketPair()
    {
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        // A blocking send on this end would stop the only thread, and with it the bridge that
        // should drain the socket.
        setNonBlocking(fds[1]);
    }
    ~SocketPair()
    {
        if (fds[1] >= 0)
            ::close(fds[1]);
    }
    int link() { return std::exchange(fds[0], -1); } // handed to the bridge
    int device() const { return fds[1]; }
    int fds[2] = {-1, -1};
};

// The i / 251 term keeps the bytes from repeating every 256: position 0 holds 0 while position 256
// holds 1793 & 0xFF = 1. A lost or swapped block therefore shows up in the comparison.
QByteArray pattern(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 251) & 0xFF);
    return bytes;
}

} // namespace

TEST(SppBridge, carriesBytesBothWaysAndHoldsTheDeviceBackWhenNobodyReads)
{
    SocketPair pair;
    SppBridge bridge(pair.link(), nullptr);
    ASSERT_TRUE(bridge.isValid());
    Line line(bridge.slavePath());
    ASSERT_GE(line.fd, 0);

    // Far more than both buffers and the pty's queue: the bridge must stop
    // reading the device rather than drop or pile up bytes.
    const QByteArray fromDevice = pattern(1 << 20);
    qsizetype sent = 0;
    QByteArray received;
    int rounds = 0;
    // The data is 1048576 bytes, 64 times one bridge buffer. The round limit only keeps a stalled
    // bridge from hanging the test.
    while (received.size() < fromDevice.size() && rounds++ < 200000) {
        // May take only part of the rest or nothing when the socket is full; sent moves on by what
        // was accepted.
        const ssize_t n =
            ::send(pair.device(), fromDevice.constData() + sent, size_t(fromDevice.size() - sent), MSG_NOSIGNAL);
        if (n > 0)
            sent += n;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // The reader lags behind for a while, then catches up.
        if (rounds > 50) {
            ASSERT_GE(readSome(line.fd, &received), 0);
        }
    }
    EXPECT_EQ(received, fromDevice);

    // 70013 bytes with line ends and control values among them, which arrive unchanged only if the
    // terminal does no line processing.
    const QByteArray toDevice = "SPP command\r\n" + pattern(70000);
    qsizetype written = 0;
    QByteArray atDevice;
    // Writing and reading happen inside the condition so that the bridge gets a turn between the
    // attempts.
    ASSERT_TRUE(pumpUntil([&] {
        if (written < toDevice.size()) {
            const ssize_t n = ::write(line.fd, toDevice.constData() + written, size_t(toDevice.size() - written));
            if (n > 0)
                written += n;
        }
        readSome(pair.device(), &atDevice);
        return atDevice.size() >= toDevice.size();
    }));
    EXPECT_EQ(atDevice, toDevice);
    // The totals count bytes delivered to the other side, so they match only when nothing is left
    // in the buffers.
    EXPECT_EQ(bridge.bytesToPort(), quint64(fromDevice.size()));
    EXPECT_EQ(bridge.bytesToDevice(), quint64(toDevice.size()));
}

TEST(SppBridge, hangUpEndsTheOtherSideInBothDirections)
{
    {
        // The device hangs up: the main program's line fails, the owner hears of it once.
        SocketPair pair;
        int hangUps = 0;
        SppBridge bridge(pair.link(), [&] { ++hangUps; });
        // Opened before the hang-up, because the test is about a slave that is already in use.
        Line line(bridge.slavePath());
        ::close(std::exchange(pair.fds[1], -1));
        ASSERT_TRUE(pumpUntil([&] { return hangUps > 0; }));
        EXPECT_FALSE(bridge.isOpen());
        EXPECT_TRUE(line.failed());
        // Keeps the loop running for 50 ms so that a wrongly repeated callback would have time to
        // arrive.
        pumpUntil([] { return false; }, 50);
        EXPECT_EQ(hangUps, 1);
    }
    {
        // We end the link: the device sees the end, the line fails, no callback.
        SocketPair pair;
        int hangUps = 0;
        SppBridge bridge(pair.link(), [&] { ++hangUps; });
        Line line(bridge.slavePath());
        bridge.close();
        QByteArray rest;
        // No pumping is needed: close() shuts the socket down before it returns.
        EXPECT_EQ(readSome(pair.device(), &rest), -1);
        EXPECT_TRUE(line.failed());
        pumpUntil([] { return false; }, 50);
        EXPECT_EQ(hangUps, 0);
    }
}

TEST(PtyLinkPublisher, publishesEachLinkWithItsNumberAndWithdrawsItWhenTheDeviceHangsUp)
{
    PortNumberBook book(61);
    PtyLinkPublisher publisher(book);
    QStringList ended;
    publisher.setLinkEnded([&](const QString &address) { ended << address; });

    SocketPair first;
    const int com = publisher.publish(kAddr, first.link());
    EXPECT_EQ(com, 61);
    EXPECT_EQ(book.pathOf(61), publisher.bridge(kAddr)->slavePath());

    SocketPair other;
    // A second address takes the next number, 62, while 61 is still in use.
    EXPECT_EQ(publisher.publish(QStringLiteral("(00:11:22:33:44:02)"), other.link()), 62);

    ::close(std::exchange(first.fds[1], -1));
    // The publisher withdraws the port before it reports the end, so the checks below can follow
    // directly.
    ASSERT_TRUE(pumpUntil([&] { return !ended.isEmpty(); }));
    EXPECT_EQ(ended, QStringList{kAddr});
    EXPECT_TRUE(book.pathOf(61).isEmpty());
    EXPECT_EQ(publisher.bridge(kAddr), nullptr);

    // The same device comes back: the same number.
    SocketPair again;
    EXPECT_EQ(publisher.publish(kAddr, again.link()), 61);
    publisher.withdraw(kAddr);
    EXPECT_TRUE(book.pathOf(61).isEmpty());
    EXPECT_EQ(ended.size(), 1); // our own withdrawal is no hang-up
}

namespace {
// Turns port events into text such as "opened COM40 0", so that a test can compare both their
// order and their values; the other events are ignored.
struct PortEvents final : IBluetoothEvents {
    void discoveryComplete(BtError, const QStringList &) override { }
    void pairingFinished(const QString &, BtError) override { }
    void portOpened(const QString &, int com, BtError error) override
    {
        log << QStringLiteral("opened COM%1 %2").arg(com).arg(btErrorCode(error));
    }
    void portClosing(const QString &, int com) override { log << QStringLiteral("closing COM%1").arg(com); }
    QStringList log;
};
} // namespace

TEST(PtyLinkPublisher, theScriptedBackendsLinksCarryBytesAndEndWithTheDevice)
{
    VirtualScheduler scheduler;
    FakeBtScenario scenario;
    FakeBtDevice device;
    device.address = kAddr;
    device.name = QStringLiteral("OXI");
    device.paired = true;
    scenario.devices << device;
    FakeBluetooth bt(scheduler, scenario);
    PortNumberBook book(40);
    PtyLinkPublisher publisher(book);
    // Closes the circle: the publisher reports a device's hang-up to the backend, which then
    // announces the closing port through the events.
    publisher.setLinkEnded([&](const QString &address) { bt.linkEnded(address); });
    PortEvents events;
    bt.setEvents(&events);
    bt.setLinkPublisher(&publisher);

    ASSERT_EQ(bt.openPort(kAddr), BtError::None);
    // The outcome of the open is read from the log after this advance; openPort() itself returned
    // only whether the request was accepted.
    scheduler.advance(500);
    ASSERT_EQ(events.log, QStringList{QStringLiteral("opened COM40 0")});
    Line line(book.pathOf(40));
    ASSERT_GE(line.fd, 0);
    const int deviceEnd = bt.deviceSocket(kAddr);
    ASSERT_GE(deviceEnd, 0);
    ASSERT_EQ(::send(deviceEnd, "\xAA\x55\x0F", 3, MSG_NOSIGNAL), 3);
    QByteArray got;
    ASSERT_TRUE(pumpUntil([&] {
        readSome(line.fd, &got);
        return got.size() >= 3;
    }));
    EXPECT_EQ(got, QByteArray("\xAA\x55\x0F"));

    bt.hangUpDevice(kAddr);
    // The hang-up travels through the bridge's notifier and a queued timer, so the Qt loop is
    // pumped here rather than the scheduler advanced.
    ASSERT_TRUE(pumpUntil([&] { return events.log.size() == 2; }));
    EXPECT_EQ(events.log.last(), QStringLiteral("closing COM40"));
    EXPECT_TRUE(line.failed());
    EXPECT_TRUE(book.ports().isEmpty());
    EXPECT_TRUE(bt.openPorts().isEmpty());
}

// A device played by another program behind a local socket: an open link
// connects to it and carries bytes; our close ends that connection; with
// nobody listening the open fails.
TEST(PtyLinkPublisher, aRelayedDeviceIsReachedThroughItsLocalSocket)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("device.sock"));
    VirtualScheduler scheduler;
    FakeBtScenario scenario;
    FakeBtDevice device;
    device.address = kAddr;
    device.paired = true;
    device.relayPath = path;
    scenario.devices << device;
    FakeBluetooth bt(scheduler, scenario);
    PortNumberBook book(40);
    PtyLinkPublisher publisher(book);
    PortEvents events;
    bt.setEvents(&events);
    bt.setLinkPublisher(&publisher);

    // Nobody listens yet, but the request is still accepted; the failure arrives later as an event
    // with COM number 0.
    ASSERT_EQ(bt.openPort(kAddr), BtError::None);
    scheduler.advance(500);
    EXPECT_EQ(events.log, QStringList{QStringLiteral("opened COM0 %1").arg(btErrorCode(BtError::Failed))});

    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Zeroed as a whole, so the copied path is followed by a terminating zero.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr *>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    ASSERT_EQ(bt.openPort(kAddr), BtError::None);
    scheduler.advance(500);
    // Still 40, the book's first number: the failed attempt used none up.
    ASSERT_EQ(events.log.last(), QStringLiteral("opened COM40 0"));
    // The connection already waits in the listener's backlog, so it can be accepted without
    // pumping.
    const int deviceEnd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    ASSERT_GE(deviceEnd, 0);
    Line line(book.pathOf(40));
    ASSERT_GE(line.fd, 0);
    ASSERT_EQ(::write(line.fd, "\xAA\x55", 2), 2);
    QByteArray got;
    EXPECT_TRUE(pumpUntil([&] {
        readSome(deviceEnd, &got);
        return got.size() >= 2;
    }));
    EXPECT_EQ(got, QByteArray("\xAA\x55"));

    // The port is gone from the book as soon as this returns, with no event loop turn in between.
    bt.closePort(kAddr);
    EXPECT_TRUE(book.ports().isEmpty());
    EXPECT_TRUE(pumpUntil([&] { return readSome(deviceEnd, &got) < 0; })) << "the device sees the link end";
    ::close(deviceEnd);
    ::close(listener);
}
