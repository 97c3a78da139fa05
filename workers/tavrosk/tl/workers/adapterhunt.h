#pragma once

#include "tl/platform/serialports.h"
#include "tl/workerfiles.h"

#include <QByteArray>
#include <QList>
#include <QObject>

#include <memory>

namespace tl::platform {
class IByteStream;
class IScheduler;
class ITimer;
} // namespace tl::platform

namespace tl::workers {

class TavroskServer;

// The serial ports the adapter hunt walks and their streams.
class IAdapterPorts
{
public:
    virtual ~IAdapterPorts() = default;
    // The ports present now, each with its number.
    virtual QList<platform::SerialPortEntry> presentPorts() = 0;
    // The stream of a port at 115,200 baud, not yet open; kept by the ports
    // object, the same one for a path every time.
    virtual platform::IByteStream *stream(const QString &devicePath) = 0;
};

// The server's search for a serial Bluetooth adapter: every 3 s it takes a
// port (each twice, the highest number first), resets the adapter and
// starts its scan, reads the scan reports and, when one names an accepted
// device, reports that device with the adapter's COM number.
class AdapterHunt final : public QObject
{
    Q_OBJECT
public:
    static constexpr int kTickMs = 3000;
    static constexpr int kBufferBytes = 3000;
    static constexpr int kKeepAbove = 2000;
    static constexpr int kKeepBytes = 200;
    // The disconnect text this program sends (with its blank).
    static constexpr char kDisconnect[] = "SPP: disconnect";

    AdapterHunt(TavroskServer &server, platform::IScheduler &scheduler, IAdapterPorts &ports);
    ~AdapterHunt() override;

    void start();
    // The hunt ends (the classic path reported): timer stopped, port closed.
    void stop();
    // The exit steps: stop; on an open port "SPP: disconnect" and
    // "SPP:setScan off" first.
    void finish();

    bool isActive() const;
    bool found() const { return m_found; }
    QString currentPort() const { return m_streamPath; }
    const QByteArray &buffer() const { return m_buffer; }

    // Received bytes (the stream's received signal); public for tests.
    void receive(const QByteArray &bytes);

private:
    void tick();
    void step();
    void closePort();
    bool send(const char *text);
    void receivePiece(const QByteArray &piece);
    void parse();

    TavroskServer &m_server;
    IAdapterPorts &m_ports;
    std::unique_ptr<platform::ITimer> m_timer;
    std::unique_ptr<platform::ITimer> m_stepTimer;
    int m_stepNo = 0;
    platform::IByteStream *m_stream = nullptr;
    QString m_streamPath;
    int m_streamCom = 0;
    QMetaObject::Connection m_connection;
    int m_index = 0;
    bool m_toggle = false;
    int m_receiveMode = 0;
    bool m_found = false;
    bool m_parsing = false;
    QByteArray m_buffer;
    QList<workerfiles::ScannedDevice> m_bdeList; // as BTbdeDev.ini holds it
    bool m_bdeWritten = false;
};

} // namespace tl::workers
