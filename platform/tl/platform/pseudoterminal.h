#pragma once

#include <QByteArray>
#include <QString>

namespace tl::platform {

// A pseudo-terminal pair in raw mode: whoever opens the slave by its path
// sees a serial port; the owner plays the far side on the master. Workers
// publish such ports for their Bluetooth links, tests and simulators play
// devices behind them. QSerialPortInfo does not list these ports, so they
// reach the catalogue through a port source of their own (or, in tests, a
// FakeSerialPortSource).
class PseudoTerminal
{
public:
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal &) = delete;
    PseudoTerminal &operator=(const PseudoTerminal &) = delete;

    bool isValid() const { return m_master >= 0; }
    const QString &slavePath() const { return m_slavePath; }
    int masterFd() const { return m_master; }

    // Writes to the master side: the bytes arrive at the slave's reader.
    bool write(const QByteArray &bytes);
    // Reads what the slave's writer sent, running the caller's event loop
    // meanwhile (so queued serial writes go out), until at least `count`
    // bytes came or limitMs passed; the limit only ends a failing test.
    QByteArray read(int count, int limitMs = 5000);
    // Hangs up: the slave side sees its line fail.
    void closeMaster();

private:
    int m_master = -1;
    int m_slave = -1;
    QString m_slavePath;
};

} // namespace tl::platform
