/*
 * Relays bytes between a link socket and a pty master, one buffer per direction. A notifier starts
 * a read into a buffer, a flush follows at once, and updateNotifiers() then decides from the
 * buffer sizes which events to wait for next. A socket failure closes both ends first and reports
 * to the owner later from the event loop, where the publisher withdraws the port before telling
 * its own listener. The publisher owns the bridges through its address map and must take one out
 * of the map before closing it.
 */
#include "tl/platform/sppbridge.h"

#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tl::platform {

// ---- PortNumberBook -------------------------------------------------------------

int PortNumberBook::publishPort(const QString &address, const QString &slavePath)
{
    // The number outlives the port: with a first number of 40, two addresses get 40 and 41, and
    // the first still gets 40 after a withdrawal. A second publish for an address just replaces
    // its path.
    auto it = m_numbers.find(address);
    if (it == m_numbers.end())
        it = m_numbers.insert(address, m_next++);
    m_paths.insert(*it, slavePath);
    return *it;
}

void PortNumberBook::withdrawPort(const QString &address, int com)
{
    // Removes the path only if the number belongs to this address; m_numbers stays untouched so
    // that the number can be given again.
    if (m_numbers.value(address) == com)
        m_paths.remove(com);
}

// ---- SppBridge ------------------------------------------------------------------

