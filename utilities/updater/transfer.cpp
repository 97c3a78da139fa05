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

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <cerrno>
#include <unistd.h>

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
// Bytes handed to the writer and not yet on their way to the disk: above
// this, the transfer stops reading (and the connection waits) until the
// writer has caught up.
constexpr qint64 kMaxPending = 8 * 1024 * 1024;
// At most this much is taken from the reply in one turn of the event loop.
constexpr qint64 kMaxPerTurn = 4 * 1024 * 1024;

// Writes and hashes a transfer's bytes on a thread of its own, then syncs
// the file and puts it in place. A large package's writes can wait long for
// the disk (the kernel holds back a writer far ahead of it), and the hash
// of each block takes its time too: neither may hold up the window's thread.
class ChunkWriter
{
public:
    // `wrote` is called on the writer's thread after each block.
    ChunkWriter(int fd, std::function<void()> wrote) : m_fd(fd), m_wrote(std::move(wrote))
    {
        m_thread = std::thread([this] { run(); });
    }

    // Stops after the block being written; the rest is dropped.
    ~ChunkWriter()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }

    void push(QByteArray bytes)
    {
        {
            std::lock_guard lock(m_mutex);
            m_pending += bytes.size();
            m_queue.push_back(std::move(bytes));
        }
        m_wake.notify_one();
    }

    qint64 pending() const
    {
        std::lock_guard lock(m_mutex);
        return m_pending;
    }

    bool failed() const
    {
        std::lock_guard lock(m_mutex);
        return m_failed;
    }

    // After the last block: fsync, rename part over target, fsync of the
    // folder; then done(stored) on the writer's thread, its last call.
    void finish(const QString &part, const QString &target, std::function<void(bool)> done)
    {
        {
            std::lock_guard lock(m_mutex);
            m_part = part;
            m_target = target;
            m_done = std::move(done);
        }
        m_wake.notify_one();
    }

    // The digest of every byte written; read once done was called.
    const QByteArray &digest() const { return m_digest; }

