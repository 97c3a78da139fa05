/*
 * Queries the machine's real volumes from a new temporary folder: it has space figures but no
 * label, and "/" is among the mounted volumes.
 */
#include "tl/platform/volumes.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tl::platform;

namespace {

TEST(SystemVolumes, spaceOfAFolderAndItsVolume)
{
    QTemporaryDir dir;
    SystemVolumes volumes;
    const auto space = volumes.space(dir.path());
    ASSERT_TRUE(space.known);
    EXPECT_GT(space.totalBytes, 0);
    EXPECT_GE(space.totalBytes, space.freeBytes);
    EXPECT_GE(space.freeBytes, 0);

    // A folder below a volume's root is not a volume and has no label.
    EXPECT_TRUE(volumes.label(dir.path()).isEmpty());
    bool rootListed = false;
    for (const auto &volume : volumes.mounted())
        rootListed = rootListed || volume.rootPath == QStringLiteral("/");
    EXPECT_TRUE(rootListed);
    // QStorageInfo is not valid for a path that does not exist, so space() returns its default.
    EXPECT_FALSE(volumes.space(dir.path() + QStringLiteral("/missing/deeper")).known);
}

} // namespace
