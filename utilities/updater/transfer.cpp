#include "transfer.h"

#include "durablefile.h"
#include "sha256.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QThread>

namespace tl::updater {

bool urlAllowed(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    const QString host = url.host().toLower();
    if (host == QLatin1String("localhost"))
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

bool redirectAllowed(const QUrl &from, const QUrl &to)
{
    if (!urlAllowed(to))
        return false;
    return !(from.scheme().toLower() == QLatin1String("https") && to.scheme().toLower() != QLatin1String("https"));
}

QString urlForLog(const QUrl &url) { return url.toString(QUrl::RemoveUserInfo); }

namespace {

constexpr qint64 kReadBuffer = 512 * 1024;

class NetworkTransfer final : public QObject, public ITransfer
{
public:
    NetworkTransfer(QNetworkAccessManager &manager, const QList<QSslCertificate> &extraCa, const QUrl &url,
                    const QString &target, qint64 expectedSize, qint64 maxSize, ProgressFn progress, DoneFn done)
        : m_target(target), m_part(target + QStringLiteral(".part")), m_expected(expectedSize), m_max(maxSize),
          m_progress(std::move(progress)), m_done(std::move(done))
    {
        QFile::remove(m_part);
        m_file.setFileName(m_part);
        if (!urlAllowed(url)) {
            failLater(QStringLiteral("address refused: ") + urlForLog(url));
            return;
        }
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            failLater(QStringLiteral("cannot write ") + m_part);
            return;
        }
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        request.setMaximumRedirectsAllowed(5);
        if (!extraCa.isEmpty()) {
            QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
            ssl.addCaCertificates(extraCa);
            request.setSslConfiguration(ssl);
        }
        m_at = url;
        m_reply = manager.get(request);
        m_reply->setParent(this);
        // Bounded reads keep each handler short (hashing included), so the
        // window's thread stays responsive during a large package.
        m_reply->setReadBufferSize(kReadBuffer);
        connect(m_reply, &QNetworkReply::redirected, this, [this](const QUrl &to) {
            // Judged against the address we came from, as we followed it
            // (the reply may already name the new one).
            if (redirectAllowed(m_at, to)) {
                m_at = to;
                emit m_reply->redirectAllowed();
            } else {
                m_error = QStringLiteral("redirect refused: ") + urlForLog(to);
                m_reply->abort();
            }
        });
        connect(m_reply, &QNetworkReply::readyRead, this, [this] { take(); });
        connect(m_reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
            if (m_progress)
                m_progress(received, total > 0 ? total : qMax<qint64>(m_expected, 0));
        });
        connect(m_reply, &QNetworkReply::finished, this, [this] { finish(); });
    }

    ~NetworkTransfer() override
    {
        m_done = nullptr;
        if (m_syncThread) {
            m_syncThread->wait();
            delete m_syncThread;
        }
        if (m_reply) {
            m_reply->disconnect(this);
            m_reply->abort();
        }
        if (m_file.isOpen())
            m_file.close();
        if (!m_finished)
            QFile::remove(m_part);
    }

private:
    void failLater(const QString &error)
    {
        m_error = error;
        report(false);
    }

    void take()
    {
        while (m_reply->bytesAvailable() > 0 && m_error.isEmpty())
            takeChunk(m_reply->read(kReadBuffer));
    }

    void takeChunk(const QByteArray &bytes)
    {
        const qint64 limit = m_expected >= 0 ? m_expected : m_max;
        if (m_bytes + bytes.size() > limit) {
            m_error = QStringLiteral("more bytes than expected");
            m_reply->abort();
            return;
        }
        if (m_file.write(bytes) != bytes.size()) {
            m_error = QStringLiteral("cannot write ") + m_part;
            m_reply->abort();
            return;
        }
        m_hash.addData(bytes);
        m_bytes += bytes.size();
    }

    void finish()
    {
        if (m_error.isEmpty())
            take();
        m_status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QVariant announced = m_reply->header(QNetworkRequest::ContentLengthHeader);
        if (m_error.isEmpty() && m_reply->error() != QNetworkReply::NoError)
            m_error = m_reply->errorString();
        if (m_error.isEmpty() && m_status != 200)
            m_error = QStringLiteral("HTTP status %1").arg(m_status);
        if (m_error.isEmpty() && m_expected >= 0 && m_bytes != m_expected)
            m_error = QStringLiteral("size %1, expected %2").arg(m_bytes).arg(m_expected);
        if (m_error.isEmpty() && announced.isValid() && announced.toLongLong() != m_bytes)
            m_error = QStringLiteral("size %1, announced %2").arg(m_bytes).arg(announced.toLongLong());
        if (!m_error.isEmpty() || !m_file.flush()) {
            if (m_error.isEmpty())
                m_error = QStringLiteral("cannot write ") + m_part;
            report(false);
            return;
        }
        // The fsync of a large package takes long: it runs on a thread of
        // its own, and the file is renamed once its bytes are on the disk
        // (the folder's fsync too, which can wait for the journal).
        m_syncThread = QThread::create([fd = m_file.handle(), part = m_part, target = m_target, synced = &m_synced] {
            *synced = syncDescriptor(fd) && replaceFile(part, target) && syncFolder(QFileInfo(target).absolutePath());
        });
        connect(m_syncThread, &QThread::finished, this, [this] {
            m_file.close();
            if (!m_synced)
                m_error = QStringLiteral("cannot store ") + m_target;
            report(m_synced);
        });
        m_syncThread->start();
    }

    void report(bool ok)
    {
        if (m_finished)
            return;
        m_finished = true;
        if (m_file.isOpen())
            m_file.close();
        if (!ok)
            QFile::remove(m_part);
        TransferResult result{ok, m_status, m_bytes, ok ? m_hash.result() : QByteArray(), m_error};
        // Reported from the event loop, never from inside the reply's own
        // signal, so the receiver may destroy this transfer; a transfer
        // destroyed first reports nothing.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [alive = std::weak_ptr<bool>(m_alive), done = std::move(m_done), result] {
                if (!alive.expired() && done)
                    done(result);
            },
            Qt::QueuedConnection);
    }

    QString m_target;
    QString m_part;
    qint64 m_expected;
    qint64 m_max;
    ProgressFn m_progress;
    DoneFn m_done;
    Sha256 m_hash;
    QFile m_file;
    QPointer<QNetworkReply> m_reply;
    QUrl m_at; // where the transfer is now, redirects followed
    QString m_error;
    qint64 m_bytes = 0;
    int m_status = 0;
    bool m_finished = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    QThread *m_syncThread = nullptr;
    bool m_synced = false; // written by the sync thread before it ends
};

} // namespace

NetworkTransfers::NetworkTransfers() : m_manager(std::make_unique<QNetworkAccessManager>()) { }
NetworkTransfers::~NetworkTransfers() = default;

void NetworkTransfers::setExtraCaCertificates(const QList<QSslCertificate> &certificates) { m_extraCa = certificates; }

std::unique_ptr<ITransfer> NetworkTransfers::fetch(const QUrl &url, const QString &target, qint64 expectedSize,
                                                   qint64 maxSize, ProgressFn progress, DoneFn done)
{
    return std::make_unique<NetworkTransfer>(*m_manager, m_extraCa, url, target, expectedSize, maxSize,
                                             std::move(progress), std::move(done));
}

} // namespace tl::updater
