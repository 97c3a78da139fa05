#pragma once

// A simulator's byte vector as the QByteArray a stream writes.

#include <QByteArray>

#include <cstdint>
#include <vector>

namespace tl::testing {

inline QByteArray toByteArray(const std::vector<uint8_t> &v)
{
    return QByteArray(reinterpret_cast<const char *>(v.data()), qsizetype(v.size()));
}

} // namespace tl::testing
