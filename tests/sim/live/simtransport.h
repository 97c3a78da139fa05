#pragma once

// The far ends the live simulators play on: the master side of a
// pseudo-terminal pair (the program opens the slave as its serial port) or
// one end of an in-memory pipe. Each hands the program's bytes to the
// simulator and carries the simulator's bytes back; hangUp() plays a
// device or adapter that goes away.

#include "tl/platform/pseudoterminal.h"

#include <tl/platform/memorypipe.h>

#include <QByteArray>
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

// Runs the event loop until `done` holds; the limit only ends a failing test.
bool pumpEventsUntil(const std::function<bool()> &done, int limitMs = 5000);

} // namespace tl::sim
