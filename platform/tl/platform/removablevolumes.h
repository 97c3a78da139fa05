#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace tl::platform {

// Mounted volumes with whether the device under each is removable (a USB
// stick, a device showing itself as a disk), so device volumes are told
// from the computer's own disks.
class IRemovableVolumes
{
public:
    struct Volume {
        QString rootPath; // the mount point, without a trailing "/" except for "/"
        QString label;    // the file system's label, empty when it has none
        bool removable = false;
    };

    virtual ~IRemovableVolumes() = default;
    virtual QList<Volume> mounted() const = 0;
};

// One line of /proc/self/mountinfo.
struct MountEntry {
    QString mountPoint; // octal escapes (\040 for a blank) decoded
    QString device;     // "major:minor"
    QString source;     // e.g. "/dev/sdb1"
    QString fsType;
};
QList<MountEntry> parseMountInfo(const QByteArray &text);

// The mount table of /proc/self/mountinfo; removable from sysfs: the block
// device's own "removable" attribute or its disk's, or a device sitting on
// a USB bus. Labels from /dev/disk/by-label. The three places can be given
// for tests.
class SystemRemovableVolumes final : public IRemovableVolumes
{
public:
    explicit SystemRemovableVolumes(QString mountInfo = QStringLiteral("/proc/self/mountinfo"),
                                    QString sysRoot = QStringLiteral("/sys"),
                                    QString labelFolder = QStringLiteral("/dev/disk/by-label"));
    QList<Volume> mounted() const override;

private:
    bool isRemovable(const QString &device, const QString &source) const;

    QString m_mountInfo;
    QString m_sysRoot;
    QString m_labelFolder;
};

} // namespace tl::platform
