/*
 * Supplies the steps a port hunt is built from: listing and ordering the ports, walking them with
 * a cursor, testing one in the slot, and sending the adapter its texts once a port is open. The
 * test slot and the tick count are references into the hunt's variables, so those must outlive the
 * objects here. Timer ticks and preamble steps run later from the scheduler, inside a scope of the
 * hunt's notes.
 */
#include "live/porthunt/porthunt.h"

#include <algorithm>

namespace tl::live {

std::unique_ptr<platform::ITimer> scopedTimer(platform::IScheduler &scheduler, NoteQueue &notes, int intervalMs,
                                              std::function<void()> tick)
{
    // Holds notes by reference, so the queue must outlive the timer.
    auto timer = scheduler.createTimer([&notes, tick = std::move(tick)] {
        NoteQueue::Scope scope(notes);
        tick();
    });
    timer->setInterval(intervalMs);
    return timer;
}

PortKind portKind(const platform::SerialPortEntry &entry)
{
    const QString pair = entry.pair().toUpper();
    return {pair.contains(QLatin1String("\\USB")), pair.contains(QLatin1String("\\BTH"))};
}

QList<platform::SerialPortEntry> sortedPorts(const std::function<QList<platform::SerialPortEntry>()> &list,
                                             int maxPorts)
{
    QList<platform::SerialPortEntry> ports = list ? list() : QList<platform::SerialPortEntry>();
    std::stable_sort(ports.begin(), ports.end(), [](const auto &a, const auto &b) { return a.number < b.number; });
    // Cut after sorting, so the highest numbers drop out: 7, 3, 5 with a limit of 2 leaves 3, 5.
    if (ports.size() > maxPorts)
        ports.resize(maxPorts);
    return ports;
}

void PortCursor::advance()
{
    // With baudTCnt 2, port 3 step 0 goes to step 1, then to port 2 step 0; after moveOn() it goes
    // to port 2 at once.
    if (baudIdx < baudTCnt - 1) {
        ++baudIdx;
    } else {
        portIdx = std::max(kLowest, portIdx - 1);
        baudIdx = 0;
    }
}

bool PortCursor::wrap(int count)
{
    if (onList(count))
        return false;
    // With no ports this sets 0 and returns true each time, so check the count before indexing
    // with portIdx - 1.
    portIdx = count;
    baudIdx = 0;
    return true;
}

bool PortCursor::pointAt(const QList<platform::SerialPortEntry> &ports, int number)
{
    const auto it = std::find_if(ports.begin(), ports.end(), [&](const auto &p) { return p.number == number; });
    if (it == ports.end())
        return false;
    portIdx = int(it - ports.begin()) + 1;
    return true;
}

PortTestSlot::PortTestSlot(platform::IPortTester *tester, int &slot) : m_tester(tester), m_slot(slot)
{
    // m_context is the receiver, so the connection ends with this object and no late result
    // reaches it.
    if (m_tester)
        QObject::connect(m_tester, &platform::IPortTester::finished, &m_context,
                         [this](quint64 sequence, bool opened) { finished(sequence, opened); });
}

quint64 PortTestSlot::start(const QString &devicePath, qint32 baud)
{
    m_slot = 1;
    // Without a tester the sequence is 0, which finished() never takes: the slot stays 1 until
    // abandon().
    m_sequence = m_tester ? m_tester->test(devicePath, baud) : 0;
    return m_sequence;
}

void PortTestSlot::abandon()
{
    m_slot = 0;
    m_sequence = 0;
}

void PortTestSlot::finished(quint64 sequence, bool opened)
{
    const bool taken = sequence != 0 && sequence == m_sequence && m_slot == 1;
    if (taken)
        m_slot = opened ? -1 : -2;
    if (resultSeen)
        resultSeen(sequence, opened, taken);
}

AdapterConnectRequest::AdapterConnectRequest(platform::IScheduler &scheduler, NoteQueue &notes, int intervalMs,
                                             int &ticks, Hooks hooks)
    : m_hooks(std::move(hooks)), m_ticks(ticks), m_timer(scopedTimer(scheduler, notes, intervalMs, [this] { tick(); })),
      m_steps(scheduler)
{ }

void AdapterConnectRequest::startNow(int intervalMs)
{
    m_ticks = 0;
    m_timer->setInterval(intervalMs);
    // This request counts as the first of ten, so nine timer ticks follow; after restart() all ten
    // come from the timer.
    tick();
    m_timer->start();
}

void AdapterConnectRequest::restart()
{
    m_ticks = 0;
    m_timer->start();
}

void AdapterConnectRequest::stopAll()
{
    m_timer->stop();
    // A connection interval may still be waiting its 200 ms; stopping the timer alone would let it
    // go out.
    m_steps.cancel();
}

void AdapterConnectRequest::tick()
{
    if (m_hooks.halted && m_hooks.halted()) {
        m_timer->stop();
        return;
    }
    // Counted even when nothing can be sent, so a closed port does not prolong the request.
    ++m_ticks;
    if (m_hooks.portOpen() && !m_hooks.address().isEmpty()) {
        const QString address = m_hooks.address();
        if (!m_hooks.sendable || m_hooks.sendable(address)) {
            m_hooks.send(frames::sppConnectText(address.toStdString()));
            m_steps.then(kIntervalDelayMs, [this] { m_hooks.send(frames::kSppConnInterval); });
        }
    }
    if (m_ticks >= kTicks) {
        if (m_hooks.zeroAtEnd)
            m_ticks = 0;
        m_timer->stop();
    }
}

void queueAdapterPreamble(platform::StepQueue &steps, NoteQueue &notes, const AdapterPreamble &p,
                          const AdapterPreambleHooks &hooks)
{
    // With the default waits the texts go out at 50, 100 (disconnect), 150 (scan off), 230 and 280
    // ms (scan on).
    const auto step = [&steps, &notes](int delayMs, std::function<void()> run) {
        steps.then(delayMs, [&notes, run = std::move(run)] {
            NoteQueue::Scope scope(notes);
            run();
        });
    };
    // The queued steps keep these views, not copies, so the text behind them must last until they
    // ran.
    const std::string_view disconnect = frames::sppText(frames::SppVerb::Disconnect, p.disconnectEnding);
    const std::string_view scanOff = frames::sppText(frames::SppVerb::ScanOff, p.scanOffEnding);
    const std::string_view scanOn = frames::sppText(frames::SppVerb::ScanOn, p.scanOnEnding);
    const bool doneInStep = p.doneMs == AdapterPreamble::kSameStep;
    // Without a "scan on" there is no later step to listen from, so "scan off" takes it over and
    // listen() still runs once.
    const bool listenAtScanOff = !p.listenAtScanOn || p.scanOns == 0;

    for (int i = 0; i < p.disconnects; ++i)
        step(i == 0 ? p.settleMs : AdapterPreamble::kGapMs, [hooks, disconnect] { hooks.send(disconnect); });
    step(p.scanOffMs, [hooks, scanOff, listenAtScanOff, last = doneInStep && p.scanOns == 0] {
        hooks.send(scanOff);
        if (listenAtScanOff)
            hooks.listen();
        if (last)
            hooks.done();
    });
    for (int i = 0; i < p.scanOns; ++i) {
        const bool first = i == 0;
        const bool last = i == p.scanOns - 1;
        step(first ? p.scanOnMs : AdapterPreamble::kGapMs,
             [hooks, scanOn, listen = first && !listenAtScanOff, done = last && doneInStep] {
                 if (listen)
                     hooks.listen();
                 hooks.send(scanOn);
                 if (done)
                     hooks.done();
             });
    }
    if (!doneInStep)
        step(p.doneMs, [hooks] { hooks.done(); });
}

} // namespace tl::live
