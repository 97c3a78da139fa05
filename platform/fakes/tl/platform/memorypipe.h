#pragma once

#include "tl/platform/bytestream.h"

#include <memory>

namespace tl::platform {

class MemoryPipe;

// One end of a MemoryPipe.
class MemoryStream final : public IByteStream
{
    Q_OBJECT

public:
    bool open() override;
    void close() override;
    bool isOpen() const override { return m_open; }
    bool write(const QByteArray &bytes) override;
    QString errorText() const override { return m_errorText; }

    // Everything written through this end, in order.
    QByteArray written;
    // The next opens fail with this text while set.
    QString openFailure;

    // Plays a transport failure.
    void injectError(Error error, const QString &text);
    // Bytes on their way to this end, not yet delivered.
    const QByteArray &pending() const { return m_pending; }

private:
    friend class MemoryPipe;
    explicit MemoryStream(MemoryPipe *pipe) : m_pipe(pipe) { }
    bool deliver();

    MemoryPipe *m_pipe;
    MemoryStream *m_peer = nullptr;
    bool m_open = false;
    QString m_errorText;
    QByteArray m_pending;
};

// Two connected stream ends: bytes written at one end arrive at the other.
// Delivery waits for pump() (so a reply never arrives inside the write that
// asked for it, as on a real line) unless immediate is set. Bytes written
// while the other end is closed are lost, as on a real line. Both ends
// start closed.
class MemoryPipe
{
public:
    MemoryPipe();
    ~MemoryPipe();

    MemoryStream &a() { return *m_a; }
    MemoryStream &b() { return *m_b; }

    // Delivers pending bytes both ways until none are left (replies written
    // by receivers included); returns the number of deliveries.
    int pump();

    bool immediate = false;

private:
    std::unique_ptr<MemoryStream> m_a;
    std::unique_ptr<MemoryStream> m_b;
};

} // namespace tl::platform
