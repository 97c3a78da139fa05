/*
 * Passes bytes to a callback, losing or altering some and cutting the rest into timed pieces when
 * asked. send applies the faults once, then delivers directly or queues; a single-shot timer hands
 * out one piece per firing and is restarted while pieces remain.
 */
#include "linefaults.h"

namespace tl::sim {

FaultyLine::FaultyLine(platform::IScheduler &scheduler, std::function<void(const QByteArray &)> deliver)
    : m_scheduler(scheduler), m_deliver(std::move(deliver)), m_random(1)
{
    m_timer = m_scheduler.createTimer([this] { deliverNext(); });
    m_timer->setSingleShot(true);
}

FaultyLine::~FaultyLine() = default;

void FaultyLine::setFaults(const LineFaults &faults)
{
    m_faults = faults;
    // Reseeding makes the same traffic meet the same faults again.
    m_random.seed(faults.seed);
}

int FaultyLine::pendingBytes() const
{
    int n = 0;
    for (const QByteArray &b : m_queue)
        n += int(b.size());
    return n;
}

void FaultyLine::send(const QByteArray &bytes)
{
    if (m_faults.silent)
        return;
    QByteArray out;
    out.reserve(bytes.size());
    std::uniform_real_distribution<double> chance(0, 1);
    std::uniform_int_distribution<int> flip(1, 255);
    for (char c : bytes) {
        if (m_faults.loseRate > 0 && chance(m_random) < m_faults.loseRate)
            continue;
        // flip starts at 1, so a corrupted byte always differs from the one sent.
        if (m_faults.corruptRate > 0 && chance(m_random) < m_faults.corruptRate)
            c = char(uint8_t(c) ^ uint8_t(flip(m_random)));
        out += c;
    }
    if (out.isEmpty())
        return;
    // Direct delivery needs an empty queue, or new bytes would overtake waiting pieces.
    if (m_faults.pieceSize <= 0 && m_queue.isEmpty()) {
        m_deliver(out);
        return;
    }
    const int piece = m_faults.pieceSize > 0 ? m_faults.pieceSize : int(out.size());
    for (qsizetype i = 0; i < out.size(); i += piece)
        m_queue.append(out.mid(i, piece));
    if (!m_timer->isActive())
        m_timer->start(m_faults.pieceDelayMs);
}

void FaultyLine::deliverNext()
{
    if (m_queue.isEmpty())
        return;
    m_deliver(m_queue.takeFirst());
    if (!m_queue.isEmpty())
        m_timer->start(m_faults.pieceDelayMs);
}

} // namespace tl::sim
