// The version file as the server sends it: parsed and checked, then every
// name it yields is checked again as a path.
#include "safepath.h"
#include "versionfile.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const tl::updater::VersionFileResult r = tl::updater::parseVersionFile(bytes);
    if (r.file) {
        QStringList names = r.file->lanIdx + r.file->exelan + r.file->files;
        if (!r.file->exeName.isEmpty())
            names.append(r.file->exeName);
        for (const QString &name : names) {
            // What parsing accepted must be a path that stays below the folder.
            if (!tl::updater::checkedRelativePath(name))
                std::abort();
        }
        if (r.file->lanIdx.size() > tl::updater::kShortListMax || r.file->files.size() > tl::updater::kFileListMax)
            std::abort();
    }
    return 0;
}
