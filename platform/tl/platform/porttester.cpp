#include "tl/platform/porttester.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSerialPort>

#include <thread>

namespace tl::platform {

// Shared by the tester and its test threads: the thread posts its result
// only while the tester lives (the tester clears `owner` under the mutex
// when it goes, and Qt drops events posted to a deleted object).
struct SerialPortTester::Guard {
    QMutex mutex;
    SerialPortTester *owner = nullptr;
};

SerialPortTester::SerialPortTester(QObject *parent) : IPortTester(parent), m_guard(std::make_shared<Guard>())
{
    m_guard->owner = this;
}

SerialPortTester::~SerialPortTester()
{
    QMutexLocker lock(&m_guard->mutex);
    m_guard->owner = nullptr;
}

bool SerialPortTester::tryOpen(const QString &devicePath, qint32 baud)
{
    QSerialPort port;
    port.setPortName(devicePath);
    if (!port.setBaudRate(baud))
        return false;
    const bool opened = port.open(QIODevice::ReadWrite);
    port.close();
    return opened;
}

quint64 SerialPortTester::test(const QString &devicePath, qint32 baud)
{
    const quint64 sequence = ++m_sequence;
    std::thread([guard = m_guard, devicePath, baud, sequence] {
        const bool opened = tryOpen(devicePath, baud);
        QMutexLocker lock(&guard->mutex);
        if (SerialPortTester *owner = guard->owner)
            QMetaObject::invokeMethod(
                owner, [owner, sequence, opened] { emit owner->finished(sequence, opened); }, Qt::QueuedConnection);
    }).detach();
    return sequence;
}

} // namespace tl::platform

#include "moc_porttester.cpp"
