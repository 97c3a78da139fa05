#include "live/bedworkers/bedfolders.h"

#include "core/database/beddevices.h"
#include "core/database/testsupport.h"

#include <tl/inifile.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace tl::live;
namespace wf = tl::workerfiles;

namespace {

void writeText(const QString &path, const QByteArray &text, QFile::Permissions perms = {})
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
    f.close();
    if (perms)
        f.setPermissions(perms);
}

QByteArray readText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

ino_t inodeOf(const QString &path)
{
    struct stat st {
    };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

void report(const tl::AppPaths &paths, int bed, const QString &device, int com, const QString &address)
{
    QDir().mkpath(paths.bedDir(bed));
    ASSERT_TRUE(wf::writeDevice(paths.bedDir(bed) + "/dev.ini", {device, com, address}));
}

class BedFoldersTest : public tl::core::testing::DatabaseTest
{
protected:
    const tl::AppPaths &paths() const { return f.g.paths; }
};

} // namespace

// The folder, the copies (replaced by unlink and copy, execute bit kept),
// the worker identity with at most 31 accepted names, devOpen.ini gone and
// the three rotating trace files; then the folders' removal.
TEST_F(BedFoldersTest, PreparingABedFillsItsFolderAndRotatesItsTraceFiles)
{
    QStringList names;
    for (int i = 1; i <= 40; ++i)
        names << QStringLiteral("N%1").arg(i);
    QDir().mkpath(paths().appDir);
    writeText(paths().app("/BTD.ini"), "[BDT]\nDevName=" + names.join(", ").toUtf8() + "\n");
    writeText(paths().app("/Tavrosk"), "worker 1",
              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup);
    writeText(paths().app("/wcl2wbt.dll"), "library");

    const PreparedBedFolder first = prepareBedFolder(paths(), 3, {});
    ASSERT_TRUE(first.ok) << first.error.toStdString();
    const QString bed = paths().bedDir(3);
    EXPECT_EQ(first.folder, bed);
    EXPECT_EQ(readText(bed + "/Quorvane"), "worker 1");
    EXPECT_TRUE(QFileInfo(bed + "/Quorvane").isExecutable());
    EXPECT_EQ(readText(bed + "/wcl2wbt.dll"), "library");
    ASSERT_EQ(first.accepted.size(), 31);
    EXPECT_EQ(first.accepted[29], "N30");
    EXPECT_EQ(first.accepted[30], QStringList(names.mid(30)).join(", "));
    const wf::BtdSettings btd = wf::readBtd(bed + "/BTD.ini");
    EXPECT_EQ(btd.spp, 0);
    EXPECT_EQ(wf::workerTitle(btd), "Wireless Device_3");
    EXPECT_EQ(first.traceFile, bed + "/temp/testApd0.txt");

    // A running worker keeps its old file (held open here as a running
    // program holds it): the copy is a new file beside it.
    QFile runningCopy(bed + "/Quorvane");
    ASSERT_TRUE(runningCopy.open(QIODevice::ReadOnly));
    const ino_t running = inodeOf(bed + "/Quorvane");
    writeText(paths().app("/Tavrosk"), "worker 2");
    writeText(bed + "/devOpen.ini", "[System]\nCOM=7\n");
    writeText(first.traceFile, "run 0");
    const PreparedBedFolder second = prepareBedFolder(paths(), 3, first.accepted);
    EXPECT_NE(inodeOf(bed + "/Quorvane"), running);
    EXPECT_EQ(runningCopy.readAll(), "worker 1");
    runningCopy.close();
    EXPECT_EQ(readText(bed + "/Quorvane"), "worker 2");
    EXPECT_FALSE(QFileInfo::exists(bed + "/devOpen.ini"));
    EXPECT_EQ(second.traceFile, bed + "/temp/testApd1.txt");
    writeText(second.traceFile, "run 1");
    writeText(prepareBedFolder(paths(), 3, {}).traceFile, "run 2");
    // All three there: each moves down one place and the newest is empty.
    const PreparedBedFolder fourth = prepareBedFolder(paths(), 3, {});
    EXPECT_EQ(fourth.traceFile, bed + "/temp/testApd2.txt");
    EXPECT_EQ(readText(bed + "/temp/testApd0.txt"), "run 1");
    EXPECT_EQ(readText(bed + "/temp/testApd1.txt"), "run 2");
    EXPECT_EQ(readText(fourth.traceFile), "");

    // Without BTD.ini in the program folder (and so in a new bed folder) the
    // names stay as they were and no identity is written.
    QFile::remove(paths().app("/BTD.ini"));
    const PreparedBedFolder other = prepareBedFolder(paths(), 5, {"kept"});
    EXPECT_EQ(other.accepted, QStringList{"kept"});
    EXPECT_FALSE(QFileInfo::exists(paths().bedDir(5) + "/BTD.ini"));

    EXPECT_TRUE(removeBedFolders(paths()).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(bed));
    EXPECT_FALSE(QFileInfo::exists(paths().bedDir(5)));
    EXPECT_TRUE(QFileInfo(paths().tempDir()).isDir());
}

