/*
 * Joins a simulator to a pseudo-terminal, an in-memory pipe or a local socket, and runs the event
 * loop while a test waits. Incoming bytes go to the callback given at construction, and write()
 * carries the simulator's bytes the other way. The two pump functions differ in their clock: one
 * waits in real time, the other also moves virtual time on.
 */
#include "simtransport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <unistd.h>

namespace tl::sim {

PtySide::PtySide(BytesIn receive) : m_receive(std::move(receive))
{
    if (!m_pty.isValid())
        return;
    m_notifier = std::make_unique<QSocketNotifier>(m_pty.masterFd(), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { readMaster(); });
}

PtySide::~PtySide() = default;

void PtySide::write(const QByteArray &bytes)
{
    if (!m_hungUp)
        m_pty.write(bytes);
}

// Reads until nothing is left or the read fails, so a burst above 4096 bytes reaches the simulator
// in several calls.
void PtySide::readMaster()
{
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(m_pty.masterFd(), buffer, sizeof buffer);
        if (n <= 0)
            break;
        if (m_receive)
            m_receive(QByteArray(buffer, int(n)));
    }
}

void PtySide::hangUp()
{
    if (m_hungUp)
        return;
    m_hungUp = true;
    // The notifier goes first, so that it never watches a closed descriptor.
    m_notifier.reset();
    m_pty.closeMaster();
}

PipeSide::PipeSide(platform::MemoryPipe &pipe, BytesIn receive) : m_pipe(pipe)
{
    m_pipe.b().open();
    m_connection =
        QObject::connect(&m_pipe.b(), &platform::IByteStream::received, [r = std::move(receive)](const QByteArray &b) {
            if (r)
                r(b);
        });
}

PipeSide::~PipeSide() { QObject::disconnect(m_connection); }

void PipeSide::write(const QByteArray &bytes) { m_pipe.b().write(bytes); }

void PipeSide::hangUp()
{
    m_pipe.b().close();
    m_pipe.a().injectError(platform::IByteStream::Error::Line, QStringLiteral("hang-up"));
}

LocalSocketSide::LocalSocketSide(const QString &path, BytesIn receive) : m_receive(std::move(receive))
{
    // A socket file left by a crashed run would make listen() fail.
    QLocalServer::removeServer(path);
    m_server.listen(path);
    QObject::connect(&m_server, &QLocalServer::newConnection, [this] {
        while (QLocalSocket *next = m_server.nextPendingConnection()) {
            ++m_connections;
            // Deletes the connection before it, and its readyRead handler with it, so one peer at
            // a time is served.
            m_socket.reset(next);
            QObject::connect(next, &QLocalSocket::readyRead, [this, next] {
                const QByteArray bytes = next->readAll();
                if (m_receive)
                    m_receive(bytes);
            });
        }
    });
}

LocalSocketSide::~LocalSocketSide() = default;

void LocalSocketSide::write(const QByteArray &bytes)
{
    if (isConnected())
        m_socket->write(bytes);
}

void LocalSocketSide::hangUp()
{
    if (m_socket)
        m_socket->abort();
    m_socket.reset();
}

bool pumpVirtualUntil(platform::VirtualScheduler &scheduler, const std::function<bool()> &done, qint64 limitMs,
                      int stepMs)
{
    const qint64 end = scheduler.nowMs() + limitMs;
    while (!done()) {
        if (scheduler.nowMs() >= end)
            return false;
        QEventLoop loop;
        // Ends the loop after 2 ms even when the other side sends nothing.
        QTimer::singleShot(2, &loop, &QEventLoop::quit);
        loop.exec();
        scheduler.advance(stepMs);
    }
    return true;
}

bool pumpEventsUntil(const std::function<bool()> &done, int limitMs)
{
    const QDeadlineTimer deadline(limitMs);
    // Waiting for events blocks while none come; this timer wakes the loop every 2 ms so that
    // `done` and the deadline are looked at again.
    QTimer wake;
    wake.start(2);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

} // namespace tl::sim
