#pragma once

// Little-endian fields of the files tests build byte by byte.

#include <QByteArray>
#include <QtEndian>

namespace tl::testsupport {

inline QByteArray le16(quint16 v)
{
    QByteArray b(2, 0);
    qToLittleEndian(v, b.data());
    return b;
}

inline QByteArray le32(quint32 v)
{
    QByteArray b(4, 0);
    qToLittleEndian(v, b.data());
    return b;
}

} // namespace tl::testsupport
