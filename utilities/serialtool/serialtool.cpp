/*
 * Opens a serial port, sends typed commands as fixed-size blocks and logs the replies, reporting
 * to its window through hooks. connectClicked() acts as a toggle: it builds and opens a stream, or
 * closes the connected one. While open, sendClicked() writes to that stream, and the stream's
 * signals lead to received() or, on an error, to toClosed(). Each change of the connected flag or
 * lamp is followed by stateChanged.
 */
#include "serialtool.h"

#include "tl/platform/bytestream.h"
#include "tl/platform/serialports.h"

namespace tl::serialtool {

QByteArray commandBlock(const QString &text)
{
    // Checked before toLatin1(), which would pass "é" as one byte and replace characters beyond
    // Latin-1.
    for (const QChar c : text) {
        if (c.unicode() > 0x7f)
            return {};
    }
    const QByteArray ascii = text.toLatin1();
    if (ascii.size() > kMaxText)
        return {};
    // "AT" gives 5 + 2 + 2 = 9 bytes, then 247 zeros. The longest text, 248 bytes, fills 255, so a
    // NUL always ends the line.
    QByteArray block(kBlockSize, '\0');
    const QByteArray line = "SPP: " + ascii + "\r\n";
    block.replace(0, line.size(), line);
    return block;
}

QString stampText(const QDateTime &time)
{
    return time.toString(QStringLiteral("MM-dd HH:mm:ss")) + QStringLiteral(" :   ");
}

PortNumber toolPortNumber(const QString &portName)
{
    const QString tail = portName.mid(3);
    bool ok = false;
    const int number = tail.toInt(&ok, 10);
    if (!ok)
        return {0, QStringLiteral("'%1' is not a valid integer value").arg(tail)};
    if (number < 1 || number > 255)
        return {0, texts::kBadNumber};
    return {number, {}};
}

SerialTool::SerialTool(platform::SerialPortCatalogue &catalogue, StreamFactory streams, Hooks hooks,
                       std::function<QDateTime()> clock)
    : m_catalogue(catalogue), m_streams(std::move(streams)), m_hooks(std::move(hooks)), m_clock(std::move(clock))
{ }

SerialTool::~SerialTool()
{
    if (m_stream)
        m_stream->close();
}

QStringList SerialTool::portNames()
{
    QStringList names;
    for (const platform::SerialPortEntry &entry : m_catalogue.presentPorts())
        names.append(entry.portName());
    return names;
}

void SerialTool::connectClicked(const QString &portName, qint32 baud)
{
    if (portName.isEmpty()) {
        m_hooks.message(texts::kChoosePort);
        return;
    }
    const PortNumber port = toolPortNumber(portName);
    if (!port.error.isEmpty()) {
        m_hooks.message(port.error);
        return;
    }
    // The name checks above also come before a close: with an empty or refused name the port stays
    // open.
    if (m_connected) {
        toClosed();
        return;
    }
    m_stream.reset();
    const QString path = m_catalogue.devicePath(port.number);
    if (!path.isEmpty())
        m_stream = m_streams(path, baud);
    // An unknown port, a factory without a stream and a failed open all end here: yellow lamp, no
    // message.
    if (!m_stream || !m_stream->open()) {
        m_stream.reset();
        m_lamp = Lamp::Yellow;
        m_hooks.stateChanged();
        return;
    }
    // Connected only once open() has succeeded; with the stream as context, the connections end
    // with it.
    QObject::connect(m_stream.get(), &platform::IByteStream::received, m_stream.get(),
                     [this](const QByteArray &bytes) { received(bytes); });
    QObject::connect(m_stream.get(), &platform::IByteStream::errorOccurred, m_stream.get(),
                     [this](platform::IByteStream::Error error, const QString &) {
                         toClosed();
                         m_hooks.message(error == platform::IByteStream::Error::Write ? texts::kWriteFailed
                                                                                      : texts::kReadFailed);
                     });
    m_connected = true;
    m_lamp = Lamp::Lime;
    m_hooks.stateChanged();
}

void SerialTool::sendClicked(const QString &text)
{
    if (!m_stream || !m_stream->isOpen()) {
        m_hooks.message(texts::kNotOpen);
        return;
    }
    const QByteArray block = commandBlock(text);
    if (block.isEmpty()) { // the entry field lets no such text through
        m_hooks.message(texts::kWriteFailed);
        return;
    }
    if (!m_stream->write(block)) {
        toClosed();
        m_hooks.message(texts::kWriteFailed);
        return;
    }
    // Logged only after the write succeeded, without the CR and LF.
    m_hooks.appendSent(stampText(m_clock()) + QStringLiteral("SPP: ") + text);
}

void SerialTool::received(const QByteArray &bytes)
{
    if (!m_stream || !m_stream->isOpen()) {
        m_hooks.message(texts::kNotOpen);
        return;
    }
    // Handled as the adapter's reader does: in pieces of at most one
    // 256-byte buffer, each shown up to its first NUL.
    for (qsizetype at = 0; at < bytes.size(); at += kBlockSize) {
        // 300 bytes give pieces of 256 and 44, each with its own stamp; a piece starting with NUL
        // logs the stamp alone.
        const QByteArray piece = bytes.mid(at, kBlockSize);
        const qsizetype nul = piece.indexOf('\0');
        m_hooks.appendReceived(stampText(m_clock()) + QString::fromLatin1(nul < 0 ? piece : piece.left(nul)));
    }
}

void SerialTool::toClosed()
{
    // May run inside one of the stream's own signals, so deletion waits for the event loop.
    // Disconnecting first keeps close() from calling back here.
    if (m_stream) {
        m_stream->disconnect();
        m_stream->close();
        m_stream.release()->deleteLater();
    }
    m_connected = false;
    m_lamp = Lamp::Red;
    m_hooks.stateChanged();
}

} // namespace tl::serialtool
