/*
 * Runs the display as a loop between a watchdog timer and the port's signals. Each tick raises the
 * silence count and arriving bytes zero it; when it runs out, the port is closed and a one-shot
 * timer reopens it. Only a successful reopen lets bytes through to the frame scanner, whose
 * accepted frames go on to the recorder and then to the hooks. show() must come first, as it
 * creates the recorder that the later steps use.
 */
#include "simpledisplay.h"

#include "valueframe.h"

#include "live/records/liverecordkeeper.h"

#include <tl/platform/bytestream.h>
#include <tl/platform/scheduler.h>
#include <tl/workerfiles.h>

#include <QFileInfo>

namespace tl::live::simple {

namespace {
const QString kNone = QStringLiteral("--");
} // namespace

// The port and keeper are borrowed and must outlive the display, since destroying it while shown
// still closes both.
SimpleDisplay::SimpleDisplay(SimpleDisplayEnv env, LiveRecordKeeper &keeper, SimpleDisplayHooks hooks)
    : m_env(std::move(env)), m_keeper(keeper), m_hooks(std::move(hooks))
{
    Timer1 = m_env.scheduler->createTimer([this] { tick(); });
    Timer1->setInterval(kTickMs);
    m_reopenTimer = m_env.scheduler->createTimer([this] { reopen(); });
    m_reopenTimer->setInterval(kReopenWaitMs);
    m_reopenTimer->setSingleShot(true);
    m_receivedConnection = QObject::connect(m_env.port, &platform::IByteStream::received, m_env.port,
                                            [this](const QByteArray &bytes) { received(bytes); });
    // A line that fails reads as silence: the watchdog opens it again.
    m_errorConnection = QObject::connect(m_env.port, &platform::IByteStream::errorOccurred, m_env.port, [this] {
        m_env.port->close();
        m_state = ReceiveState::Idle;
    });
}

SimpleDisplay::~SimpleDisplay()
{
    // Both handlers capture this but are tied to the port's lifetime, so they must be cut here by
    // hand.
    QObject::disconnect(m_receivedConnection);
    QObject::disconnect(m_errorConnection);
    if (m_shown)
        close();
}

void SimpleDisplay::show(int indexNo)
{
    m_shown = true;
    m_state = ReceiveState::Idle;
    m_buffer.clear();
    m_started = false;
    if (m_hooks.numbers)
        m_hooks.numbers(kNone, QStringLiteral("---"));
    resetSpan(m_keeper.now());
    m_recorder = std::make_unique<SimpleRecorder>(m_keeper, indexNo);
    readDevIni();
    m_silence = 6; // the first tick opens the port
    Timer1->start();
}

void SimpleDisplay::close()
{
    // Makes a second close harmless: the record is not stored twice, and before any show there is
    // no recorder to reach.
    if (!m_shown)
        return;
    m_shown = false;
    Timer1->stop();
    m_reopenTimer->stop();
    m_env.port->close();
    m_state = ReceiveState::Idle;
    // The last record is stored with the records held in memory, so that
    // what is kept or lost is told in one text at the close.
    m_keeper.close([this] { m_recorder->close(); });
}

void SimpleDisplay::resetSpan(TDateTime t)
{
    m_spanEnd = fromMs(toMs(t) + kSpanMs);
    if (m_hooks.span)
        m_hooks.span(t, m_spanEnd, true);
}

void SimpleDisplay::readDevIni()
{
    const workerfiles::BtMessageFiles files(m_env.appDir);
    // Without the file, the name and port number read earlier stay in force.
    if (!files.exists(workerfiles::kDev))
        return;
    const workerfiles::DeviceEntry dev = workerfiles::readDevice(files.path(workerfiles::kDev), 1);
    m_btName = dev.device;
    m_btComm = dev.com;
}

void SimpleDisplay::tick()
{
    if (++m_silence < kSilentTicks)
        return;
    if (m_hooks.numbers)
        m_hooks.numbers(kNone, kNone);
    m_state = ReceiveState::Idle;
    // Half a frame from before the silence must not join bytes that arrive after the reopen.
    m_buffer.clear();
    m_recorder->silence();
    if (workerfiles::BtMessageFiles(m_env.appDir).exists(workerfiles::kDev)) {
        readDevIni();
        m_env.port->close();
        m_reopenTimer->start();
    }
    // Counting restarts, so a failed open is tried again two ticks (6 s) later.
    m_silence = 0;
}

void SimpleDisplay::reopen()
{
    if (!m_shown || m_env.port->isOpen())
        return;
    // With a port number below 1 the stream opens with the settings it already has.
    if (m_btComm > 0 && m_env.configurePort)
        m_env.configurePort(m_env.devicePath ? m_env.devicePath(m_btComm) : QString(), kBaud);
    if (m_env.port->open()) {
        m_state = ReceiveState::Receiving;
        m_buffer.clear();
    } else {
        m_env.port->close();
        m_state = ReceiveState::Idle;
    }
}

void SimpleDisplay::received(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    // Zeroed ahead of the checks below, so even bytes that are then dropped count as a sign of
    // life.
    m_silence = 0;
    // Far more than a device sends between two reads: dropped whole, so the
    // port never stalls on bytes left unread.
    if (bytes.size() + m_buffer.size() >= kDropAt) {
        m_buffer.clear();
        return;
    }
    if (m_state != ReceiveState::Receiving)
        return;
    m_buffer += bytes;
    const ValueFrameScan scan =
        scanValueFrames(reinterpret_cast<const uint8_t *>(m_buffer.constData()), size_t(m_buffer.size()));
    for (const ValueFrameEvent &e : scan.events) {
        if (e.accepted)
            handleSample(e.spo2, e.pulseRate);
        m_env.port->write(valueAnswer(e.accepted));
    }
    // A refused frame after the last accepted one stays and is answered again with the next bytes;
    // an unfinished frame stays to be completed.
    if (scan.consumed > 0)
        m_buffer.remove(0, scan.consumed);
}

void SimpleDisplay::handleSample(int spo2, int pulseRate)
{
    const qint64 ms = m_env.scheduler->nowMs();
    const TDateTime t = m_keeper.now();
    if (!m_started) {
        // 97 with a pulse of 29 does not start the display, yet once started the same sample is
        // charted.
        if (spo2 <= 0 || pulseRate < 30)
            return;
        m_started = true;
        resetSpan(t);
        if (m_hooks.started)
            m_hooks.started(t);
    }
    const SimpleRecorder::Added added = m_recorder->sample(ms, t, spo2, pulseRate);
    if (added.lineBreak && m_hooks.point)
        m_hooks.point(t, std::nullopt, std::nullopt);
    if (t > m_spanEnd)
        resetSpan(t);
    // After a gap of 11 s the sample is recorded, but the charts get a break and the numbers keep
    // their old values.
    if (added.sinceLastMs <= kLineGapMs) {
        // The cutoffs differ from those of the numbers: 25 with a pulse of 0 charts two breaks but
        // shows "25" and "--".
        if (m_hooks.point)
            m_hooks.point(t, spo2 >= 30 ? std::optional<int>(spo2) : std::nullopt,
                          pulseRate > 0 ? std::optional<int>(pulseRate) : std::nullopt);
        if (m_hooks.numbers)
            m_hooks.numbers(spo2 > 0 ? QString::number(spo2) : kNone,
                            pulseRate > 0 ? QString::number(pulseRate) : kNone);
    } else if (m_hooks.point) {
        m_hooks.point(t, std::nullopt, std::nullopt);
    }
}

} // namespace tl::live::simple
