#pragma once

#include "tl/platform/localpeers.h"
#include "tl/platform/serialports.h"

#include <QString>

#include <memory>

namespace tl::platform {

// Serial ports that the suite's own programs publish: a bed worker's
// Bluetooth link, the tests' fake worker or a simulator plays a device on
// the master side of a pseudo-terminal and offers the slave side as a
// Bluetooth port.
//
// A published port is two entries in the peers folder: a presence titled
// publishedPortTitle(address) and a symbolic link "<stem>.port" (the stem of
// that title) to the pty's slave path. The link's own path is the port's
// device path: pty paths change on every open, the link's path stays the
// same for an address, so the catalogue keeps the address's COM number. A
// link counts only while its presence lives: a publisher that ends, however
// it ends, takes its port with it.

// "Port <address>".
QString publishedPortTitle(const QString &address);
// The title a link's stem stands for (LocalPeers::fileStem in reverse);
// empty when the stem is not the one fileStem makes of its title.
QString titleOfStem(const QString &stem);

// Whether a device path is a published port's link (named "*.port").
bool isPublishedPortPath(const QString &devicePath);

class PortPublisher
{
public:
    // folder empty: LocalPeers::defaultFolder().
    explicit PortPublisher(QString folder = {});
    ~PortPublisher();
    PortPublisher(const PortPublisher &) = delete;
    PortPublisher &operator=(const PortPublisher &) = delete;

    // Publishes the pty slave `slavePath` for the device `address`,
    // withdrawing what this publisher published before. False when another
    // program publishes that address, the address is empty or the link
    // cannot be made.
    bool publish(const QString &address, const QString &slavePath);
    // Removes the link, then the presence.
    void withdraw();

    bool isPublished() const { return m_presence != nullptr; }
    // The port's lasting device path (the link), set while published.
    const QString &devicePath() const { return m_devicePath; }
    const QString &address() const { return m_address; }

private:
    LocalPeers m_peers;
    std::unique_ptr<IPresence> m_presence;
    QString m_devicePath;
    QString m_address;
};

// The published ports whose publishers live, as Bluetooth ports (the
// description is the address), after the ports of `beside` (normally a
// SystemSerialPortSource; may be null).
class PublishedPortSource final : public ISerialPortSource
{
public:
    explicit PublishedPortSource(QString folder = {}, const ISerialPortSource *beside = nullptr);
    QList<SerialDevice> devices() const override;

    const QString &folder() const { return m_folder; }

private:
    QString m_folder;
    const ISerialPortSource *m_beside;
};

} // namespace tl::platform
