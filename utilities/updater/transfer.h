#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

namespace tl::updater {

// Where the updater may fetch from: https anywhere, http only from this
// machine (a loopback host), so tests run against 127.0.0.1.
bool urlAllowed(const QUrl &url);
// A redirect is followed only to an allowed URL and never from https to
// http.
bool redirectAllowed(const QUrl &from, const QUrl &to);
// The URL as the log shows it: without user name and password.
QString urlForLog(const QUrl &url);

struct TransferResult {
    bool ok = false;
    int httpStatus = 0;
    qint64 bytes = 0;
    QByteArray sha256; // of the bytes received
    QString error;     // why it failed
    // The server sent more than the transfer allows: a damaged or hostile
    // file, not a connection that failed.
    bool tooLarge = false;
};

// One running transfer; destroying it aborts it.
class ITransfer
{
public:
    virtual ~ITransfer() = default;
};

using ProgressFn = std::function<void(qint64 received, qint64 total)>;
using DoneFn = std::function<void(const TransferResult &)>;

class ITransfers
{
public:
    virtual ~ITransfers() = default;
    // Fetches url into target: the bytes go to "<target>.part", which is
    // renamed to target only when the server answered 200 and the body has
    // expectedSize bytes (and the size it announced; -1: any size up to
    // maxSize). done is called once, on the caller's thread.
    virtual std::unique_ptr<ITransfer> fetch(const QUrl &url, const QString &target, qint64 expectedSize,
                                             qint64 maxSize, ProgressFn progress, DoneFn done) = 0;
};

// Transfers through QNetworkAccessManager, on the thread that owns it.
class NetworkTransfers final : public ITransfers
{
public:
    NetworkTransfers();
    ~NetworkTransfers() override;
    // Certificates trusted besides the system's (a private update server).
    void setExtraCaCertificates(const QList<QSslCertificate> &certificates);
    std::unique_ptr<ITransfer> fetch(const QUrl &url, const QString &target, qint64 expectedSize, qint64 maxSize,
                                     ProgressFn progress, DoneFn done) override;

private:
    std::unique_ptr<QNetworkAccessManager> m_manager;
    QList<QSslCertificate> m_extraCa;
};

} // namespace tl::updater
