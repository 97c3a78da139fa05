/*
 * Carries received bytes from a bounded ring to the buffer a parser scans. feedReceived stores a
 * block in the ring piece by piece and runs the callback after each. The callback has to move the
 * bytes on with fillFrom and drop what it has used with consume, or the ring fills up.
 */
#include "tl/rxbuffers.h"

namespace tl {

bool RxRing::append(const QByteArray &bytes)
{
    if (available() + bytes.size() > RxRingSize)
        return false;
    // Bytes already taken stay in front until here; dropping them keeps the store from growing.
    if (m_read > 0) {
        m_bytes.remove(0, m_read);
        m_read = 0;
    }
    m_bytes.append(bytes);
    return true;
}

QByteArray RxRing::take(int max)
{
    const int n = qMin(max, available());
    QByteArray out = m_bytes.mid(m_read, n);
    m_read += n;
    if (m_read == m_bytes.size()) {
        m_bytes.resize(0);
        m_read = 0;
    }
    return out;
}

void RxRing::reset()
{
    m_bytes.resize(0);
    m_read = 0;
}

void RxRing::clear()
{
    m_bytes = QByteArray();
    m_read = 0;
}

void RxAssembly::fillFrom(RxRing &ring)
{
    if (ring.available() == 0)
        return;
    // From 3081 bytes on, the unparsed content is dropped, so there is always room for at least 20
    // new bytes.
    if (m_bytes.size() + 20 > RxAssemblyLimit)
        m_bytes.clear();
    m_bytes.append(ring.take(RxAssemblyLimit - int(m_bytes.size())));
}

void RxAssembly::consume(int n) { m_bytes.remove(0, qBound(0, n, int(m_bytes.size()))); }

QByteArray RxAssembly::takeFront(int n)
{
    QByteArray front = m_bytes.left(n);
    consume(int(front.size()));
    return front;
}

void feedReceived(RxRing &ring, RxAssembly &assembly, const QByteArray &bytes, const std::function<void()> &parse)
{
    for (qsizetype from = 0; from < bytes.size(); from += RxRingSize) {
        const QByteArray piece = bytes.mid(from, RxRingSize);
        if (!ring.append(piece)) {
            ring.reset();
            assembly.clear();
            // A piece is at most RxRingSize long, so it fits the ring just emptied.
            ring.append(piece);
        }
        if (parse)
            parse();
    }
}

} // namespace tl
