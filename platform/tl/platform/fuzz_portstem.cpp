// The stems of the names in the peers folder, read as UTF-8 and as Latin-1:
// a stem taken back to a title must be the one spelling of that title, so
// one address never offers two ports.
#include "tl/platform/localpeers.h"
#include "tl/platform/publishedports.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const QString &stem : {QString::fromUtf8(bytes), QString::fromLatin1(bytes)}) {
        const QString title = tl::platform::titleOfStem(stem);
        if (!title.isEmpty() && tl::platform::LocalPeers::fileStem(title) != stem)
            std::abort();
    }
    // Every title's stem leads back to it.
    const QString title = QString::fromUtf8(bytes);
    if (!title.isEmpty() && tl::platform::titleOfStem(tl::platform::LocalPeers::fileStem(title)) != title)
        std::abort();
    return 0;
}
