/*
 * Decodes base64 keys and signatures strictly, checks their raw lengths, then has OpenSSL verify
 * the version file's exact bytes. A key that does not parse becomes an empty array, which
 * verification skips, so having no usable key is reported apart from a signature that fails.
 */
#include "signature.h"

#include <openssl/evp.h>

#include <memory>

namespace tl::updater {

namespace {

QByteArray strictBase64(const QByteArray &text)
{
    // Only outer whitespace, such as a final newline, is dropped; a stray character inside fails
    // the decoding, and the empty result then fails the callers' length checks.
    const QByteArray trimmed = text.trimmed();
    auto decoded = QByteArray::fromBase64Encoding(trimmed, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return {};
    return *decoded;
}

} // namespace

QByteArray parsePublicKey(const QString &text)
{
    const QByteArray key = strictBase64(text.toLatin1());
    return key.size() == 32 ? key : QByteArray();
}

bool verifyEd25519(const QByteArray &message, const QByteArray &signature, const QByteArray &publicKey)
{
    if (signature.size() != 64 || publicKey.size() != 32)
        return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                    reinterpret_cast<const unsigned char *>(publicKey.constData()), 32),
        &EVP_PKEY_free);
    if (!key)
        return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // Ed25519 does its own hashing, so the digest argument must be null and the whole message goes
    // into one EVP_DigestVerify call.
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char *>(signature.constData()),
                            size_t(signature.size()), reinterpret_cast<const unsigned char *>(message.constData()),
                            size_t(message.size()))
           == 1;
}

TrustResult verifyVersionFile(const QByteArray &versionFile, const QByteArray &signatureFile,
                              const QList<QByteArray> &publicKeys)
{
    bool anyKey = false;
    for (const QByteArray &key : publicKeys)
        anyKey = anyKey || key.size() == 32;
    if (!anyKey)
        return TrustResult::NoKey;
    const QByteArray signature = strictBase64(signatureFile);
    if (signature.size() != 64)
        return TrustResult::BadFormat;
    // One matching key is enough, so with an old and a new key both set, a signature from either
    // passes.
    for (const QByteArray &key : publicKeys) {
        if (key.size() == 32 && verifyEd25519(versionFile, signature, key))
            return TrustResult::Trusted;
    }
    return TrustResult::Rejected;
}

} // namespace tl::updater
