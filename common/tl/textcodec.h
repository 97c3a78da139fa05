#pragma once

#include <QByteArray>
#include <QString>

namespace tl {

// Decodes a text file's bytes: UTF-8 (with or without a byte-order mark) when
// the bytes are valid UTF-8, else the given legacy code page ("GB18030",
// "BIG5", "WINDOWS-1252"). Files we ship are UTF-8; older files written by the
// original program come in their language's code page.
QString decodeText(const QByteArray &bytes, const char *legacyCodePage = "WINDOWS-1252");

// True when the bytes are valid UTF-8.
bool isValidUtf8(const QByteArray &bytes);

} // namespace tl
