#pragma once

// In-memory serial ports for fast tests: one stream the engine opens by
// device path and baud, with an oximeter model (or nothing) behind each
// path. Answers arrive as separate data events, in virtual time.

#include "oximetermodel.h"

#include <tl/platform/bytestream.h>
#include <tl/platform/serialports.h>

#include <QMap>

namespace tl::sim {

class SimSerialPort final : public platform::IByteStream
{
    Q_OBJECT

public:
    using IByteStream::IByteStream;

    // A device behind a path; null for a port where nothing answers.
    void attach(const QString &devicePath, OximeterModel *model);
    // As the engine's configurePort: takes effect at the next open.
    void configure(const QString &devicePath, qint32 baud);

    bool open() override;
    void close() override;
    bool isOpen() const override { return m_open; }
    bool write(const QByteArray &bytes) override;
    QString errorText() const override { return m_error; }

    const QString &devicePath() const { return m_path; }
    qint32 baud() const { return m_baud; }
    // Everything written per path, and the opens per path with their baud.
    QMap<QString, QByteArray> written;
    QList<QPair<QString, qint32>> opens;

private:
    QMap<QString, OximeterModel *> m_devices;
    QString m_path;
    qint32 m_baud = 38400;
    bool m_open = false;
    QString m_error;
};

// Port entries numbered as the catalogue would, for listPorts.
platform::SerialPortEntry portEntry(int number, const QString &devicePath,
                                    platform::SerialPortKind kind = platform::SerialPortKind::Plain);

} // namespace tl::sim