namespace {

// Reads what fits into `buffer` up to `cap`; -1 on end of file or a
// failure, otherwise the number of bytes read (0 when nothing waited).
qsizetype readInto(int fd, QByteArray &buffer, qsizetype cap)
{
    qsizetype total = 0;
    char chunk[4096];
    while (buffer.size() < cap) {
        // Never reads past the cap: with 14000 of 16384 bytes held, room is 2384 rather than 4096.
        const size_t room = size_t(std::min<qsizetype>(qsizetype(sizeof chunk), cap - buffer.size()));
        const ssize_t n = ::read(fd, chunk, room);
        if (n > 0) {
            buffer.append(chunk, n);
            total += n;
            if (size_t(n) < room)
                break; // drained for now: the notifier tells of more
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        return -1;
    }
    return total;
}

// Writes from the front of `buffer`; false on a failure other than a full
// receiver.
bool writeFrom(int fd, QByteArray &buffer, quint64 *total, bool socket)
{
    while (!buffer.isEmpty()) {
        // MSG_NOSIGNAL turns a vanished peer into an error return; a plain write to the socket
        // could end the process with SIGPIPE.
        const ssize_t n = socket ? ::send(fd, buffer.constData(), size_t(buffer.size()), MSG_NOSIGNAL)
                                 : ::write(fd, buffer.constData(), size_t(buffer.size()));
        if (n > 0) {
            buffer.remove(0, n);
            *total += quint64(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // What could not be written stays at the front of the buffer for the next writable event.
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
    return true;
}

} // namespace

SppBridge::SppBridge(int socket, std::function<void()> onHangUp, QObject *parent)
    : QObject(parent), m_socket(socket), m_onHangUp(std::move(onHangUp))
{
    if (m_socket < 0)
        return;
    ::fcntl(m_socket, F_SETFD, FD_CLOEXEC);
    ::fcntl(m_socket, F_SETFL, ::fcntl(m_socket, F_GETFL) | O_NONBLOCK);
    // The socket already belongs to the bridge, so it is closed here too. The notifiers stay null
    // on both early returns, which is why the other methods test m_socket before touching them.
    if (!m_pty.isValid()) {
        ::close(m_socket);
        m_socket = -1;
        return;
    }
    m_socketRead = std::make_unique<QSocketNotifier>(m_socket, QSocketNotifier::Read);
    m_socketWrite = std::make_unique<QSocketNotifier>(m_socket, QSocketNotifier::Write);
    m_masterRead = std::make_unique<QSocketNotifier>(m_pty.masterFd(), QSocketNotifier::Read);
    m_masterWrite = std::make_unique<QSocketNotifier>(m_pty.masterFd(), QSocketNotifier::Write);
    connect(m_socketRead.get(), &QSocketNotifier::activated, this, [this] { readSocket(); });
    connect(m_socketWrite.get(), &QSocketNotifier::activated, this, [this] { flushToSocket(); });
    connect(m_masterRead.get(), &QSocketNotifier::activated, this, [this] { readMaster(); });
    connect(m_masterWrite.get(), &QSocketNotifier::activated, this, [this] { flushToPty(); });
    updateNotifiers();
}

SppBridge::~SppBridge() { close(); }

// Write notifiers run only while bytes wait, since an idle descriptor is nearly always writable
// and would keep the event loop spinning. A read notifier stops at 16384 buffered bytes and
// resumes once a flush has taken some out.
void SppBridge::updateNotifiers()
{
    const bool open = m_socket >= 0;
    m_socketRead->setEnabled(open && m_toPty.size() < kBufferBytes);
    m_socketWrite->setEnabled(open && !m_toSocket.isEmpty());
    m_masterRead->setEnabled(open && m_toSocket.size() < kBufferBytes);
    m_masterWrite->setEnabled(open && !m_toPty.isEmpty());
}

void SppBridge::readSocket()
{
    if (m_socket < 0)
        return;
    if (readInto(m_socket, m_toPty, kBufferBytes) < 0) {
        hangUp();
        return;
    }
    flushToPty();
}

void SppBridge::readMaster()
{
    if (m_socket < 0)
        return;
    // With no reader on the slave the master reports an error until one
    // opens it; that is no hang-up of the device.
    readInto(m_pty.masterFd(), m_toSocket, kBufferBytes);
    flushToSocket();
}

void SppBridge::flushToPty()
{
    if (m_socket < 0)
        return;
    // The result is ignored on purpose: only the socket decides whether the link is over.
    quint64 total = m_toPtyTotal;
    writeFrom(m_pty.masterFd(), m_toPty, &total, false);
    m_toPtyTotal = total;
    updateNotifiers();
}

void SppBridge::flushToSocket()
{
    if (m_socket < 0)
        return;
    quint64 total = m_toSocketTotal;
    if (!writeFrom(m_socket, m_toSocket, &total, true)) {
        m_toSocketTotal = total;
        hangUp();
        return;
    }
    m_toSocketTotal = total;
    updateNotifiers();
}

void SppBridge::hangUp()
{
    close();
    // Queued: the owner may destroy the bridge from the callback.
    if (m_onHangUp)
        QTimer::singleShot(0, this, [this] {
            // The callback is moved out before it runs, so it runs once and stays alive even if it
            // destroys the bridge. Destroying the bridge earlier cancels the timer.
            if (auto callback = std::exchange(m_onHangUp, nullptr))
                callback();
        });
}

void SppBridge::close()
{
    if (m_socket < 0)
        return;
    // Disabled before their descriptors are closed, and not deleted, because close() can be
    // running inside a signal of one of them.
    for (auto *n : {m_socketRead.get(), m_socketWrite.get(), m_masterRead.get(), m_masterWrite.get()})
        n->setEnabled(false);
    ::shutdown(m_socket, SHUT_RDWR);
    ::close(m_socket);
    m_socket = -1;
    m_pty.closeMaster();
    m_toPty.clear();
    m_toSocket.clear();
}

// ---- PtyLinkPublisher -----------------------------------------------------------

PtyLinkPublisher::~PtyLinkPublisher()
{
    // keys() returns a copy, so withdraw() may erase from the map during the loop.
    for (const QString &address : m_links.keys())
        withdraw(address);
}

int PtyLinkPublisher::publish(const QString &address, int socket)
{
    // An address has at most one bridge, so an earlier link ends before the new one is published.
    withdraw(address);
    auto bridge = std::make_unique<SppBridge>(socket, nullptr);
    if (!bridge->isValid())
        return 0;
    const int com = m_ports.publishPort(address, bridge->slavePath());
    // On a refusal the unique_ptr destroys the bridge, which closes the socket.
    if (com <= 0)
        return 0;
    SppBridge *raw = bridge.release();
    // Set only now because the callback needs the bridge's own pointer to tell it from a later
    // bridge for the same address.
    raw->setOnHangUp([this, address, raw] { hungUp(address, raw); });
    m_links.insert(address, Link{raw, com});
    return com;
}

void PtyLinkPublisher::withdraw(const QString &address)
{
    const auto it = m_links.find(address);
    if (it == m_links.end())
        return;
    // Copied because erase() invalidates the iterator. The master is closed before the port is
    // withdrawn, as IPortPublisher promises, and deletion is deferred because this may run inside
    // the bridge's own callback.
    const Link link = *it;
    m_links.erase(it);
    link.bridge->close();
    m_ports.withdrawPort(address, link.com);
    link.bridge->deleteLater();
}

void PtyLinkPublisher::hungUp(const QString &address, SppBridge *bridge)
{
    const auto it = m_links.find(address);
    if (it == m_links.end() || it->bridge != bridge)
        return; // withdrawn meanwhile
    withdraw(address);
    if (m_onLinkEnded)
        m_onLinkEnded(address);
}

const SppBridge *PtyLinkPublisher::bridge(const QString &address) const { return m_links.value(address).bridge; }

} // namespace tl::platform

#include "moc_sppbridge.cpp"
