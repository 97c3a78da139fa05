/*
 * Builds the signed and packed data in memory, through OpenSSL and zlib; writeGzip is the one
 * function that writes a file. A test lists TarEntry values, with a paxHeader entry placed
 * directly before the entry it describes, and passes them to tarArchive. The bytes then go through
 * writeGzip or gzipBytes, and a TestKey can sign whatever bytes it is given. Names, types and pax
 * values are taken unchecked, so archives that a reader must refuse can be made as well.
 */
#pragma once

// Test-side makers of what an update server holds: Ed25519 key pairs and
// signatures (made here; no private key lives in the tree), tar archives
// with any header the tests need, and their gzip form.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QPair>
#include <QString>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <zlib.h>

#include <cstring>
#include <functional>
#include <memory>

namespace tl::updater::testing {

// Owns a fresh Ed25519 key pair for its lifetime. Copying is deleted because two objects would
// free the same key.
class TestKey
{
public:
    TestKey()
    {
        EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
        EVP_PKEY_keygen_init(ctx);
        EVP_PKEY_keygen(ctx, &m_key);
        EVP_PKEY_CTX_free(ctx);
    }
    ~TestKey() { EVP_PKEY_free(m_key); }
    TestKey(const TestKey &) = delete;
    TestKey &operator=(const TestKey &) = delete;

    QByteArray publicKey() const
    {
        // A raw Ed25519 public key is 32 bytes, which makes 44 characters of base64 in
        // publicKeyText.
        QByteArray raw(32, '\0');
        size_t size = 32;
        EVP_PKEY_get_raw_public_key(m_key, reinterpret_cast<unsigned char *>(raw.data()), &size);
        return raw;
    }
    QString publicKeyText() const { return QString::fromLatin1(publicKey().toBase64()); }

    QByteArray sign(const QByteArray &message) const
    {
        QByteArray signature(64, '\0');
        size_t size = 64;
        EVP_MD_CTX *ctx = EVP_MD_CTX_new();
        // The digest stays null: Ed25519 hashes the message itself and takes it in one call,
        // giving 64 bytes.
        EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, m_key);
        EVP_DigestSign(ctx, reinterpret_cast<unsigned char *>(signature.data()), &size,
                       reinterpret_cast<const unsigned char *>(message.constData()), size_t(message.size()));
        EVP_MD_CTX_free(ctx);
        return signature;
    }
    // The signature file as served.
    QByteArray signatureFile(const QByteArray &message) const { return sign(message).toBase64() + "\n"; }

private:
    EVP_PKEY *m_key = nullptr;
};

// A self-signed certificate for 127.0.0.1 and localhost that is its own
// authority, with its key, both PEM: a private update server in tests.
struct TestCertificate {
    QByteArray certificatePem;
    QByteArray keyPem;
};

inline TestCertificate selfSignedCertificate()
{
    EVP_PKEY *key = EVP_EC_gen("P-256");
    X509 *x = X509_new();
    // The field counts from zero, so 2 means X.509 version 3, the one that allows extensions.
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
    // Starts an hour in the past so that a small clock difference does not make the certificate
    // not yet valid; it ends a day from now.
    X509_gmtime_adj(X509_getm_notBefore(x), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x), 24 * 3600);
    X509_set_pubkey(x, key);
    X509_NAME *name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("127.0.0.1"), -1, -1,
                               0);
    // Issuer and subject are the same name, as a self-signed certificate needs. The name belongs
    // to x and is not freed here.
    X509_set_issuer_name(x, name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, x, x, nullptr, nullptr, 0);
    const std::pair<int, const char *> extensions[] = {
        {NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost"},
        {NID_basic_constraints, "critical,CA:TRUE"},
        {NID_key_usage, "critical,digitalSignature,keyCertSign"},
    };
    for (const auto &[nid, value] : extensions) {
        X509_EXTENSION *e = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
        X509_add_ext(x, e, -1);
        // X509_add_ext stores a copy, so the extension is freed here.
        X509_EXTENSION_free(e);
    }
    // Signed after every field and extension is in place, because the signature covers them.
    X509_sign(x, key, EVP_sha256());
    auto pem = [](const std::function<void(BIO *)> &write) {
        BIO *bio = BIO_new(BIO_s_mem());
        write(bio);
        char *data = nullptr;
        const long size = BIO_get_mem_data(bio, &data);
        // data points into the BIO's own memory, so the bytes are copied out before the BIO is
        // freed.
        QByteArray out(data, qsizetype(size));
        BIO_free(bio);
        return out;
    };
    TestCertificate c{pem([x](BIO *b) { PEM_write_bio_X509(b, x); }),
                      pem([key](BIO *b) { PEM_write_bio_PrivateKey(b, key, nullptr, nullptr, 0, nullptr, nullptr); })};
    X509_free(x);
    EVP_PKEY_free(key);
    return c;
}