private:
    void run()
    {
        for (;;) {
            QByteArray bytes;
            std::function<void(bool)> done;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stop || !m_queue.empty() || m_done; });
                if (m_stop)
                    return;
                if (!m_queue.empty()) {
                    bytes = std::move(m_queue.front());
                    m_queue.pop_front();
                } else {
                    done = std::move(m_done);
                }
            }
            if (done) {
                bool stored = !failed();
                if (stored) {
                    m_digest = m_hash.result();
                    stored = syncDescriptor(m_fd) && replaceFile(m_part, m_target)
                             && syncFolder(QFileInfo(m_target).absolutePath());
                }
                done(stored);
                return;
            }
            const bool written = !failed() && writeAll(bytes);
            if (written)
                m_hash.addData(bytes);
            {
                std::lock_guard lock(m_mutex);
                m_pending -= bytes.size();
                m_failed = m_failed || !written;
            }
            m_wrote();
        }
    }

    bool writeAll(const QByteArray &bytes)
    {
        const char *at = bytes.constData();
        qsizetype left = bytes.size();
        while (left > 0) {
            const ssize_t n = ::write(m_fd, at, size_t(left));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            at += n;
            left -= n;
        }
        return true;
    }

    const int m_fd;
    const std::function<void()> m_wrote;
    Sha256 m_hash;       // the writer's thread only
    QByteArray m_digest; // written before done is called
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    // Guarded by m_mutex:
    std::deque<QByteArray> m_queue;
    qint64 m_pending = 0;
    bool m_failed = false;
    bool m_stop = false;
    QString m_part;
    QString m_target;
    std::function<void(bool)> m_done;
    std::thread m_thread;
};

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
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
            failLater(QStringLiteral("cannot write ") + m_part);
            return;
        }
        // Each block written tells the window's thread to read on.
        m_writer = std::make_unique<ChunkWriter>(m_file.handle(), [this] {
            QMetaObject::invokeMethod(
                this, [this] { take(); }, Qt::QueuedConnection);
        });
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
        // Bounded reads keep each handler short (the writer's thread writes
        // and hashes), so the window's thread stays responsive during a
        // large package.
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
        connect(m_reply, &QNetworkReply::finished, this, [this] { replyFinished(); });
    }

    ~NetworkTransfer() override
    {
        m_done = nullptr;
        m_writer.reset(); // before its file is closed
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

    // Reads what the reply holds while the writer keeps up; once the reply
    // has ended and every byte is taken, the transfer completes.
    void take()
    {
        if (m_finished || m_completing || !m_reply)
            return;
        qint64 taken = 0;
        while (m_error.isEmpty() && m_reply->bytesAvailable() > 0 && m_writer->pending() < kMaxPending) {
            if (taken >= kMaxPerTurn) {
                // The rest in a later turn: the reply may hold much more
                // than its read buffer.
                QMetaObject::invokeMethod(
                    this, [this] { take(); }, Qt::QueuedConnection);
                return;
            }
            QByteArray bytes = m_reply->read(kReadBuffer);
            taken += bytes.size();
            takeChunk(std::move(bytes));
        }
        if (m_error.isEmpty() && m_writer->failed()) {
            m_error = QStringLiteral("cannot write ") + m_part;
            if (!m_replyDone) {
                m_reply->abort(); // its end completes the transfer
                return;
            }
        }
        if (m_replyDone && (!m_error.isEmpty() || m_reply->bytesAvailable() == 0))
            complete();
    }

    void takeChunk(QByteArray bytes)
    {
        const qint64 limit = m_expected >= 0 ? m_expected : m_max;
        if (bytes.size() > limit - m_bytes) {
            m_error = QStringLiteral("more bytes than expected");
            m_tooLarge = true;
            m_reply->abort();
            return;
        }
        m_bytes += bytes.size();
        m_writer->push(std::move(bytes));
    }

    void replyFinished()
    {
        m_replyDone = true;
        m_status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        m_announced = m_reply->header(QNetworkRequest::ContentLengthHeader);
        if (m_error.isEmpty() && m_reply->error() != QNetworkReply::NoError)
            m_error = m_reply->errorString();
        take();
    }

    void complete()
    {
        m_completing = true;
        if (m_error.isEmpty() && m_status != 200)
            m_error = QStringLiteral("HTTP status %1").arg(m_status);
        if (m_error.isEmpty() && m_expected >= 0 && m_bytes != m_expected)
            m_error = QStringLiteral("size %1, expected %2").arg(m_bytes).arg(m_expected);
        if (m_error.isEmpty() && m_announced.isValid() && m_announced.toLongLong() != m_bytes)
            m_error = QStringLiteral("size %1, announced %2").arg(m_bytes).arg(m_announced.toLongLong());
        if (!m_error.isEmpty()) {
            report(false);
            return;
        }
        // The fsync of a large package takes long: the writer does it after
        // the last block, and renames the file once its bytes are on the
        // disk (the folder's fsync too, which can wait for the journal).
        m_writer->finish(m_part, m_target, [this](bool stored) {
            QMetaObject::invokeMethod(
                this,
                [this, stored] {
                    if (!stored)
                        m_error = QStringLiteral("cannot store ") + m_target;
                    report(stored);
                },
                Qt::QueuedConnection);
        });
    }

    void report(bool ok)
    {
        if (m_finished)
            return;
        m_finished = true;
        const QByteArray digest = ok ? m_writer->digest() : QByteArray();
        m_writer.reset(); // before its file is closed
        if (m_file.isOpen())
            m_file.close();
        if (!ok)
            QFile::remove(m_part);
        TransferResult result{ok, m_status, m_bytes, digest, m_error, !ok && m_tooLarge};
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
    QFile m_file;
    std::unique_ptr<ChunkWriter> m_writer; // writes and hashes m_file's bytes
    QPointer<QNetworkReply> m_reply;
    QUrl m_at; // where the transfer is now, redirects followed
    QString m_error;
    qint64 m_bytes = 0; // taken from the reply
    int m_status = 0;
    QVariant m_announced; // Content-Length
    bool m_tooLarge = false;
    bool m_replyDone = false;
    bool m_completing = false;
    bool m_finished = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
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
