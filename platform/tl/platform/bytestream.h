#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

namespace tl::platform {

// One byte stream for every transport (serial port, HID bridge, Bluetooth
// serial port, an in-memory pipe in tests). Protocol code sees only this.
// Bytes arrive through received() on the stream's thread, in order; errors
// while open arrive through errorOccurred().
class IByteStream : public QObject
{
    Q_OBJECT

public:
    enum class Error {
        Line,  // the line failed while open (device gone, read error)
        Write, // bytes could not be written
    };
    Q_ENUM(Error)

    using QObject::QObject;

    // False (with errorText()) when the transport cannot be opened.
    virtual bool open() = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // Queues the bytes for sending; false when the stream is not open or
    // refused them.
    virtual bool write(const QByteArray &bytes) = 0;
    // The last failure's text (open or error), for traces.
    virtual QString errorText() const = 0;

signals:
    void received(const QByteArray &bytes);
    void errorOccurred(tl::platform::IByteStream::Error error, const QString &text);
};

} // namespace tl::platform
