#pragma once

// The receive path of a serial link (download, live views): a bounded ring
// the transport writes into, and the assembly buffer the parser scans.

#include <QByteArray>

#include <functional>

namespace tl {

inline constexpr int RxRingSize = 3000;
// The assembly buffer holds 3101 bytes; it is emptied before it would pass
// 3100, and copying into it stops there.
inline constexpr int RxAssemblyLimit = 3100;

// One writer, one reader, both on the session's thread. A data event of
// more than RxRingSize bytes is refused whole (the caller empties the
// assembly too), so nothing is ever overwritten unread.
class RxRing
{
public:
    // False (and nothing stored) when the bytes do not fit.
    bool append(const QByteArray &bytes);
    int available() const { return int(m_bytes.size() - m_read); }
    // Takes up to `max` bytes.
    QByteArray take(int max);
    // ResetRxRing: positions back to the start (pending bytes dropped).
    void reset();
    // ClearRxRing: as reset, and the byte store freed.
    void clear();

private:
    QByteArray m_bytes;
    qsizetype m_read = 0;
};

// RxAssembly with the consume rule of the parser.
class RxAssembly
{
public:
    const QByteArray &bytes() const { return m_bytes; }
    int size() const { return int(m_bytes.size()); }
    bool isEmpty() const { return m_bytes.isEmpty(); }
    // Moves what the ring has, emptying first when the buffer is nearly
    // full and stopping at the limit (the rest stays in the ring).
    void fillFrom(RxRing &ring);
    // Drops the first n bytes.
    void consume(int n);
    // Takes up to n bytes from the front.
    QByteArray takeFront(int n);
    void clear() { m_bytes.clear(); }

private:
    QByteArray m_bytes;
};

// Hands a received block to the parser in pieces of at most RxRingSize,
// running `parse` after each piece. A piece the ring cannot take (the parser
// fell behind) resyncs the link: ring and assembly are emptied, so no stale
// byte is parsed twice, and the piece starts afresh.
void feedReceived(RxRing &ring, RxAssembly &assembly, const QByteArray &bytes, const std::function<void()> &parse);

} // namespace tl
