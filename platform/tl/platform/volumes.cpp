#include "tl/platform/volumes.h"

#include <QDir>
#include <QStorageInfo>

namespace tl::platform {

namespace {

QString cleanRoot(const QString &path) { return QDir::cleanPath(path); }

} // namespace

QList<IVolumes::Volume> SystemVolumes::mounted() const
{
    QList<Volume> volumes;
    for (const QStorageInfo &info : QStorageInfo::mountedVolumes()) {
        if (info.isValid() && info.isReady())
            volumes.append({cleanRoot(info.rootPath()), info.name()});
    }
    return volumes;
}

QString SystemVolumes::label(const QString &rootPath) const
{
    const QStorageInfo info(rootPath);
    // A folder below a volume is not its root: it has no label of its own.
    if (!info.isValid() || !info.isReady() || cleanRoot(info.rootPath()) != cleanRoot(rootPath))
        return {};
    return info.name();
}

IVolumes::Space SystemVolumes::space(const QString &path) const
{
    const QStorageInfo info(path);
    if (!info.isValid() || !info.isReady())
        return {};
    return {true, info.bytesTotal(), info.bytesAvailable()};
}

} // namespace tl::platform
