#pragma once

// Bytes written as hexadecimal text, for tests that spell out frames and
// answers byte by byte.

#include <QByteArray>

namespace tl::testsupport {

inline QByteArray hex(const char *text) { return QByteArray::fromHex(text); }

} // namespace tl::testsupport
