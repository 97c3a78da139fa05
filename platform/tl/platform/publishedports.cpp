#include "tl/platform/publishedports.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace tl::platform {

namespace {

const QString kTitlePrefix = QStringLiteral("Port ");
const QString kLinkSuffix = QStringLiteral(".port");

QString linkPath(const QString &folder, const QString &address)
{
    return folder + QChar('/') + LocalPeers::fileStem(publishedPortTitle(address)) + kLinkSuffix;
}

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

} // namespace

QString titleOfStem(const QString &stem)
{
    QByteArray bytes;
    for (qsizetype i = 0; i < stem.size(); ++i) {
        const QChar c = stem[i];
        if (c != QChar('%')) {
            if (c.unicode() > 127)
                return {};
            bytes += char(c.unicode());
            continue;
        }
        if (i + 2 >= stem.size())
            return {};
        const int hi = hexValue(stem[i + 1]);
        const int lo = hexValue(stem[i + 2]);
        if (hi < 0 || lo < 0)
            return {};
        bytes += char(hi * 16 + lo);
        i += 2;
    }
    // Only the one spelling fileStem makes: another spelling of the same
    // title (a byte left plain that it escapes) would offer a second port
    // for one address.
    const QString title = QString::fromUtf8(bytes);
    return LocalPeers::fileStem(title) == stem ? title : QString();
}

namespace {

// A published link must lead to a character device (a pty's slave); a
// link to anything else is not a port and is not offered.
bool leadsToCharDevice(const QString &path)
{
    struct stat st {
    };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISCHR(st.st_mode);
}

} // namespace

QString publishedPortTitle(const QString &address) { return kTitlePrefix + address; }

bool isPublishedPortPath(const QString &devicePath) { return devicePath.endsWith(kLinkSuffix); }

PortPublisher::PortPublisher(QString folder) : m_peers(std::move(folder)) { }

PortPublisher::~PortPublisher() { withdraw(); }

bool PortPublisher::publish(const QString &address, const QString &slavePath)
{
    withdraw();
    if (address.isEmpty() || slavePath.isEmpty())
        return false;
    std::unique_ptr<IPresence> presence;
    if (m_peers.claim(publishedPortTitle(address), &presence) != IPeers::Claim::Acquired)
        return false;

    // A link made under a passing name and renamed over the old one, so a
    // lister sees the old link or the new one, never none or half of one.
    const QString link = linkPath(m_peers.folder(), address);
    const QString passing = link + QStringLiteral(".new") + QString::number(::getpid());
    const QByteArray passingName = QFile::encodeName(passing);
    ::unlink(passingName.constData());
    if (::symlink(QFile::encodeName(slavePath).constData(), passingName.constData()) != 0)
        return false;
    if (::rename(passingName.constData(), QFile::encodeName(link).constData()) != 0) {
        ::unlink(passingName.constData());
        return false;
    }
    m_presence = std::move(presence);
    m_devicePath = link;
    m_address = address;
    return true;
}

void PortPublisher::withdraw()
{
    if (!m_presence)
        return;
    // The link goes while the presence still holds the title, so it never
    // removes a link that a new publisher of the address has made.
    ::unlink(QFile::encodeName(m_devicePath).constData());
    m_presence.reset();
    m_devicePath.clear();
    m_address.clear();
}

PublishedPortSource::PublishedPortSource(QString folder, const ISerialPortSource *beside)
    : m_folder(folder.isEmpty() ? LocalPeers::defaultFolder() : std::move(folder)), m_beside(beside)
{ }

QList<SerialDevice> PublishedPortSource::devices() const
{
    QList<SerialDevice> devices = m_beside ? m_beside->devices() : QList<SerialDevice>();
    LocalPeers peers(m_folder);
    const QDir dir(m_folder);
    const QStringList links =
        dir.entryList({QStringLiteral("*") + kLinkSuffix}, QDir::AllEntries | QDir::System | QDir::Hidden, QDir::Name);
    for (const QString &name : links) {
        const QString title = titleOfStem(name.chopped(kLinkSuffix.size()));
        if (!title.startsWith(kTitlePrefix))
            continue;
        const QString path = dir.filePath(name);
        if (!QFileInfo(path).isSymLink() || !leadsToCharDevice(path) || !peers.isRunning(title))
            continue;
        devices.append({path, title.mid(kTitlePrefix.size()), false, SerialPortKind::Bluetooth});
    }
    return devices;
}

} // namespace tl::platform
