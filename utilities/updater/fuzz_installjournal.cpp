// The install journal as the next start finds it in the download folder
// (a folder the user owns): parsed, and every path it yields must stay below
// the program folder and out of the updater's own folder; what parsing
// accepted reads back the same.
#include "installjournal.h"
#include "safepath.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<tl::updater::InstallJournal> j = tl::updater::InstallJournal::fromBytes(bytes);
    if (!j)
        return 0;
    QStringList paths = j->madeFolders;
    for (const tl::updater::InstallJournal::Item &item : j->items) {
        paths.append(item.target);
        if (item.newSize < 0 || item.oldSize < -1)
            std::abort();
    }
    for (const QString &path : paths) {
        if (!tl::updater::checkedRelativePath(path) || tl::updater::inUpdaterFolder(path))
            std::abort();
    }
    const std::optional<tl::updater::InstallJournal> again = tl::updater::InstallJournal::fromBytes(j->toBytes());
    if (!again || again->toBytes() != j->toBytes())
        std::abort();
    return 0;
}
