#pragma once

#include "device/download/rxbuffers.h"

#include <tl/platform/bytestream.h>
#include <tl/platform/scheduler.h>

#include <QByteArray>
#include <QObject>

#include <functional>

namespace tl::download {

// The line to the device as the download engine uses it: the stream that
// carries the link (the serial port, or the HID bridge once the device
// answered through it), the receive ring and assembly buffer, and the
// request that awaits its answer with its sends.
//
// A request sent more than once may be answered more than once. After its
// answer the next request waits as long as the sends were apart, plus a
// margin, and until the line has been quiet; it then empties the buffers,
// so a late duplicate never lands in the next request's answer.
class RequestLine : public QObject
{
    Q_OBJECT

public:
    RequestLine(platform::IScheduler &scheduler, platform::IByteStream &port, platform::IByteStream *bridge);
    ~RequestLine() override;

    // Called after each piece of received bytes was put in the ring.
    std::function<void()> parse;
    // The bridge handed over its first bytes: it carries the link now.
    std::function<void()> bridgeLinked;
    std::function<void(platform::IByteStream::Error)> lineError;

    bool bridgeCarriesLink() const { return m_bridgeLinked; }
    // A new run: buffers emptied, the serial port carries the link again.
    void reset();
    void send(const QByteArray &bytes);

    // A request whose answer starts a fresh receive: whatever came before
    // it is dropped.
    void begin(const QByteArray &command);
    // The awaiting request once more.
    void resend();
    // The awaited answer came.
    void answered();
    // DownloadConnect of a burst (answered by the first Ack of the burst).
    void beginConnects();
    void sendConnect(const QByteArray &command);
    void connectAnswered();
    // True while duplicates of the last answer may still come.
    bool settling() const;
    void empty();

    RxRing &ring() { return m_ring; }
    RxAssembly &assembly() { return m_assembly; }
    // Short answers gathered up to their size.
    QByteArray &collector() { return m_collector; }
    const QByteArray &request() const { return m_request; }
    int sends() const { return m_sends; }
    qint64 bytesReceived() const { return m_bytesReceived; }
    qint64 bytesSent() const { return m_bytesSent; }

private:
    void onPortBytes(const QByteArray &bytes);
    void onBridgeBytes(const QByteArray &bytes);
    void receive(const QByteArray &bytes);
    void settleAfter(qint64 firstSendMs, qint64 lastSendMs);
    qint64 now() const { return m_scheduler.nowMs(); }

    platform::IScheduler &m_scheduler;
    platform::IByteStream &m_port;
    platform::IByteStream *m_bridge;
    bool m_bridgeLinked = false;
    RxRing m_ring;
    RxAssembly m_assembly;
    QByteArray m_collector;

    QByteArray m_request;
    int m_sends = 0;
    qint64 m_firstSendMs = 0;
    qint64 m_lastSendMs = 0;
    int m_connects = 0;
    qint64 m_firstConnectMs = 0;
    qint64 m_lastConnectMs = 0;
    // No new request before this time and before a quiet spell.
    qint64 m_settleUntilMs = 0;
    qint64 m_lastBytesMs = -1;
    qint64 m_bytesReceived = 0;
    qint64 m_bytesSent = 0;
};

} // namespace tl::download
