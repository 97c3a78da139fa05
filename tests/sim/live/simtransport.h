#pragma once

// The far ends the live simulators play on: the master side of a
// pseudo-terminal pair (the program opens the slave as its serial port),
// one end of an in-memory pipe, or a local socket another program connects
// to (the scripted Bluetooth backend's relayed device). Each hands the program's bytes to the
// simulator and carries the simulator's bytes back; hangUp() plays a
// device or adapter that goes away.

#include "tl/platform/pseudoterminal.h"

#include <tl/platform/memorypipe.h>
#include <tl/platform/virtualscheduler.h>

#include <QByteArray>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMetaObject>
#include <QSocketNotifier>

#include <functional>
#include <memory>

namespace tl::sim {

using BytesIn = std::function<void(const QByteArray &)>;

class PtySide
{
public:
    explicit PtySide(BytesIn receive);
    ~PtySide();

    bool isValid() const { return m_pty.isValid(); }
    QString slavePath() const { return m_pty.slavePath(); }
    void write(const QByteArray &bytes);
    // The master closes: the program's reads fail.
    void hangUp();

private:
    void readMaster();

    platform::PseudoTerminal m_pty;
    BytesIn m_receive;
    std::unique_ptr<QSocketNotifier> m_notifier;
    bool m_hungUp = false;
};

class PipeSide
{
public:
    // The simulator plays on the pipe's b() end (opened here); the program
    // uses a().
    PipeSide(platform::MemoryPipe &pipe, BytesIn receive);
    ~PipeSide();

    void write(const QByteArray &bytes);
    // The program's end sees its line fail; this end closes.
    void hangUp();

private:
    platform::MemoryPipe &m_pipe;
    QMetaObject::Connection m_connection;
};

// Listens on a local socket at `path`; the latest connection carries the
// simulator's bytes both ways. hangUp() closes it, as a device that goes
// away.
class LocalSocketSide
{
public:
    LocalSocketSide(const QString &path, BytesIn receive);
    ~LocalSocketSide();

    bool isListening() const { return m_server.isListening(); }
    // Connections accepted so far.
    int connections() const { return m_connections; }
    bool isConnected() const { return m_socket && m_socket->state() == QLocalSocket::ConnectedState; }
    void write(const QByteArray &bytes);
    void hangUp();

private:
    BytesIn m_receive;
    QLocalServer m_server;
    std::unique_ptr<QLocalSocket> m_socket;
    int m_connections = 0;
};

// Runs the event loop until `done` holds; the limit only ends a failing test.
bool pumpEventsUntil(const std::function<bool()> &done, int limitMs = 5000);

// For engines in virtual time that talk to other programs: serves the
// event loop for a moment of real time (the other side's bytes), then moves
// virtual time on by `stepMs`, until `done` holds. A loaded machine slows
// virtual time down with it. False once `limitMs` of virtual time passed.
bool pumpVirtualUntil(platform::VirtualScheduler &scheduler, const std::function<bool()> &done,
                      qint64 limitMs = 120'000, int stepMs = 10);

} // namespace tl::sim
