/*
 * An in-memory port that routes written bytes to the model behind the configured path, and the
 * model's answers back as received signals. Attach and configure come before open, which fails for
 * an unknown path.
 */
#include "simserialports.h"

namespace tl::sim {

void SimSerialPort::attach(const QString &devicePath, OximeterModel *model)
{
    m_devices.insert(devicePath, model);
    if (model) {
        // The model keeps a pointer to this port, so the port must outlive its transmissions.
        // Bytes sent while closed or switched to another path are lost.
        model->transmit = [this, devicePath](const QByteArray &bytes) {
            if (m_open && m_path == devicePath)
                emit received(bytes);
        };
    }
}

void SimSerialPort::configure(const QString &devicePath, qint32 baud)
{
    m_path = devicePath;
    // Zero or less keeps the previous rate.
    if (baud > 0)
        m_baud = baud;
}

bool SimSerialPort::open()
{
    if (!m_devices.contains(m_path)) {
        m_error = QStringLiteral("No such port: ") + m_path;
        return false;
    }
    m_open = true;
    opens.append({m_path, m_baud});
    return true;
}

void SimSerialPort::close() { m_open = false; }

bool SimSerialPort::write(const QByteArray &bytes)
{
    if (!m_open)
        return false;
    written[m_path] += bytes;
    // With no model the write still succeeds and is recorded.
    if (OximeterModel *model = m_devices.value(m_path))
        model->receive(bytes, m_baud);
    return true;
}

platform::SerialPortEntry portEntry(int number, const QString &devicePath, platform::SerialPortKind kind)
{
    platform::SerialPortEntry e;
    e.number = number;
    e.devicePath = devicePath;
    e.kind = kind;
    return e;
}

} // namespace tl::sim

#include "moc_simserialports.cpp"
