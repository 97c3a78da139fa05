/*
 * Opens a pseudo-terminal pair and moves bytes over its master side. write() repeats until the
 * bytes are taken, while read() alternates between the caller's event loop and a short poll. A
 * descriptor of -1 marks a side that is not open: it keeps both loops from running after a failed
 * open or closeMaster().
 */
#include "tl/platform/pseudoterminal.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace tl::platform {

PseudoTerminal::PseudoTerminal()
{
    char name[256] = {};
    termios raw{};
    cfmakeraw(&raw);
    // The slave side is held open until destruction, so on Linux the master sees no hang-up when
    // an outside opener closes the port.
    if (::openpty(&m_master, &m_slave, name, &raw, nullptr) != 0) {
        m_master = m_slave = -1;
        return;
    }
    ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
    ::fcntl(m_slave, F_SETFD, FD_CLOEXEC);
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    m_slavePath = QString::fromLocal8Bit(name);
}

PseudoTerminal::~PseudoTerminal()
{
    closeMaster();
    if (m_slave >= 0)
        ::close(m_slave);
}

bool PseudoTerminal::write(const QByteArray &bytes)
{
    qsizetype done = 0;
    while (m_master >= 0 && done < bytes.size()) {
        const ssize_t n = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno != EINTR && errno != EAGAIN)
            return false;
        if (n > 0)
            done += n;
    }
    return done == bytes.size();
}

QByteArray PseudoTerminal::read(int count, int limitMs)
{
    QByteArray bytes;
    const QDeadlineTimer deadline(limitMs);
    while (m_master >= 0 && bytes.size() < count && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // The wait is at most 10 ms, so the event loop gets its turn again soon even when nothing
        // arrives.
        pollfd p{m_master, POLLIN, 0};
        if (::poll(&p, 1, 10) > 0 && (p.revents & POLLIN)) {
            char buffer[512];
            const ssize_t n = ::read(m_master, buffer, sizeof buffer);
            // The whole chunk is kept, so the result can be longer than count.
            if (n > 0)
                bytes.append(buffer, n);
        }
    }
    return bytes;
}

void PseudoTerminal::closeMaster()
{
    // The guard makes a second call harmless; the destructor calls this again after an explicit
    // hang-up.
    if (m_master >= 0) {
        ::close(m_master);
        m_master = -1;
    }
}

} // namespace tl::platform
