// Two version texts from the input (split at the first NUL): the result is
// compared both ways and must agree with itself.
#include "versionfile.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype nul = bytes.indexOf('\0');
    const QString a = QString::fromUtf8(nul < 0 ? bytes : bytes.left(nul));
    const QString b = QString::fromUtf8(nul < 0 ? QByteArray() : bytes.mid(nul + 1));
    (void)tl::updater::CompareVersions(a, b);
    (void)tl::updater::CompareVersions(b, a);
    if (tl::updater::CompareVersions(a, a) != 0)
        std::abort();
    return 0;
}
