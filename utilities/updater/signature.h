#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace tl::updater {

// Update trust: the version file is signed with Ed25519 (a detached 64-byte
// signature, served base64-encoded beside it). The public keys are settings
// (urlDl.ini [parameter] pubKey and pubKey2, each the base64 text of the raw
// 32-byte key), so a key can be rotated by shipping the next key as pubKey2
// before the server signs with it. There is no unsigned fallback.

// A key from its setting text; empty when the text is not a 32-byte key.
QByteArray parsePublicKey(const QString &text);

// Whether signature (64 bytes) is a valid Ed25519 signature of message under
// publicKey (32 bytes).
bool verifyEd25519(const QByteArray &message, const QByteArray &signature, const QByteArray &publicKey);

enum class TrustResult {
    Trusted,
    NoKey,     // no valid public key is set: no update at all
    BadFormat, // the signature file is not one base64 64-byte signature
    Rejected,  // no key verifies the signature
};

// Checks the version file against its signature file with each valid key.
TrustResult verifyVersionFile(const QByteArray &versionFile, const QByteArray &signatureFile,
                              const QList<QByteArray> &publicKeys);

} // namespace tl::updater
