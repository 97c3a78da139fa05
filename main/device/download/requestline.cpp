#include "device/download/requestline.h"

#include "device/download/downloadlog.h"

namespace tl::download {

namespace {

// After an answer to a request sent more than once, the next request waits
// this long beyond the spread of the sends, and for this much quiet.
constexpr qint64 kSettleMarginMs = 250;
constexpr qint64 kQuietMs = 250;

} // namespace

RequestLine::RequestLine(platform::IScheduler &scheduler, platform::IByteStream &port, platform::IByteStream *bridge)
    : m_scheduler(scheduler), m_port(port), m_bridge(bridge)
{
    connect(&m_port, &platform::IByteStream::received, this, &RequestLine::onPortBytes);
    connect(&m_port, &platform::IByteStream::errorOccurred, this,
            [this](platform::IByteStream::Error error, const QString &) {
                if (!m_bridgeLinked && lineError)
                    lineError(error);
            });
    if (m_bridge) {
        connect(m_bridge, &platform::IByteStream::received, this, &RequestLine::onBridgeBytes);
        connect(m_bridge, &platform::IByteStream::errorOccurred, this,
                [this](platform::IByteStream::Error error, const QString &) {
                    if (m_bridgeLinked && lineError)
                        lineError(error);
                });
    }
}

RequestLine::~RequestLine()
{
    m_port.disconnect(this);
    if (m_bridge)
        m_bridge->disconnect(this);
}

void RequestLine::reset()
{
    m_bridgeLinked = false;
    m_ring.clear();
    m_assembly.clear();
    m_collector.clear();
    m_settleUntilMs = 0;
    m_sends = 0;
}

void RequestLine::send(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    qCDebug(lcDownload) << "send" << bytes.toHex(' ');
    platform::IByteStream &stream = m_bridgeLinked && m_bridge ? *m_bridge : m_port;
    if (stream.write(bytes))
        m_bytesSent += bytes.size();
}

void RequestLine::onPortBytes(const QByteArray &bytes)
{
    // While the bridge carries the link the serial port is not listened to.
    if (!m_bridgeLinked)
        receive(bytes);
}

// The bridge hands over bytes only from the device's first Ack on.
void RequestLine::onBridgeBytes(const QByteArray &bytes)
{
    if (!m_bridgeLinked) {
        qCInfo(lcDownload) << "the bridge carries the link";
        m_bridgeLinked = true;
        m_port.close();
        if (bridgeLinked)
            bridgeLinked();
    }
    receive(bytes);
}

// A receive event larger than the ring is fed to it in pieces, each parsed
// before the next, so no complete answer is thrown away.
void RequestLine::receive(const QByteArray &bytes)
{
    m_bytesReceived += bytes.size();
    m_lastBytesMs = now();
    qCDebug(lcDownload) << "received" << bytes.size() << "bytes:" << bytes.left(64).toHex(' ');
    for (qsizetype from = 0; from < bytes.size(); from += RxRingSize) {
        const QByteArray piece = bytes.mid(from, RxRingSize);
        if (!m_ring.append(piece)) {
            m_ring.reset();
            m_ring.append(piece);
        }
        if (parse)
            parse();
    }
}

void RequestLine::empty()
{
    m_assembly.clear();
    m_ring.reset();
    m_collector.clear();
}

void RequestLine::begin(const QByteArray &command)
{
    empty();
    m_settleUntilMs = 0;
    m_request = command;
    m_sends = 1;
    m_firstSendMs = m_lastSendMs = now();
    send(command);
}

void RequestLine::resend()
{
    qCInfo(lcDownload) << "resend" << m_request.toHex(' ');
    ++m_sends;
    m_lastSendMs = now();
    send(m_request);
}

void RequestLine::answered()
{
    if (m_sends > 1)
        settleAfter(m_firstSendMs, m_lastSendMs);
    m_sends = 0;
}

void RequestLine::beginConnects()
{
    m_assembly.clear();
    m_connects = 0;
}

void RequestLine::sendConnect(const QByteArray &command)
{
    if (m_connects++ == 0)
        m_firstConnectMs = now();
    m_lastConnectMs = now();
    send(command);
}

void RequestLine::connectAnswered()
{
    if (m_connects > 1)
        settleAfter(m_firstConnectMs, m_lastConnectMs);
    m_connects = 0;
}

void RequestLine::settleAfter(qint64 firstSendMs, qint64 lastSendMs)
{
    m_settleUntilMs = now() + (lastSendMs - firstSendMs) + kSettleMarginMs;
    qCInfo(lcDownload) << "waiting for duplicate answers until" << m_settleUntilMs << "ms";
}

bool RequestLine::settling() const
{
    if (m_settleUntilMs == 0)
        return false;
    return now() < m_settleUntilMs || now() - m_lastBytesMs < kQuietMs;
}

} // namespace tl::download
