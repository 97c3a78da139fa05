#pragma once

#include <QList>
#include <QString>

namespace tl::platform {

// Mounted volumes (device files are read from a volume with a known label)
// and the space on the volume of a path.
class IVolumes
{
public:
    struct Volume {
        QString rootPath; // the mount point, without a trailing "/" except for "/"
        QString label;    // the file system's label, empty when it has none
    };
    struct Space {
        bool known = false;
        qint64 totalBytes = 0;
        qint64 freeBytes = 0; // free to this user
    };

    virtual ~IVolumes() = default;
    virtual QList<Volume> mounted() const = 0;
    // The label of the volume mounted at rootPath; empty when there is none
    // or it cannot be read.
    virtual QString label(const QString &rootPath) const = 0;
    virtual Space space(const QString &path) const = 0;
};

// QStorageInfo: ready, valid volumes.
class SystemVolumes final : public IVolumes
{
public:
    QList<Volume> mounted() const override;
    QString label(const QString &rootPath) const override;
    Space space(const QString &path) const override;
};

} // namespace tl::platform
