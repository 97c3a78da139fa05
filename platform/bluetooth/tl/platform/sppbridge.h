#pragma once

#include "tl/platform/bluetooth.h"
#include "tl/platform/pseudoterminal.h"

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace tl::platform {

// Where a bridged link's serial port becomes visible to the main program.
// The workers hand every pty slave they bridge to one of these; the suite's
// published-port catalogue implements it, PortNumberBook is the stand-alone
// one.
class IPortPublisher
{
public:
    virtual ~IPortPublisher() = default;
    // The pty at slavePath now carries the link to the device at address;
    // the COM number the main program knows the port by, or 0 when refused.
    virtual int publishPort(const QString &address, const QString &slavePath) = 0;
    // The port of that address is gone (its master is already closed).
    virtual void withdrawPort(const QString &address, int com) = 0;
};

// Hands out COM numbers, the same one to an address every time in a run,
// and keeps the ports published now.
class PortNumberBook final : public IPortPublisher
{
public:
    explicit PortNumberBook(int firstCom = 40) : m_next(firstCom) { }

    int publishPort(const QString &address, const QString &slavePath) override;
    void withdrawPort(const QString &address, int com) override;

    // The slave path of a published COM number; empty when none.
    QString pathOf(int com) const { return m_paths.value(com); }
    QMap<int, QString> ports() const { return m_paths; }

private:
    int m_next;
    QMap<QString, int> m_numbers; // by address, kept for the run
    QMap<int, QString> m_paths;   // published now
};

// Moves bytes both ways between a connected serial-link socket and the
// master of a raw pseudo-terminal, through two bounded buffers: when one is
// full the bridge stops reading its source, so the link's own flow control
// holds the sender back and nothing is dropped or grows without bound.
// A hang-up of the device (end of file or an error on the socket) closes the
// master, so whoever has the slave open sees the line fail; close() ends the
// link from our side the same way. Runs on the owner's event loop.
class SppBridge final : public QObject
{
    Q_OBJECT
public:
    static constexpr int kBufferBytes = 16 * 1024;

    // Takes the socket (closed with the bridge). onHangUp runs once, queued,
    // when the device ended the link.
    SppBridge(int socket, std::function<void()> onHangUp, QObject *parent = nullptr);
    ~SppBridge() override;

    bool isValid() const { return m_socket >= 0 && m_pty.isValid(); }
    bool isOpen() const { return m_socket >= 0; }
    QString slavePath() const { return m_pty.slavePath(); }
    void setOnHangUp(std::function<void()> onHangUp) { m_onHangUp = std::move(onHangUp); }
    // Ends the link from our side; no hang-up callback.
    void close();

    quint64 bytesToPort() const { return m_toPtyTotal; }
    quint64 bytesToDevice() const { return m_toSocketTotal; }

private:
    void readSocket();
    void readMaster();
    void flushToPty();
    void flushToSocket();
    void updateNotifiers();
    void hangUp();

    int m_socket = -1;
    PseudoTerminal m_pty;
    QByteArray m_toPty;
    QByteArray m_toSocket;
    quint64 m_toPtyTotal = 0;
    quint64 m_toSocketTotal = 0;
    std::function<void()> m_onHangUp;
    std::unique_ptr<QSocketNotifier> m_socketRead;
    std::unique_ptr<QSocketNotifier> m_socketWrite;
    std::unique_ptr<QSocketNotifier> m_masterRead;
    std::unique_ptr<QSocketNotifier> m_masterWrite;
};

// The link publisher of the workers: every serial link the backend hands
// over becomes a bridge to a pty, published through the port publisher.
// When the device hangs up, the port is withdrawn and onLinkEnded(address)
// tells the backend, which announces the port's closing.
class PtyLinkPublisher final : public ISppLinkPublisher
{
public:
    explicit PtyLinkPublisher(IPortPublisher &ports) : m_ports(ports) { }
    ~PtyLinkPublisher() override;

    void setLinkEnded(std::function<void(const QString &)> onLinkEnded) { m_onLinkEnded = std::move(onLinkEnded); }

    int publish(const QString &address, int socket) override;
    void withdraw(const QString &address) override;

    const SppBridge *bridge(const QString &address) const;
    int comOf(const QString &address) const { return m_links.value(address).com; }

private:
    struct Link {
        SppBridge *bridge = nullptr;
        int com = 0;
    };
    void hungUp(const QString &address, SppBridge *bridge);

    IPortPublisher &m_ports;
    std::function<void(const QString &)> m_onLinkEnded;
    QMap<QString, Link> m_links;
};

} // namespace tl::platform
