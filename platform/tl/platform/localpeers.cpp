#include "tl/platform/localpeers.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tl::platform {

namespace {

const QByteArray kCloseRequest = QByteArrayLiteral("close\n");
constexpr int kConnectTimeoutMs = 2000;

// Holds the lock file open (and so locked) and serves the socket.
class LocalPresence final : public IPresence
{
public:
    LocalPresence(int lockFd, std::unique_ptr<QLocalServer> server) : m_lockFd(lockFd), m_server(std::move(server))
    {
        QObject::connect(m_server.get(), &QLocalServer::newConnection, m_server.get(), [this] { acceptAll(); });
    }

    ~LocalPresence() override
    {
        // Stop serving before the lock goes, so a new holder never finds our
        // socket file after it has taken the lock.
        m_server->close();
        m_server.reset();
        ::close(m_lockFd);
    }

    void setCloseHandler(std::function<void()> handler) override
    {
        m_handler = std::move(handler);
        // A request that came before anyone could act on it is acted on now.
        if (m_handler && std::exchange(m_closePending, false))
            QMetaObject::invokeMethod(m_server.get(), m_handler, Qt::QueuedConnection);
    }

private:
    void acceptAll()
    {
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] { readFrom(socket); });
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            readFrom(socket);
        }
    }

    void readFrom(QLocalSocket *socket)
    {
        while (socket->canReadLine()) {
            const QByteArray line = socket->readLine(256);
            // Run the handler from the event loop, not inside the socket's
            // signal: it may well end the presence and this socket with it.
            if (line != kCloseRequest)
                continue;
            if (m_handler)
                QMetaObject::invokeMethod(m_server.get(), m_handler, Qt::QueuedConnection);
            else
                m_closePending = true; // never dropped: the handler gets it once set
        }
        // A peer that sends more than a request line without its end is not
        // one of ours; drop it instead of buffering without bound.
        if (socket->bytesAvailable() > 256)
            socket->abort();
    }

    int m_lockFd;
    std::unique_ptr<QLocalServer> m_server;
    std::function<void()> m_handler;
    bool m_closePending = false;
};

} // namespace

LocalPeers::LocalPeers(QString folder) : m_folder(folder.isEmpty() ? defaultFolder() : std::move(folder)) { }

QString LocalPeers::defaultFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(runtime).exists())
        return runtime + QStringLiteral("/tessaloom");
    return QStringLiteral("/tmp/tessaloom-") + QString::number(::getuid());
}

QString LocalPeers::fileStem(const QString &title)
{
    static const char kHex[] = "0123456789ABCDEF";
    QString stem;
    for (const char c : title.toUtf8()) {
        const auto b = static_cast<unsigned char>(c);
        const bool plain = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '-'
                           || b == '_' || (b == '.' && !stem.isEmpty());
        if (plain) {
            stem += QChar(b);
        } else {
            stem += QChar('%');
            stem += QChar(kHex[b >> 4]);
            stem += QChar(kHex[b & 15]);
        }
    }
    return stem;
}

QString LocalPeers::lockPath(const QString &title) const
{
    return m_folder + QChar('/') + fileStem(title) + QStringLiteral(".lock");
}

QString LocalPeers::socketPath(const QString &title) const
{
    return m_folder + QChar('/') + fileStem(title) + QStringLiteral(".sock");
}

bool LocalPeers::prepareFolder() const
{
    const QByteArray path = QFile::encodeName(m_folder);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    // A folder in a shared place could have been made by someone else to
    // catch our sockets; use it only when it is ours and private.
    struct stat st {
    };
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return false;
    if ((st.st_mode & 077) != 0 && ::chmod(path.constData(), 0700) != 0)
        return false;
    return true;
}

IPeers::Claim LocalPeers::claim(const QString &title, std::unique_ptr<IPresence> *presence)
{
    if (!prepareFolder())
        return Claim::Failed;

    const QByteArray lock = QFile::encodeName(lockPath(title));
    const int fd = ::open(lock.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return Claim::Failed;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        return error == EWOULDBLOCK ? Claim::AlreadyRunning : Claim::Failed;
    }

    // A holder that was killed leaves its socket file behind.
    const QString socket = socketPath(title);
    QLocalServer::removeServer(socket);
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(socket)) {
        ::close(fd);
        return Claim::Failed;
    }

    auto held = std::make_unique<LocalPresence>(fd, std::move(server));
    if (presence)
        *presence = std::move(held);
    // Without a place to keep it the claim ends here, as the caller asked.
    return Claim::Acquired;
}

bool LocalPeers::isRunning(const QString &title)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath(title));
    const bool connected = socket.waitForConnected(kConnectTimeoutMs);
    socket.abort();
    return connected;
}

bool LocalPeers::sendClose(const QString &title)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath(title));
    if (!socket.waitForConnected(kConnectTimeoutMs))
        return false;
    socket.write(kCloseRequest);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(kConnectTimeoutMs))
            return false;
    }
    socket.disconnectFromServer();
    return true;
}

} // namespace tl::platform
