#include "tl/inifile.h"
#include "tl/storedfile.h"
#include "tl/writefaulttesting.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace tl {
namespace {

using testing::contents;
using testing::entries;
using testing::HookGuard;

// Regular files may not grow past `bytes` while it lives: a write past it
// fails in the kernel with EFBIG, as on a full disk.
struct FileSizeLimit {
    explicit FileSizeLimit(rlim_t bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit lim = m_old;
        lim.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lim);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &m_old); }
    rlimit m_old{};
};

TEST(StoredFileTest, StoresAndReplacesWholeFilesLeavingNoTemporary)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rec.dat"));
    ASSERT_TRUE(storeFile(path, "first"));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    ASSERT_TRUE(storeFile(path, QByteArray(100'000, 'x')));
    EXPECT_EQ(contents(path), QByteArray(100'000, 'x'));
    EXPECT_EQ(QFile::permissions(path) & 0x7077, QFile::ReadOwner | QFile::WriteOwner) << "permissions kept";
    ASSERT_TRUE(storeFile(path, QByteArray()));
    EXPECT_EQ(QFileInfo(path).size(), 0) << "an empty file on purpose is fine";
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("rec.dat")});

    // A file dropped without commit leaves nothing; the old one stays.
    {
        StoredFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        EXPECT_TRUE(isStoredFileTemporary(QFileInfo(f.temporaryName()).fileName()));
        f.write("never");
    }
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("rec.dat")});
    EXPECT_FALSE(isStoredFileTemporary(QStringLiteral("rec.dat")));
    EXPECT_FALSE(isStoredFileTemporary(QStringLiteral("a.tlw-")));
}

// Each step of the path failing: the write is reported failed, the old file
// keeps its bytes and no temporary stays.
TEST(StoredFileTest, EveryFailingStepKeepsTheOldFile)
{
    for (WriteStep step :
         {WriteStep::Create, WriteStep::Write, WriteStep::Flush, WriteStep::Fsync, WriteStep::Rename}) {
        SCOPED_TRACE(writeStepName(step));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Para.ini"));
        ASSERT_TRUE(storeFile(path, "[Parameter]\nLan=1\n"));
        HookGuard hook([step](WriteStep s, const QString &) { return s == step; });
        QString error;
        EXPECT_FALSE(storeFile(path, QByteArray(20'000, 'n'), &error));
        EXPECT_TRUE(error.contains(QStringLiteral("Para.ini"))) << error.toStdString();
        EXPECT_EQ(contents(path), QByteArray("[Parameter]\nLan=1\n"));
        EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("Para.ini")});
        EXPECT_EQ(storeFileCopy(path, path + QStringLiteral(".copy")), CopyResult::WriteFailed);
        EXPECT_FALSE(QFile::exists(path + QStringLiteral(".copy")));
    }
}

// The case QSaveFile gets wrong: a small file whose bytes cannot all be
// written (here the kernel refuses past 4 KB). QSaveFile's commit() can
// still say yes; ours must not, and the settings file must keep its old
// content.
TEST(StoredFileTest, AShortWriteByTheKernelIsAFailure)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Para.ini"));
    ASSERT_TRUE(storeFile(path, "[Parameter]\nLan=1\n"));
    IniFile ini(path);
    {
        FileSizeLimit limit(4096);
        EXPECT_FALSE(storeFile(path, QByteArray(10'126, 'y')));
        EXPECT_FALSE(
            ini.writeString(QStringLiteral("Parameter"), QStringLiteral("Big"), QString(10'126, QLatin1Char('b'))));
    }
    EXPECT_EQ(contents(path), QByteArray("[Parameter]\nLan=1\n"));
    // No temporary is left; the settings writer's lock file stays beside its file.
    EXPECT_EQ(entries(dir.path()), (QStringList{QStringLiteral("Para.ini"), QStringLiteral("Para.ini.lock")}));
}

TEST(StoredFileTest, RenameDurablyCanRefuseToReplace)
{
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a")), b = dir.filePath(QStringLiteral("b"));
    ASSERT_TRUE(storeFile(a, "A"));
    ASSERT_TRUE(storeFile(b, "B"));
    EXPECT_FALSE(renameDurably(a, b, nullptr, true));
    EXPECT_EQ(contents(b), QByteArray("B"));
    EXPECT_TRUE(renameDurably(a, b));
    EXPECT_EQ(contents(b), QByteArray("A"));
    EXPECT_TRUE(removeStoredFile(b));
    EXPECT_TRUE(removeStoredFile(b)) << "gone already is fine";
}

} // namespace
} // namespace tl
