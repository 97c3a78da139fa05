#pragma once

#include <QObject>
#include <QString>

#include <memory>

namespace tl::platform {

// Test-opens a serial port off the caller's thread: a Bluetooth virtual
// port may block its opener for seconds while the stack pages the device,
// so a window finds out there whether the port opens before it opens it
// itself. The test port is never used for data.
//
// Each test gets a sequence number; its result comes back on the caller's
// thread through `finished` (a queued signal). Tests do not cancel: a
// caller that gave a test up ignores a result whose number is not the one
// it waits for.
class IPortTester : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Starts a test of the port at the baud; returns its sequence number
    // (1, 2, ...).
    virtual quint64 test(const QString &devicePath, qint32 baud) = 0;

signals:
    void finished(quint64 sequence, bool opened);
};

// On a thread of its own per test, with QSerialPort.
class SerialPortTester final : public IPortTester
{
    Q_OBJECT

public:
    explicit SerialPortTester(QObject *parent = nullptr);
    // A test still running finishes on its thread; its result is dropped.
    ~SerialPortTester() override;

    quint64 test(const QString &devicePath, qint32 baud) override;

    // Opens, then closes the port; true when it opened. Blocks.
    static bool tryOpen(const QString &devicePath, qint32 baud);

private:
    struct Guard;
    std::shared_ptr<Guard> m_guard;
    quint64 m_sequence = 0;
};

} // namespace tl::platform
