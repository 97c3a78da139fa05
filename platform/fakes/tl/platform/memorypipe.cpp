/*
 * Carries bytes by appending each write to the other end's pending buffer. deliver() empties that
 * buffer into one received signal, so several writes made before a pump() arrive joined together.
 * With immediate set, write() delivers straight away instead.
 */
#include "tl/platform/memorypipe.h"

namespace tl::platform {

bool MemoryStream::open()
{
    if (!openFailure.isEmpty()) {
        m_errorText = openFailure;
        return false;
    }
    m_open = true;
    return true;
}

void MemoryStream::close()
{
    m_open = false;
    m_pending.clear();
}

bool MemoryStream::write(const QByteArray &bytes)
{
    if (!m_open)
        return false;
    written += bytes;
    if (m_peer->m_open) {
        m_peer->m_pending += bytes;
        if (m_pipe->immediate)
            m_peer->deliver();
    }
    return true;
}

void MemoryStream::injectError(Error error, const QString &text)
{
    m_errorText = text;
    emit errorOccurred(error, text);
}

bool MemoryStream::deliver()
{
    if (m_pending.isEmpty() || !m_open)
        return false;
    // Emptied before the signal, so bytes that arrive while receivers run are neither lost nor
    // sent twice.
    const QByteArray bytes = std::exchange(m_pending, QByteArray());
    emit received(bytes);
    return true;
}

MemoryPipe::MemoryPipe() : m_a(new MemoryStream(this)), m_b(new MemoryStream(this))
{
    m_a->m_peer = m_b.get();
    m_b->m_peer = m_a.get();
}

MemoryPipe::~MemoryPipe() = default;

int MemoryPipe::pump()
{
    int deliveries = 0;
    // Bounded: two parties that answer every delivery forever are a fault
    // in the test, not a reason to hang it.
    for (int round = 0; round < 100000; ++round) {
        // Both ends are tried in every round; a reply that a's receivers write to b waits for the
        // next one.
        const bool fromA = m_b->deliver();
        const bool fromB = m_a->deliver();
        if (!fromA && !fromB)
            break;
        deliveries += int(fromA) + int(fromB);
    }
    return deliveries;
}

} // namespace tl::platform

#include "moc_memorypipe.cpp"
