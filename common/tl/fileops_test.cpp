#include "tl/fileops.h"
#include "tl/storedfile.h"
#include "tl/writefaulttesting.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tl {
namespace {

using testing::contents;
using testing::entries;
using testing::HookGuard;

// The accepted-names file is copied over at every start of the connection
// window; a reader that finds no file accepts every device name. A copy
// that fails at any step keeps the old file whole, and leaves no temporary.
TEST(CopyOverTest, AFailedCopyKeepsTheOldFile)
{
    for (WriteStep step :
         {WriteStep::Create, WriteStep::Write, WriteStep::Flush, WriteStep::Fsync, WriteStep::Rename}) {
        SCOPED_TRACE(writeStepName(step));
        QTemporaryDir dir;
        const QString from = dir.filePath(QStringLiteral("BTD_Oxi.ini"));
        const QString to = dir.filePath(QStringLiteral("BTD.ini"));
        ASSERT_TRUE(storeFile(from, "[BDT]\nDevName=TZ-93E,TZ-87E\n"));
        ASSERT_TRUE(storeFile(to, "[BDT]\nDevName=TZ-93E\n"));
        {
            HookGuard hook([step, to](WriteStep s, const QString &path) { return s == step && path == to; });
            EXPECT_FALSE(copyOver(from, to));
        }
        EXPECT_EQ(contents(to), QByteArray("[BDT]\nDevName=TZ-93E\n"));
        EXPECT_EQ(entries(dir.path()), (QStringList{QStringLiteral("BTD.ini"), QStringLiteral("BTD_Oxi.ini")}));
        ASSERT_TRUE(copyOver(from, to)) << "and the next copy goes through";
        EXPECT_EQ(contents(to), contents(from));
    }
}

// A program copied over its running copy: the running one keeps reading its
// own file; the new copy can be started (execute bit) and written by us. A
// link in the target's place is replaced, its target left alone. A missing
// source copies nothing.
TEST(CopyOverTest, ReplacesRunningCopiesAndLinksKeepingTheExecuteBit)
{
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("Tavrosk"));
    const QString copy = dir.filePath(QStringLiteral("Quorvane"));
    ASSERT_TRUE(storeFile(program, "new program"));
    QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    ASSERT_TRUE(storeFile(copy, "old program"));
    QFile running(copy);
    ASSERT_TRUE(running.open(QIODevice::ReadOnly));

    ASSERT_TRUE(copyOver(program, copy));
    EXPECT_EQ(contents(copy), QByteArray("new program"));
    EXPECT_EQ(running.readAll(), QByteArray("old program"));
    EXPECT_TRUE(QFile::permissions(copy) & QFileDevice::ExeOwner);
    EXPECT_TRUE(QFile::permissions(copy) & QFileDevice::WriteOwner);

    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(storeFile(elsewhere, "not ours"));
    QFile::remove(copy);
    ASSERT_TRUE(QFile::link(elsewhere, copy));
    ASSERT_TRUE(copyOver(program, copy));
    EXPECT_FALSE(QFileInfo(copy).isSymLink());
    EXPECT_EQ(contents(elsewhere), QByteArray("not ours"));

    EXPECT_FALSE(copyOver(dir.filePath(QStringLiteral("missing")), copy));
    EXPECT_EQ(contents(copy), QByteArray("new program"));
}

// Three trace files: free names are used first; when all exist each moves
// down one place and the newest name is free for the new file. A move that
// fails loses nothing but the oldest file: the name returned is free.
TEST(NextRotatingFileTest, MovesWholeFilesDownAndNeverHandsOutATakenName)
{
    QTemporaryDir dir;
    const auto name = [&](int k) { return dir.filePath(QStringLiteral("testApd%1.txt").arg(k)); };
    ASSERT_TRUE(storeFile(name(0), "zero"));
    ASSERT_TRUE(storeFile(name(2), "two"));
    EXPECT_EQ(nextRotatingFile(3, name), name(1)) << "a gap is used, nothing moves";
    EXPECT_EQ(contents(name(2)), QByteArray("two"));

    ASSERT_TRUE(storeFile(name(1), "one"));
    EXPECT_EQ(nextRotatingFile(3, name), name(2));
    EXPECT_EQ(contents(name(0)), QByteArray("one"));
    EXPECT_EQ(contents(name(1)), QByteArray("two"));
    EXPECT_FALSE(QFile::exists(name(2)));

    ASSERT_TRUE(storeFile(name(2), "three"));
    {
        HookGuard hook([&](WriteStep s, const QString &path) { return s == WriteStep::Rename && path == name(1); });
        EXPECT_EQ(nextRotatingFile(3, name), name(1));
    }
    EXPECT_EQ(contents(name(0)), QByteArray("two"));
    EXPECT_EQ(contents(name(2)), QByteArray("three"));
}

} // namespace
} // namespace tl
