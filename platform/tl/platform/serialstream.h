#pragma once

#include "tl/platform/bytestream.h"

class QSerialPort;

namespace tl::platform {

struct SerialSettings {
    enum class Parity { None, Odd, Even, Mark, Space };
    enum class StopBits { One, OneAndHalf, Two };

    qint32 baud = 9600;
    int dataBits = 8; // 5..8
    Parity parity = Parity::None;
    StopBits stopBits = StopBits::One;
};

// A serial port by device path, without flow control. Settings may change
// while the port is open; they apply at once.
class SerialStream final : public IByteStream
{
    Q_OBJECT

public:
    explicit SerialStream(QString devicePath, SerialSettings settings = {}, QObject *parent = nullptr);
    ~SerialStream() override;

    const QString &devicePath() const { return m_devicePath; }
    // Takes effect at the next open.
    void setDevicePath(const QString &devicePath) { m_devicePath = devicePath; }
    const SerialSettings &settings() const { return m_settings; }
    bool setSettings(const SerialSettings &settings);

    bool open() override;
    void close() override;
    bool isOpen() const override;
    bool write(const QByteArray &bytes) override;
    QString errorText() const override { return m_errorText; }

private:
    bool applySettings();
    void readAvailable();
    void onError(int error);

    QString m_devicePath;
    SerialSettings m_settings;
    QSerialPort *m_port;
    QString m_errorText;
};

} // namespace tl::platform
