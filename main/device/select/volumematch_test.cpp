/*
 * Runs findDeviceVolume and pickedDataFile against fake volumes whose folders hold real files
 * written by putFile. Each search gets the list from volumes.mounted(), and its result is compared
 * with the label, root and data file name that were set up. The last test carries the match on
 * into loading and parsing the data file, then compares folder checksums to show that nothing on
 * the volume changed.
 */
#include "device/select/volumematch.h"

#include "device/datafiles/datafiles.h"

#include "datafilegen.h"

#include <tl/platform/fakevolumes.h>

#include "foldersum.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace tl;
using namespace tl::select;

namespace {

// The one-byte default is enough where only names are matched. A failed open leaves this helper
// but not the calling test, because ASSERT_TRUE returns from the current function. The file is
// closed when the function ends, so its bytes are written before the search runs.
void putFile(const QString &root, const QString &name, const QByteArray &bytes = "x")
{
    QFile file(root + "/" + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

TEST(VolumeMatch, labelsFilesAndRemovableTable)
{
    struct Case {
        const char *label;
        bool removable;
        QStringList files;
        const char *datName; // expected; empty: refused
    };
    const Case cases[] = {
        {"Oximeter", true, {"OXIMETER.DAT"}, "OXIMETER.DAT"},
        {"RM-44", true, {"RM-44.DAT"}, "RM-44.DAT"},
        {"KV-71", true, {"KV-71.DAT"}, "KV-71.DAT"},
        {"RM-44", true, {"KV-71.DAT"}, "KV-71.DAT"},                       // label and file matched apart
        {"Oximeter", true, {"KV-71.DAT", "OXIMETER.DAT"}, "OXIMETER.DAT"}, // names tried in order
        {"OXIMETER", true, {"OXIMETER.DAT"}, ""},                          // case variant of the label
        {"rm-44", true, {"RM-44.DAT"}, ""},
        {"Oximeter ", true, {"OXIMETER.DAT"}, ""},
        {"Oximeter", false, {"OXIMETER.DAT"}, ""}, // not removable
        {"Oximeter", true, {"oximeter.dat"}, ""},  // case variant of the file
        {"Oximeter", true, {}, ""},                // no data file
        {"USB DISK", true, {"OXIMETER.DAT"}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.label) + " " + c.files.join(',').toStdString());
        // A new set for each case keeps a volume that matched earlier from satisfying a case that
        // expects a refusal.
        platform::FakeRemovableVolumes volumes;
        const QString root = volumes.addVolume(c.label, c.removable);
        for (const QString &f : c.files)
            putFile(root, f);
        const auto found = findDeviceVolume(volumes.mounted());
        if (*c.datName == 0) {
            EXPECT_FALSE(found.has_value());
            continue;
        }
        // This must stop the test, since the checks below dereference the optional.
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->datName, c.datName);
        // The root comes back with a trailing slash, so a file name can be appended directly, as
        // the last test does.
        EXPECT_EQ(found->root, root + "/");
        EXPECT_EQ(found->label, c.label);
    }
}

TEST(VolumeMatch, firstMatchingVolumeAmongOthersAndManualPick)
{
    platform::FakeRemovableVolumes volumes;
    // Label and file both match here, so only the removable flag can rule this volume out.
    const QString fixed = volumes.addVolume("Oximeter", false);
    putFile(fixed, "OXIMETER.DAT");
    // This one has a matching label but no file. It is added before the real device, so the search
    // has to go past it instead of stopping at the first label.
    const QString empty = volumes.addVolume("RM-44");
    const QString device = volumes.addVolume("RM-44");
    putFile(device, "RM-44.DAT");
    const auto found = findDeviceVolume(volumes.mounted());
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->root, device + "/");
    volumes.removeVolume(device);
    EXPECT_FALSE(findDeviceVolume(volumes.mounted()).has_value());

    // Any folder works by hand, whatever its volume.
    const auto picked = pickedDataFile(fixed, "OXIMETER.DAT");
    ASSERT_TRUE(picked.has_value());
    EXPECT_EQ(picked->root, fixed + "/");
    EXPECT_FALSE(pickedDataFile(empty, "RM-44.DAT").has_value());
}

TEST(VolumeMatch, readingTheDeviceVolumeLeavesItUntouched)
{
    platform::FakeRemovableVolumes volumes;
    const QString root = volumes.addVolume("RM-44");
    // Generated content is needed here because the file is parsed below; the one-byte default
    // would only do for matching.
    putFile(root, "RM-44.DAT", sim::makeRm44Dat(sim::sampleRm44Content(3, 50, 4, 4, 2, 1)).bytes);
    // Taken after the file is written and before the search, so the comparison spans finding,
    // loading and parsing.
    const QByteArray before = tl::testing::folderChecksum(root);
    const auto found = findDeviceVolume(volumes.mounted());
    ASSERT_TRUE(found.has_value());
    QByteArray bytes;
    ASSERT_TRUE(datafiles::loadDataFile(found->root + found->datName, bytes, datafiles::dataFileSpan(found->datName)));
    datafiles::DataFileContents contents;
    ASSERT_TRUE(datafiles::readDataFile(found->datName, bytes, contents));
    EXPECT_EQ(contents.records.size(), 3);
    EXPECT_EQ(tl::testing::folderChecksum(root), before);
}
