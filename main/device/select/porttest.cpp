/*
 * Runs the port test as a chain of timer steps, so no call blocks. Timer_fTimer() takes a step
 * from the sequencer, opens the port and starts a probe burst; the step then ends either in
 * ProbeSucceeded(), reached through received(), or in Timer_openFCntTimer(), and both start
 * m_timerF again for the next one. m_busy marks a step in progress, m_probeOut tells whether
 * incoming bytes count as an answer, and m_stopped ends the chain. The scheduler, database and
 * port are used without a null check and must outlive the run.
 */
#include "device/select/porttest.h"

#include "core/database/ports.h"
#include "device/download/downloadcommand.h"

#include <tl/platform/bytestream.h>
#include <tl/platform/scheduler.h>

namespace tl::select {

PortTestRun::PortTestRun(PortTestEnvironment env, QObject *parent) : QObject(parent), m_env(std::move(env))
{
    m_timerF = m_env.scheduler->createTimer([this] { Timer_fTimer(); });
    m_timerF->setInterval(300);
    m_timerId = m_env.scheduler->createTimer([this] { Timer_idTimer(); });
    m_timerId->setInterval(250);
    m_timerOpenFCnt = m_env.scheduler->createTimer([this] { Timer_openFCntTimer(); });
    m_timerOpenFCnt->setInterval(500);
    m_timerProbe = m_env.scheduler->createTimer([this] { sendProbeStep(); });
    m_timerProbe->setInterval(50);
    // Single shot, because sendProbeStep() starts it again for each pause it needs.
    m_timerProbe->setSingleShot(true);
    connect(m_env.port, &platform::IByteStream::received, this, &PortTestRun::received);
}

PortTestRun::~PortTestRun() { stop(); }

void PortTestRun::log(const QString &line) const
{
    if (m_env.log)
        m_env.log(line);
}

void PortTestRun::start(int target)
{
    stop();
    db::SerialPortRepository ports(*m_env.db);
    ports.clearConnections();
    // The tables are filled before connectedCount(0) is reported, so a listener that reads them
    // then sees the new list of ports.
    const QList<int> present = ports.fillPortTables(m_env.listPorts ? m_env.listPorts() : QList<int>{}, true);
    m_sequencer.emplace(present, target, m_env.skipPort);
    m_assembly.clear();
    m_stopped = false;
    m_busy = false;
    m_probeOut = false;
    if (m_env.connectedCount)
        m_env.connectedCount(0);
    m_timerF->start();
}

void PortTestRun::stop()
{
    // Remembered so that probing(0, 0) is reported once per run; stopping an idle run, as start()
    // and the destructor may do, reports nothing.
    const bool wasRunning = !m_stopped;
    m_stopped = true;
    m_probeOut = false;
    m_busy = false;
    m_timerF->stop();
    m_timerId->stop();
    m_timerOpenFCnt->stop();
    m_timerProbe->stop();
    if (m_env.port->isOpen())
        m_env.port->close();
    if (wasRunning && m_env.probing)
        m_env.probing(0, 0);
}

void PortTestRun::end()
{
    // Stopped first, so the finished callback already finds running() false and the port closed.
    stop();
    if (m_env.finished)
        m_env.finished();
}

void PortTestRun::Timer_fTimer()
{
    m_timerProbe->stop();
    m_env.port->close();
    if (m_stopped) {
        stop();
        return;
    }
    if (m_busy)
        return;
    m_busy = true;
    m_timerId->stop();
    m_timerOpenFCnt->stop();
    db::SerialPortRepository ports(*m_env.db);
    const int connected = ports.connectedCount();
    if (m_env.connectedCount)
        m_env.connectedCount(connected);
    m_current = m_sequencer->next();
    if (m_current.kind == PortTestSequencer::Step::Kind::Done) {
        log(QStringLiteral("comIdx = %1 , connCnt = %2 End").arg(m_current.portIndex).arg(connected));
        end();
        return;
    }
    // m_timerF is still running here and after a failed open, so clearing m_busy is enough for its
    // next tick, 300 ms later, to take the following step.
    if (m_current.kind == PortTestSequencer::Step::Kind::Skip) {
        m_busy = false;
        return;
    }
    if (m_env.probing)
        m_env.probing(m_current.port, m_current.baud);
    log(QStringLiteral("comIdx = %1 , COM: %2 , Baud: %3 begin")
            .arg(m_current.portIndex)
            .arg(m_current.port)
            .arg(m_current.baud));
    m_env.configurePort(m_current.port, m_current.baud);
    if (!m_env.port->open()) {
        m_busy = false;
        return;
    }
    m_assembly.clear();
    // received() drops bytes while this is false, so it is set before the first block goes out.
    m_probeOut = true;
    SendProbe();
    m_timerId->start();
    m_openTicks = 0;
    // A tick of m_timerF closes the port, and at 300 ms it would cut off the one-second wait for
    // an answer.
    m_timerF->stop();
    m_timerOpenFCnt->start();
}

// A burst takes 150 ms and this timer 250 ms, so a burst is complete before the next begins. In
// the one-second wait bursts start at 0, 250, 500 and 750 ms.
void PortTestRun::Timer_idTimer()
{
    if (m_env.port->isOpen())
        SendProbe();
}

// A port that gave no answer within about a second is given up.
void PortTestRun::Timer_openFCntTimer()
{
    if (++m_openTicks < 2)
        return;
    m_busy = false;
    m_timerId->stop();
    m_timerOpenFCnt->stop();
    m_openTicks = 0;
    m_probeOut = false;
    m_timerProbe->stop();
    m_env.port->close();
    m_assembly.clear();
    m_sequencer->gaveUp();
    m_timerF->start();
}

// Two connects, 50 ms, two connects, 50 ms, two record-count requests,
// 50 ms, a third: the pauses are timer steps, the window's thread never
// waits. A refused write or a closed port ends the burst; a new burst
// starts from its first step.
void PortTestRun::SendProbe()
{
    m_probeStep = 0;
    sendProbeStep();
}

void PortTestRun::sendProbeStep()
{
    const QByteArray connectBlock = download::DownloadCommand::connect();
    const QByteArray countBlock = download::DownloadCommand::recordCount();
    const QList<QByteArray> steps[] = {{connectBlock, connectBlock},
                                       {connectBlock, connectBlock},
                                       {countBlock, countBlock},
                                       {countBlock}};
    // SendProbe() calls this directly too; a pause still pending from the burst before would
    // otherwise add a step out of turn.
    m_timerProbe->stop();
    if (m_stopped || !m_env.port->isOpen() || m_probeStep >= int(std::size(steps)))
        return;
    for (const QByteArray &block : steps[m_probeStep])
        if (!m_env.port->write(block))
            return;
    if (++m_probeStep < int(std::size(steps)))
        m_timerProbe->start();
}

void PortTestRun::received(const QByteArray &bytes)
{
    if (m_stopped || !m_probeOut || bytes.isEmpty())
        return;
    // An answer may arrive in pieces, so bytes are gathered until parse() recognises one.
    m_assembly.append(bytes);
    const ProbeReply reply = m_assembly.parse(true);
    if (reply.answered)
        ProbeSucceeded(reply.recordCount);
}

// recordCount is -1 when the device answered with model or device information instead of a count,
// and that value is passed on to the table. answered() has to come before targetReached(), which
// depends on it.
void PortTestRun::ProbeSucceeded(int recordCount)
{
    m_env.port->close();
    m_assembly.clear();
    m_probeOut = false;
    m_timerOpenFCnt->stop();
    m_timerF->stop();
    m_timerId->stop();
    m_timerProbe->stop();
    db::SerialPortRepository ports(*m_env.db);
    ports.markConnected(m_current.port, m_env.now ? m_env.now() : 0, recordCount, m_current.baud);
    m_sequencer->answered();
    const int connected = ports.connectedCount();
    if (m_env.connectedCount)
        m_env.connectedCount(connected);
    log(QStringLiteral("openInit comIdx = %1 , comInit = %2 , baud : %3 finish")
            .arg(m_current.portIndex)
            .arg(m_current.port)
            .arg(m_current.baud));
    if (m_sequencer->targetReached()) {
        end();
        return;
    }
    m_busy = false;
    m_timerF->start();
}

} // namespace tl::select
