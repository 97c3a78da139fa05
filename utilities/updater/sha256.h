#pragma once

#include <QByteArray>

#include <memory>

namespace tl::updater {

// Streaming SHA-256 through libcrypto (several times faster than the
// portable one where the processor has SHA instructions).
class Sha256
{
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256 &) = delete;
    Sha256 &operator=(const Sha256 &) = delete;

    void addData(const char *data, qsizetype size);
    void addData(const QByteArray &bytes) { addData(bytes.constData(), bytes.size()); }
    // The 32-byte digest; the object is finished afterwards.
    QByteArray result();

private:
    struct Context;
    std::unique_ptr<Context> m_context;
};

} // namespace tl::updater
