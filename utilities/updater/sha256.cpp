/*
 * Streams bytes through one OpenSSL digest context, which the constructor starts and result()
 * finalizes, so all data must be added before the single call to result().
 */
#include "sha256.h"

#include <openssl/evp.h>

namespace tl::updater {

struct Sha256::Context {
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    ~Context() { EVP_MD_CTX_free(ctx); }
};

Sha256::Sha256() : m_context(std::make_unique<Context>()) { EVP_DigestInit_ex(m_context->ctx, EVP_sha256(), nullptr); }

// Defined here because unique_ptr can delete Context only where its type is complete.
Sha256::~Sha256() = default;

void Sha256::addData(const char *data, qsizetype size) { EVP_DigestUpdate(m_context->ctx, data, size_t(size)); }

QByteArray Sha256::result()
{
    QByteArray digest(32, '\0');
    unsigned int size = 32;
    EVP_DigestFinal_ex(m_context->ctx, reinterpret_cast<unsigned char *>(digest.data()), &size);
    return digest;
}

} // namespace tl::updater
