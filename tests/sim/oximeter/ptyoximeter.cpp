#include "ptyoximeter.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

#include <cerrno>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace tl::sim {

namespace {

qint32 speedToBaud(speed_t s)
{
    switch (s) {
    case B9600:
        return 9600;
    case B19200:
        return 19200;
    case B38400:
        return 38400;
    case B57600:
        return 57600;
    case B115200:
        return 115200;
    case B230400:
        return 230400;
    default:
        return 0;
    }
}

} // namespace

PtyOximeter::PtyOximeter(platform::IScheduler &scheduler, bool answering) : m_model(scheduler), m_answering(answering)
{
    if (!m_pty.isValid())
        return;
    m_model.transmit = [this](const QByteArray &bytes) { m_pty.write(bytes); };
    m_notifier = std::make_unique<QSocketNotifier>(m_pty.masterFd(), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { readMaster(); });
}

PtyOximeter::~PtyOximeter() = default;

qint32 PtyOximeter::lineBaud() const
{
    termios t{};
    // On a master the terminal calls act on the slave's settings.
    if (::tcgetattr(m_pty.masterFd(), &t) != 0)
        return 0;
    return speedToBaud(cfgetospeed(&t));
}

void PtyOximeter::readMaster()
{
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(m_pty.masterFd(), buffer, sizeof buffer);
        if (n <= 0)
            break;
        const QByteArray bytes(buffer, int(n));
        if (m_answering) {
            m_model.receive(bytes, lineBaud());
        } else {
            // Logged, never answered.
            m_model.arrivals.append({0, bytes, lineBaud()});
        }
    }
}

bool pumpUntilQuiet(const std::function<bool()> &done, int limitMs)
{
    const QDeadlineTimer deadline(limitMs);
    // Wakes the wait below when no line moves, so `done` is looked at again.
    QTimer wake;
    wake.start(2);
    int quietRounds = 0;
    while (!deadline.hasExpired()) {
        // Returns as soon as a line or a timer has something to do.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        quietRounds = done() ? quietRounds + 1 : 0;
        if (quietRounds >= 3)
            return true;
    }
    return done();
}

} // namespace tl::sim
