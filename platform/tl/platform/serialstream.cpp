#include "tl/platform/serialstream.h"

#include <QSerialPort>

namespace tl::platform {

SerialStream::SerialStream(QString devicePath, SerialSettings settings, QObject *parent)
    : IByteStream(parent), m_devicePath(std::move(devicePath)), m_settings(settings), m_port(new QSerialPort(this))
{
    connect(m_port, &QSerialPort::readyRead, this, &SerialStream::readAvailable);
    connect(m_port, &QSerialPort::errorOccurred, this,
            [this](QSerialPort::SerialPortError error) { onError(int(error)); });
}

SerialStream::~SerialStream()
{
    // No error signals from a port going away with us.
    m_port->disconnect(this);
}

bool SerialStream::setSettings(const SerialSettings &settings)
{
    m_settings = settings;
    return !m_port->isOpen() || applySettings();
}

bool SerialStream::applySettings()
{
    static const QSerialPort::Parity kParity[] = {QSerialPort::NoParity, QSerialPort::OddParity,
                                                  QSerialPort::EvenParity, QSerialPort::MarkParity,
                                                  QSerialPort::SpaceParity};
    static const QSerialPort::StopBits kStop[] = {QSerialPort::OneStop, QSerialPort::OneAndHalfStop,
                                                  QSerialPort::TwoStop};
    const int dataBits = qBound(5, m_settings.dataBits, 8);
    const bool ok =
        m_port->setBaudRate(m_settings.baud) && m_port->setDataBits(static_cast<QSerialPort::DataBits>(dataBits))
        && m_port->setParity(kParity[int(m_settings.parity)]) && m_port->setStopBits(kStop[int(m_settings.stopBits)])
        && m_port->setFlowControl(QSerialPort::NoFlowControl);
    if (!ok)
        m_errorText = m_port->errorString();
    return ok;
}

bool SerialStream::open()
{
    if (m_port->isOpen())
        return true;
    m_port->setPortName(m_devicePath);
    if (!m_port->open(QIODevice::ReadWrite)) {
        m_errorText = m_port->errorString();
        return false;
    }
    if (!applySettings()) {
        m_port->close();
        return false;
    }
    m_errorText.clear();
    return true;
}

void SerialStream::close()
{
    if (m_port->isOpen()) {
        // Writes are queued until the event loop runs: a command sent just
        // before closing ("SPP:setScan off") must still go out.
        m_port->flush();
        m_port->close();
    }
}

bool SerialStream::isOpen() const { return m_port->isOpen(); }

bool SerialStream::write(const QByteArray &bytes)
{
    if (!m_port->isOpen())
        return false;
    return m_port->write(bytes) == bytes.size();
}

void SerialStream::readAvailable()
{
    const QByteArray bytes = m_port->readAll();
    if (!bytes.isEmpty())
        emit received(bytes);
}

void SerialStream::onError(int code)
{
    const auto error = static_cast<QSerialPort::SerialPortError>(code);
    switch (error) {
    case QSerialPort::ReadError:
    case QSerialPort::ResourceError: {
        m_errorText = m_port->errorString();
        // A port whose device went away keeps failing; close it once and
        // let the owner decide what follows.
        if (error == QSerialPort::ResourceError && m_port->isOpen())
            m_port->close();
        emit errorOccurred(Error::Line, m_errorText);
        break;
    }
    case QSerialPort::WriteError:
        m_errorText = m_port->errorString();
        emit errorOccurred(Error::Write, m_errorText);
        break;
    default:
        // Open failures are answered by open(); the others do not occur
        // without flow control and blocking calls.
        break;
    }
}

} // namespace tl::platform

#include "moc_serialstream.cpp"
