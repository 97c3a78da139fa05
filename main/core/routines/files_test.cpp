/*
 * Runs DeleteFolderTree and RunAndWait against the real file system and real child processes,
 * inside temporary folders. The deletion test keeps a file outside the program folder and lets
 * links lead to it, so a delete that reaches too far shows as the loss of that file. The process
 * tests read back a record written by a helper program, which shows what arrived in the child.
 */
#include "core/routines/files.h"
#include "tl/platform/processes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

using namespace tl::core;

namespace {

// Makes the parent folders first, because QFile::open does not create them. A failed ASSERT
// returns from this helper, not from the calling test.
void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
}

QStringList readLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

} // namespace

TEST(DeleteFolderTree, DeletesInsideAndRefusesTheRest)
{
    QTemporaryDir outside;
    QTemporaryDir dir;
    const QString app = dir.filePath("app");
    touch(app + "/SPO2 Data/11/1.dat");
    touch(app + "/SPO2 Data/11/sub/2.dat");
    touch(outside.filePath("keep/precious.dat"));
    // Links that lead out of the tree.
    ASSERT_TRUE(QFile::link(outside.filePath("keep"), app + "/SPO2 Data/11/link"));
    ASSERT_TRUE(QFile::link(outside.filePath("keep"), app + "/SPO2 Data/12"));

    DeleteFolderTree(app, app + "/SPO2 Data/11");
    EXPECT_FALSE(QFileInfo::exists(app + "/SPO2 Data/11"));
    EXPECT_TRUE(QFileInfo::exists(outside.filePath("keep/precious.dat")));

    DeleteFolderTree(app, app + "/SPO2 Data/12"); // the link goes, not its target
    EXPECT_FALSE(QFileInfo(app + "/SPO2 Data/12").isSymLink());
    EXPECT_TRUE(QFileInfo::exists(outside.filePath("keep/precious.dat")));

    // The program folder is refused because its parent has to lie inside it, which it does not.
    // The path with two ".." steps cleans to a neighbour of "app". The last entry alone passes the
    // location check and is refused for not existing.
    const QString refused[] = {"",
                               "relative/path",
                               "/",
                               app,
                               app + "/..",
                               outside.filePath("keep"),
                               app + "/SPO2 Data/../../" + QFileInfo(dir.path()).fileName(),
                               app + "/SPO2 Data/missing"};
    for (const QString &path : refused)
        EXPECT_THROW(DeleteFolderTree(app, path), FolderTreeError) << path.toStdString();
    EXPECT_TRUE(QFileInfo::exists(app + "/SPO2 Data"));

    // A path through a link that leads out is outside too.
    ASSERT_TRUE(QFile::link(outside.filePath("keep"), app + "/out"));
    EXPECT_THROW(DeleteFolderTree(app, app + "/out/precious.dat"), FolderTreeError);
    EXPECT_TRUE(QFileInfo::exists(outside.filePath("keep/precious.dat")));
}

TEST(RunAndWait, BlanksInPathAndArgumentsReachTheProgram)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("my tools");
    QDir().mkpath(folder);
    const QString program = folder + "/argv helper";
    ASSERT_TRUE(QFile::copy(TL_ARGV_HELPER, program));
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString record = dir.filePath("record.txt");

    tl::platform::SystemProcesses processes;
    ASSERT_TRUE(RunAndWait(processes, program, {record, "two words", "\"quoted\"", "$HOME;x"}));
    // The first line expected is the program's own folder, in canonical form as the temporary
    // folder may itself be reached through a link. A shell in between would expand or split
    // "$HOME;x".
    EXPECT_EQ(readLines(record),
              QStringList({QFileInfo(folder).canonicalFilePath(), record, "two words", "\"quoted\"", "$HOME;x"}));

    EXPECT_FALSE(RunAndWait(processes, folder + "/missing", {}));
}

TEST(RunAndWait, AHungProgramIsKilledAtTheLimit)
{
    QTemporaryDir dir;
    const QString record = dir.filePath("record.txt");
    tl::platform::SystemProcesses processes;
    // False can mean not started or killed at the limit; the record file tells the two apart.
    EXPECT_FALSE(RunAndWait(processes, TL_ARGV_HELPER, {record, "--hang"}, true, 300));
    EXPECT_TRUE(QFileInfo::exists(record)); // it did start
}