TEST_F(BedFoldersTest, ABedFolderThatCannotBeMadeSaysWhich)
{
    QDir().mkpath(paths().tempDir());
    writeText(paths().bedDir(2), "a file where the folder should be");
    const PreparedBedFolder out = prepareBedFolder(paths(), 2, {});
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.error, "Cannot create " + paths().bedDir(2));
}

// The workers' reports, found by address and by port in bed order, and
// the addresses a new worker skips.
TEST_F(BedFoldersTest, ReportsAreFoundInBedOrder)
{
    report(paths(), 5, "TZ-93E", 9, "(00:00:00:00:00:05)");
    report(paths(), 2, "SpO2_WQT", 4, "C0:00:00:00:00:02");
    report(paths(), 6, "TZ-87E", 9, "(00:00:00:00:00:06)");
    report(paths(), 7, "TZ-93E", 11, "");

    EXPECT_EQ(FindPortByAddress(paths(), "C0:00:00:00:00:02"), 4);
    EXPECT_EQ(FindPortByAddress(paths(), "c0:00:00:00:00:02"), 0); // exactly
    EXPECT_EQ(FindPortByAddress(paths(), ""), 0);
    const DeviceAtPort at9 = FindDeviceByPort(paths(), 9);
    EXPECT_EQ(at9.address, "(00:00:00:00:00:05)"); // bed 5 before bed 6
    EXPECT_EQ(at9.device, "TZ-93E");
    EXPECT_TRUE(FindDeviceByPort(paths(), 3).address.isEmpty());
    EXPECT_TRUE(FindDeviceByPort(paths(), 0).address.isEmpty());

    EXPECT_EQ(otherBedsAddresses(paths(), 1),
              QStringList({"C0:00:00:00:00:02", "(00:00:00:00:00:05)", "(00:00:00:00:00:06)"}));
    EXPECT_EQ(otherBedsAddresses(paths(), 5), QStringList({"C0:00:00:00:00:02", "(00:00:00:00:00:06)"}));
}

// A report of a port a connected bed holds corrects that bed's row and adds
// no list row; the others are listed; rows of absent ports and port 0 go.
TEST_F(BedFoldersTest, MergeCorrectsHeldPortsListsFreeOnesAndPrunes)
{
    tl::db::BedDeviceRepository beds(db());
    tl::db::ListedDeviceRepository listed(db());
    tl::db::BedDeviceRow held;
    held.bedN = 3;
    held.portN = 7;
    held.address = "(00:00:00:00:00:AA)";
    held.devName = "Old";
    held.connectF = true;
    beds.markConnected(held);
    listed.insert({"Gone", "(00:00:00:00:00:0C)", 1.0, std::nullopt, 12});
    listed.insert({"Nowhere", "(00:00:00:00:00:00)", 1.0, std::nullopt, 0});
    listed.insert({"Old", "(00:00:00:00:00:AA)", 1.0, std::nullopt, 7});

    report(paths(), 1, "TZ-93E", 7, "(00:00:00:00:00:BB)");
    report(paths(), 2, "SpO2_WQT", 9, "C0:00:00:00:00:02");
    report(paths(), 4, "TZ-93E", 0, "(00:00:00:00:00:04)"); // no port: skipped
    MergeBedWorkerReports(paths(), db(), {7, 9}, 2.0);

    const auto bed3 = beds.rowOfBed(3);
    ASSERT_TRUE(bed3);
    EXPECT_EQ(bed3->address, "(00:00:00:00:00:BB)");
    EXPECT_EQ(bed3->devName, "TZ-93E");
    EXPECT_FALSE(bed3->sppF);
    const QList<tl::db::ListedDeviceRow> rows = listed.rows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0], (tl::db::ListedDeviceRow{"SpO2_WQT", "C0:00:00:00:00:02", 2.0, true, 9}));

    // The single report of a worker: the same rule, its own (address, name)
    // rows replaced.
    EXPECT_FALSE(recordWorkerReport(db(), {"SpO2_WQT", 9, "C0:00:00:00:00:02"}, 3.0));
    ASSERT_EQ(listed.rows().size(), 1);
    EXPECT_EQ(listed.rows()[0].endTi, 3.0);
    EXPECT_TRUE(recordWorkerReport(db(), {"TZ-93E", 7, "(00:00:00:00:00:CC)"}, 3.0));
    EXPECT_EQ(beds.rowOfBed(3)->address, "(00:00:00:00:00:CC)");
    EXPECT_EQ(listed.rows().size(), 1);
}

TEST(InstallationFolder, BedFoldersBelongToTheProgramFolder)
{
    const struct {
        const char *folder;
        const char *installation;
    } cases[] = {
        {"/opt/tl/temp/BT3", "/opt/tl"},
        {"/opt/tl/temp/BT7/", "/opt/tl"},
        {"/opt/tl/temp/BT8", "/opt/tl/temp/BT8"},
        {"/opt/tl/temp/BT03", "/opt/tl/temp/BT03"},
        {"/opt/tl/other/BT3", "/opt/tl/other/BT3"},
        {"/opt/tl", "/opt/tl"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(tl::installationFolder(c.folder), c.installation) << c.folder;
}
