#pragma once

// The oximeter model on a pseudo-terminal pair: the program opens the slave
// path as a serial port; the model listens on the master. The pair's slave
// stays open on this side too, so the program can close and reopen the port
// and the line keeps the rate the program set, which the model reads back.

#include "oximetermodel.h"

#include "tl/platform/pseudoterminal.h"

#include <QSocketNotifier>

#include <functional>
#include <memory>

namespace tl::sim {

class PtyOximeter
{
public:
    // A null model gives a port where nothing answers (still logged).
    explicit PtyOximeter(platform::IScheduler &scheduler, bool answering = true);
    ~PtyOximeter();

    bool isValid() const { return m_pty.isValid(); }
    QString slavePath() const { return m_pty.slavePath(); }
    OximeterModel &model() { return m_model; }
    // The rate the program set on the line.
    qint32 lineBaud() const;

private:
    void readMaster();

    platform::PseudoTerminal m_pty;
    OximeterModel m_model;
    bool m_answering;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

// Runs the event loop until `done` holds and the lines are quiet (no byte
// moved for a few rounds). The limit only ends a failing test.
bool pumpUntilQuiet(const std::function<bool()> &done, int limitMs = 5000);

} // namespace tl::sim
