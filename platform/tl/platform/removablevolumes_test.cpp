/*
 * Checks the mount table parser on literal lines, then SystemRemovableVolumes against a sysfs
 * tree, label folder and mount table built in a temporary folder. The constructor's three paths
 * point it at that tree, so the results do not depend on the machine's disks. The last test also
 * reads the real table and therefore asserts only that each volume has a root.
 */
#include "tl/platform/removablevolumes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tl::platform;

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    // QFile creates the file but not the folders above it. ASSERT_TRUE requires a void function
    // and leaves just this helper; the calling test goes on with the failure recorded.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

TEST(RemovableVolumes, mountInfoLinesWithEscapesAndOptionalFields)
{
    // The lines carry one, two and no optional fields before the dash, so the place of type and
    // source shifts. The doubled back-slash puts a literal \040 into the text.
    const QByteArray text = "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                            "95 22 8:17 / /media/user/RM-44 rw,nosuid master:3 shared:4 - vfat /dev/sdb1 rw\n"
                            "96 22 8:33 / /media/user/My\\040Stick rw - exfat /dev/sdc1 rw\n"
                            "97 22 0:5 / /proc rw - proc proc rw\n"
                            "broken line\n";
    const QList<MountEntry> m = parseMountInfo(text);
    // The broken line and the empty piece after the last new line are dropped. The proc line
    // stays, because the parser does not filter by source; mounted() does.
    ASSERT_EQ(m.size(), 4);
    EXPECT_EQ(m[1].mountPoint, "/media/user/RM-44");
    EXPECT_EQ(m[1].device, "8:17");
    EXPECT_EQ(m[1].source, "/dev/sdb1");
    EXPECT_EQ(m[1].fsType, "vfat");
    EXPECT_EQ(m[2].mountPoint, "/media/user/My Stick");
    EXPECT_EQ(m[3].source, "proc");
}

TEST(RemovableVolumes, labelsAndRemovableFlagFromSysfs)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    // sdb: removable disk, mounted partition sdb1; sdc: a USB disk that
    // says it is fixed; sda: the computer's own disk.
    writeFile(root + "/sys/devices/pci0/ata1/sda/removable", "0\n");
    // The partition gets a folder but no "removable" file, which forces the step up to its disk.
    QDir().mkpath(root + "/sys/devices/pci0/ata1/sda/sda1");
    writeFile(root + "/sys/devices/pci0/usb1/1-1/sdb/removable", "1\n");
    QDir().mkpath(root + "/sys/devices/pci0/usb1/1-1/sdb/sdb1");
    // With "0" in the attribute, only "/usb2" in the resolved path can make sdc removable.
    writeFile(root + "/sys/devices/pci0/usb2/2-1/sdc/removable", "0\n");
    QDir().mkpath(root + "/sys/dev/block");
    // Real links named by device number, as the code relies on ".." leading from the link's target
    // to the disk.
    ASSERT_TRUE(QFile::link(root + "/sys/devices/pci0/ata1/sda/sda1", root + "/sys/dev/block/8:1"));
    ASSERT_TRUE(QFile::link(root + "/sys/devices/pci0/usb1/1-1/sdb/sdb1", root + "/sys/dev/block/8:17"));
    ASSERT_TRUE(QFile::link(root + "/sys/devices/pci0/usb2/2-1/sdc", root + "/sys/dev/block/8:32"));
    QDir().mkpath(root + "/by-label");
    // The targets need not exist on the machine: labels are matched by the path a link names.
    ASSERT_TRUE(QFile::link("/dev/sdb1", root + "/by-label/Oximeter"));
    // The escape ends after two hex digits, so \x20 is a blank and "71" stays text.
    ASSERT_TRUE(QFile::link("/dev/sdc", root + "/by-label/KV\\x2071"));
    // sdd1: a removable stick mounted through FUSE, under a device number
    // that names no block device.
    writeFile(root + "/sys/devices/pci0/usb3/3-1/sdd/removable", "1\n");
    QDir().mkpath(root + "/sys/devices/pci0/usb3/3-1/sdd/sdd1");
    QDir().mkpath(root + "/sys/class/block");
    // Nothing is made for 0:53 under dev/block, so sdd1 can be found only by its name here.
    ASSERT_TRUE(QFile::link(root + "/sys/devices/pci0/usb3/3-1/sdd/sdd1", root + "/sys/class/block/sdd1"));
    writeFile(root + "/mountinfo", "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                                   "95 22 8:17 / /media/u/Oximeter rw - vfat /dev/sdb1 rw\n"
                                   "96 22 8:32 / /media/u/KV rw - vfat /dev/sdc rw\n"
                                   "97 22 0:5 / /proc rw - proc proc rw\n"
                                   "98 22 0:53 / /media/u/Fuse rw - fuseblk /dev/sdd1 rw\n");

    const SystemRemovableVolumes volumes(root + "/mountinfo", root + "/sys", root + "/by-label");
    const QList<IRemovableVolumes::Volume> v = volumes.mounted();
    // Five lines give four volumes, since the source "proc" does not start with /dev/.
    ASSERT_EQ(v.size(), 4);
    EXPECT_EQ(v[0].rootPath, "/");
    EXPECT_FALSE(v[0].removable);
    // No link in the label folder leads to /dev/sda1.
    EXPECT_EQ(v[0].label, "");
    EXPECT_EQ(v[1].rootPath, "/media/u/Oximeter");
    EXPECT_EQ(v[1].label, "Oximeter");
    EXPECT_TRUE(v[1].removable);
    EXPECT_EQ(v[2].label, "KV 71");
    EXPECT_TRUE(v[2].removable); // on a USB bus
    EXPECT_EQ(v[3].rootPath, "/media/u/Fuse");
    EXPECT_TRUE(v[3].removable); // found through its source
}

TEST(RemovableVolumes, missingMountTableGivesNoVolumes)
{
    EXPECT_TRUE(SystemRemovableVolumes("/nonexistent/mountinfo").mounted().isEmpty());
    // The real table: only block devices, each with a root.
    for (const auto &v : SystemRemovableVolumes().mounted())
        EXPECT_FALSE(v.rootPath.isEmpty());
}