// One archive member. The type and link name are written as given, which lets a test make links,
// devices or unknown types.
struct TarEntry {
    TarEntry(QByteArray entryName, QByteArray content = {}, char entryType = '0', QByteArray link = {},
             int entryMode = 0644)
        : name(std::move(entryName)), data(std::move(content)), type(entryType), linkName(std::move(link)),
          mode(entryMode)
    { }
    QByteArray name;
    QByteArray data;
    char type = '0';
    QByteArray linkName;
    int mode = 0644;
};

// A pax extended header ('x', or 'g' for a global one) holding the
// records "<length> <key>=<value>\n".
inline TarEntry paxHeader(const QList<QPair<QByteArray, QByteArray>> &records, char type = 'x')
{
    QByteArray data;
    for (const auto &[key, value] : records) {
        const QByteArray body = ' ' + key + '=' + value + '\n';
        // The length counts its own digits, so it is searched upwards. For path=a/b the body is 10
        // bytes: 11 fails, as 2 + 10 is 12, and 12 fits. A body of 98 bytes passes over 99 and 100
        // and settles at 101, with three digits.
        qsizetype length = body.size() + 1;
        while (QByteArray::number(length).size() + body.size() != length)
            ++length;
        data += QByteArray::number(length) + body;
    }
    return TarEntry("PaxHeader/entry", data, type);
}

inline QByteArray tarArchive(const QList<TarEntry> &entries)
{
    QByteArray out;
    for (const TarEntry &e : entries) {
        QByteArray h(512, '\0');
        // A name over 100 bytes is cut here; a long path needs a paxHeader before the entry.
        std::memcpy(h.data(), e.name.constData(), size_t(qMin<qsizetype>(e.name.size(), 100)));
        // Writes width - 1 digits and leaves the last byte as the NUL that ends the field: a size
        // of 700 becomes 00000001274.
        auto octal = [&h](int offset, int width, qint64 value) {
            const QByteArray text = QByteArray::number(value, 8).rightJustified(width - 1, '0');
            std::memcpy(h.data() + offset, text.constData(), size_t(width - 1));
        };
        octal(100, 8, e.mode);
        octal(108, 8, 0);
        octal(116, 8, 0);
        octal(124, 12, e.data.size());
        octal(136, 12, 0);
        h[156] = e.type;
        std::memcpy(h.data() + 157, e.linkName.constData(), size_t(qMin<qsizetype>(e.linkName.size(), 100)));
        // The literal is split so that the zeros after the NUL are not read as part of its octal
        // escape.
        std::memcpy(h.data() + 257,
                    "ustar\0"
                    "00",
                    8);
        // Blanked before summing, the way readTar reads the field when it checks the sum.
        std::memset(h.data() + 148, ' ', 8);
        qint64 sum = 0;
        for (const char c : h)
            sum += static_cast<unsigned char>(c);
        // Six digits are enough: 512 bytes of 255 add up to 130560, octal 377000. A NUL follows
        // them, and the last byte keeps its blank.
        const QByteArray chk = QByteArray::number(sum, 8).rightJustified(6, '0');
        std::memcpy(h.data() + 148, chk.constData(), 6);
        h[154] = '\0';
        out += h;
        out += e.data;
        out += QByteArray((512 - e.data.size() % 512) % 512, '\0');
    }
    // Two zero blocks mark the end of the archive.
    out += QByteArray(1024, '\0');
    return out;
}

inline bool writeGzip(const QString &path, const QByteArray &bytes)
{
    gzFile gz = gzopen(QFile::encodeName(path).constData(), "wb");
    if (!gz)
        return false;
    const bool ok = gzwrite(gz, bytes.constData(), unsigned(bytes.size())) == int(bytes.size());
    // gzclose writes out the rest, so its result counts too. It stands first so that the file is
    // closed even after a failed write.
    return gzclose(gz) == Z_OK && ok;
}

inline QByteArray gzipBytes(const QByteArray &bytes)
{
    z_stream z{};
    // 15 is the largest window, and adding 16 asks for a gzip header and trailer instead of the
    // zlib ones.
    deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives room for the worst case, so one deflate call with Z_FINISH completes the
    // stream; the array is then cut to the bytes produced.
    QByteArray out(int(deflateBound(&z, uLong(bytes.size()))), '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.constData()));
    z.avail_in = uInt(bytes.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}

} // namespace tl::updater::testing
