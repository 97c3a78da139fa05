#include "backgroundfile.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "testfiles.h"

using namespace tl::kv71;

namespace {

using tl::testing::readAll;

// Blocks of every size, far more than wait at once, some empty: the file
// holds them in the order handed over, and put() gives back empty buffers.
TEST(BackgroundFile, WritesTheBlocksInOrder)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("text.txt"));
    QByteArray expected;
    {
        BackgroundFile file(path);
        QByteArray block;
        for (int k = 0; k < 500; ++k) {
            for (int i = 0; i < (k * 37) % 3000; ++i)
                block.append(char('a' + (k + i) % 26));
            expected += block;
            file.put(block);
            ASSERT_TRUE(block.isEmpty()) << k;
        }
        EXPECT_TRUE(file.finish());
    }
    EXPECT_EQ(readAll(path), expected);

    // Through the device, in pieces that do not match its blocks.
    const QString devicePath = dir.filePath(QStringLiteral("records.dat"));
    BackgroundFileDevice device(devicePath, 1000);
    ASSERT_TRUE(device.isWritable());
    for (qsizetype at = 0; at < expected.size(); at += 777)
        ASSERT_EQ(device.write(expected.mid(at, 777)), qMin<qsizetype>(777, expected.size() - at));
    EXPECT_TRUE(device.finish());
    EXPECT_EQ(readAll(devicePath), expected);
}

// A file that cannot be opened or a write that fails (a full volume): the
// blocks after it are dropped without waiting, and finish() says so.
TEST(BackgroundFile, AFailedWriteIsReportedAndNothingWaits)
{
    QTemporaryDir dir;
    for (const QString &path : {dir.filePath(QStringLiteral("no/such/folder/text.txt")), QStringLiteral("/dev/full")}) {
        SCOPED_TRACE(path.toStdString());
        if (path.startsWith(QLatin1String("/dev/")) && !QFileInfo::exists(path))
            continue;
        BackgroundFile file(path);
        QByteArray block;
        for (int k = 0; k < 50; ++k) {
            block = QByteArray(4096, 'x');
            file.put(block);
        }
        EXPECT_FALSE(file.finish());
    }
    BackgroundFileDevice device(dir.filePath(QStringLiteral("no/such/folder/records.dat")), 100);
    EXPECT_EQ(device.write(QByteArray(1000, 'r')), 1000);
    EXPECT_FALSE(device.finish());
}

// Given up without finish() (the extraction leaving early): the writer is
// stopped and joined, the queued blocks dropped.
TEST(BackgroundFile, LeftWithoutFinishingEndsItsWriter)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("text.txt"));
    {
        BackgroundFile file(path);
        QByteArray block;
        for (int k = 0; k < 20; ++k) {
            block = QByteArray(64 * 1024, 'y');
            file.put(block);
        }
    }
    EXPECT_LE(QFileInfo(path).size(), 20 * 64 * 1024);
    EXPECT_EQ(QFileInfo(path).size() % (64 * 1024), 0);
}

} // namespace
