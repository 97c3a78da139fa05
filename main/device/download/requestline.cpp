#include "device/download/requestline.h"

#include "device/download/downloadlog.h"

#include <algorithm>

namespace tl::download {

namespace {

// After an answer the next request waits for this much quiet on the line:
// a copy of the answer the line repeats comes within it.
constexpr qint64 kQuietMs = 100;
// Received bytes kept while an answer is incomplete: the largest data
// answer and a bufferful of noise before it.
constexpr int kPendingLimit = 0xFFFF + kDataAnswerOverhead + 3100;
// Sends whose answers may still be owed; beyond it the oldest is forgotten.
constexpr size_t kOwedLimit = 64;
constexpr int kRecentDataSizes = 4;

} // namespace

bool AnswerExpectation::fits(const AnswerFrame &frame) const
{
    if (frame.form == form)
        return form != AnswerForm::Data || frame.bytes.size() == dataBytes + kDataAnswerOverhead;
    return (form == AnswerForm::Header || form == AnswerForm::Clock) && frame.isNak();
}

RequestLine::RequestLine(platform::IScheduler &scheduler, platform::IByteStream &port, platform::IByteStream *bridge)
    : m_scheduler(scheduler), m_port(port), m_bridge(bridge)
{
    connect(&m_port, &platform::IByteStream::received, this, &RequestLine::onPortBytes);
    connect(&m_port, &platform::IByteStream::errorOccurred, this,
            [this](platform::IByteStream::Error error, const QString &) {
                if (m_listening && !m_bridgeLinked && lineError)
                    lineError(error);
            });
    if (m_bridge) {
        connect(m_bridge, &platform::IByteStream::received, this, &RequestLine::onBridgeBytes);
        connect(m_bridge, &platform::IByteStream::errorOccurred, this,
                [this](platform::IByteStream::Error error, const QString &) {
                    if (m_listening && m_bridgeLinked && lineError)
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
    m_listening = true;
    m_pending.clear();
    m_owed.clear();
    m_recentDataSizes.clear();
    m_current = Request();
    m_request.clear();
    m_lastBytesMs = -1;
    m_dropped = 0;
}

void RequestLine::detach()
{
    m_listening = false;
    m_pending.clear();
    m_owed.clear();
}

void RequestLine::forget()
{
    m_pending.clear();
    m_owed.clear();
}

bool RequestLine::write(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return false;
    qCDebug(lcDownload) << "send" << bytes.toHex(' ');
    platform::IByteStream &stream = m_bridgeLinked && m_bridge ? *m_bridge : m_port;
    if (!stream.write(bytes))
        return false;
    m_bytesSent += bytes.size();
    return true;
}

// Only a send that went out can be answered.
bool RequestLine::sendOwed(const QByteArray &bytes)
{
    if (!write(bytes))
        return false;
    ++m_current.sends;
    m_current.lastSendMs = now();
    m_owed.push_back(Owed{m_current.serial, m_current.expect});
    while (m_owed.size() > kOwedLimit)
        m_owed.pop_front();
    return true;
}

void RequestLine::newRequest(AnswerExpectation expect, qint64 windowMs)
{
    m_current = Request();
    m_current.serial = m_nextSerial++;
    m_current.expect = expect;
    m_current.windowMs = windowMs;
    m_current.lastSendMs = now();
    if (expect.form == AnswerForm::Data) {
        m_recentDataSizes.removeAll(expect.dataBytes);
        m_recentDataSizes.prepend(expect.dataBytes);
        m_recentDataSizes = m_recentDataSizes.mid(0, kRecentDataSizes);
    }
}

void RequestLine::begin(const QByteArray &command, AnswerExpectation expect, qint64 windowMs)
{
    newRequest(expect, windowMs);
    m_request = command;
    sendOwed(command);
}

void RequestLine::resend()
{
    qCInfo(lcDownload) << "resend" << m_request.toHex(' ');
    sendOwed(m_request);
}

// Connects that follow each other are one request: an Ack to any of them
// tells the same (the device is there), so a slow device's Ack to an
// earlier burst answers the burst now sent.
void RequestLine::beginConnects(qint64 windowMs)
{
    if (m_current.connects) {
        m_current.windowMs = windowMs;
        m_current.answers = 0;
        return;
    }
    newRequest(AnswerExpectation{AnswerForm::Short, 0}, windowMs);
    m_current.connects = true;
}

void RequestLine::sendConnect(const QByteArray &command)
{
    m_request = command;
    sendOwed(command);
}

int RequestLine::owedEarlier() const
{
    int n = 0;
    for (const Owed &o : m_owed)
        n += o.serial != m_current.serial;
    return n;
}

bool RequestLine::settling() const
{
    const qint64 t = now();
    if (m_current.answers > 0 && m_current.answers < m_current.sends && t < m_current.lastSendMs + m_current.windowMs)
        return true;
    return m_lastBytesMs >= 0 && t - m_lastBytesMs < kQuietMs;
}

void RequestLine::onPortBytes(const QByteArray &bytes)
{
    // While the bridge carries the link the serial port is not listened to.
    if (m_listening && !m_bridgeLinked)
        receive(bytes);
}

// The bridge hands over bytes only from the device's first Ack on.
void RequestLine::onBridgeBytes(const QByteArray &bytes)
{
    if (!m_listening)
        return;
    if (!m_bridgeLinked) {
        qCInfo(lcDownload) << "the bridge carries the link";
        m_bridgeLinked = true;
        m_port.close();
        // What the serial port said is no answer on the bridge.
        forget();
        if (bridgeLinked)
            bridgeLinked();
        // The bridge sent the connect these bytes answer itself.
        m_owed.push_back(Owed{m_current.serial, AnswerExpectation{AnswerForm::Short, 0}});
        ++m_current.sends;
    }
    receive(bytes);
}

void RequestLine::receive(const QByteArray &bytes)
{
    m_bytesReceived += bytes.size();
    m_lastBytesMs = now();
    qCDebug(lcDownload) << "received" << bytes.size() << "bytes:" << bytes.left(64).toHex(' ');
    m_pending.append(bytes);
    if (m_pending.size() > kPendingLimit)
        m_pending.remove(0, m_pending.size() - kPendingLimit);
    if (m_current.answers == 0 && m_current.sends > 0 && bytesArrived)
        bytesArrived();
    // An answer handler may pump events (a message box) and so bring more
    // bytes: they wait in the buffer for the loop below.
    if (m_receiving)
        return;
    m_receiving = true;
    takeAnswers();
    m_receiving = false;
}

QList<int> RequestLine::dataSizes() const
{
    QList<int> sizes;
    for (const Owed &o : m_owed) {
        if (o.expect.form == AnswerForm::Data && !sizes.contains(o.expect.dataBytes))
            sizes << o.expect.dataBytes;
    }
    for (int n : m_recentDataSizes) {
        if (!sizes.contains(n))
            sizes << n;
    }
    return sizes;
}

void RequestLine::takeAnswers()
{
    while (m_listening && !m_pending.isEmpty()) {
        const AnswerScan scan = scanAnswer(m_pending, dataSizes());
        if (scan.skipped > 0)
            qCDebug(lcDownload) << "passed over" << scan.skipped << "bytes";
        if (scan.result != AnswerScan::Found) {
            m_pending.remove(0, scan.skipped);
            return;
        }
        m_pending.remove(0, scan.skipped + scan.frame.bytes.size());
        attribute(scan.frame);
    }
}

void RequestLine::attribute(const AnswerFrame &frame)
{
    const auto fitting =
        std::find_if(m_owed.begin(), m_owed.end(), [&](const Owed &o) { return o.expect.fits(frame); });
    if (fitting == m_owed.end()) {
        // A copy the line repeated, or noise that looks like an answer.
        ++m_dropped;
        qCInfo(lcDownload) << "dropped an answer no send owes:" << frame.bytes.left(20).toHex(' ');
        return;
    }
    // The device answers in turn: the sends before the one answered got no
    // answer and never will.
    const int serial = fitting->serial;
    m_owed.erase(m_owed.begin(), fitting + 1);
    if (serial != m_current.serial) {
        ++m_dropped;
        qCInfo(lcDownload) << "dropped a late answer to an earlier request:" << frame.bytes.left(20).toHex(' ');
        return;
    }
    ++m_current.answers;
    if (answer)
        answer(frame);
}

} // namespace tl::download

#include "moc_requestline.cpp"
