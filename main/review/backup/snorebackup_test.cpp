/*
 * Exercises the sleep backup from end to end: source files go through writeSnoreBackup, and
 * splitSnoreBackup takes the result apart again, with bytes compared at both ends. The fixture
 * gives each test a fresh temporary folder holding two snore sources and one PPG source, plus a
 * nested folder for the split output. Two tests install a write fault hook to stop a chosen step
 * of storing a file; the hook stays in force until it is set back to nullptr. Damaged or cut-short
 * states are made by putting bytes and files in place by hand.
 */
#include "review/backup/snorebackup.h"

#include "sleepfilegen.h"
#include "sleeprecords.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <tl/storedfile.h>

#include <gtest/gtest.h>

using namespace tl;
using namespace tl::review::backup;

namespace {

// Gives the bytes a source should have once backed up: 12000 is 0x2EE0, so 0xE0 goes to byte 42
// and 0x2E to byte 43, low byte first. Only the header record changes, as appendRecording marks
// just the first record of each source.
QByteArray marked(QByteArray file)
{
    file[42] = char(12000 & 0xFF);
    file[43] = char(12000 >> 8);
    return file;
}

// Returns void because the ASSERT macros need it; a failed one leaves this helper only, and the
// calling test runs on.
void putFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(data), data.size());
}

using tl::testing::readBytes;
using tl::testing::sleepFile;

struct SnoreBackupTest : ::testing::Test {
    QTemporaryDir dir;
    QString path(const QString &name) const { return dir.filePath(name); }
    // The split writes names such as snu1.dat, which the sources in `dir` also bear, so it needs a
    // folder of its own to leave them intact.
    QString splitDir() const { return dir.filePath(QStringLiteral("temp/snu")); }

    // The second argument is the day of March 2021 and the third the length in seconds; the PPG
    // file of 4 seconds has 5 records, its header being one of them.
    QByteArray snu1 = sleepFile(true, 15, 3, 1);
    QByteArray snu2 = sleepFile(true, 16, 5, 2);
    QByteArray ppg = sleepFile(false, 14, 4, 3);

    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(splitDir()));
        putFile(path("snu1.dat"), snu1);
        putFile(path("snu2.dat"), snu2);
        putFile(path("ppg1.dat"), ppg);
    }

    // Mixes the kinds and names gone.dat, which is never created. The writer has to pick by kind,
    // keep the order within a kind and pass over the missing file.
    std::vector<SnoreBackupSource> sources() const
    {
        return {{path("snu1.dat"), true},
                {path("ppg1.dat"), false},
                {path("gone.dat"), true},
                {path("snu2.dat"), true}};
    }

    QStringList splitFiles() const { return QDir(splitDir()).entryList(QDir::Files, QDir::Name); }
};

} // namespace

// The second pass of the loop splits into the same folder again, so it also shows that the list is
// cleared and the earlier split files are replaced.
TEST_F(SnoreBackupTest, BackupAndSplitGiveTheSourcesBackWithTheMark)
{
    SnoreBackupResult written;
    QString error;
    ASSERT_TRUE(writeSnoreBackup(path("night"), sources(), written, &error)) << error.toStdString();
    EXPECT_EQ(written.targets, QStringList({path("night.snu"), path("night.ppg")}));
    EXPECT_EQ(written.snoreRecordings, 2);
    EXPECT_EQ(written.ppgRecordings, 1);
    EXPECT_EQ(readBytes(path("night.snu")), marked(snu1) + marked(snu2));
    EXPECT_EQ(readBytes(path("night.ppg")), marked(ppg));

    // Either file of the pair reads both.
    for (const QString &chosen : {path("night.snu"), path("night.ppg")}) {
        const auto pair = snoreBackupPair(chosen);
        ASSERT_TRUE(pair);
        std::vector<SplitRecording> recs;
        ASSERT_TRUE(splitSnoreBackup(*pair, splitDir(), QStringLiteral("Snore"), recs, &error)) << error.toStdString();
        ASSERT_EQ(recs.size(), 3u);
        EXPECT_EQ(recs[0].tFileName, QStringLiteral("snu1"));
        EXPECT_EQ(recs[1].tFileName, QStringLiteral("snu2"));
        // Numbering runs on across both files: two snore recordings come first, so the only PPG
        // recording is number 3.
        EXPECT_EQ(recs[2].tFileName, QStringLiteral("ppg3"));
        EXPECT_EQ(recs[1].sMode, QStringLiteral("Snore"));
        EXPECT_EQ(recs[2].sMode, QStringLiteral("PPG"));
        EXPECT_EQ(recs[1].start, encodeDateTime(2021, 3, 16, 22, 30, 5));
        // The end is computed from the header's length: 22:30:05 plus 5 seconds gives 22:30:10.
        EXPECT_EQ(recs[1].end, encodeDateTime(2021, 3, 16, 22, 30, 10));
        EXPECT_EQ(recs[1].seconds, 5);
        EXPECT_EQ(recs[2].records, 5);
        EXPECT_EQ(readBytes(QDir(splitDir()).filePath("snu1.dat")), marked(snu1));
        EXPECT_EQ(readBytes(QDir(splitDir()).filePath("snu2.dat")), marked(snu2));
        EXPECT_EQ(readBytes(QDir(splitDir()).filePath("ppg3.dat")), marked(ppg));
    }
}

// The new pair has only a .snu file, so the journal lists only that kind, and settling removes the
// old night.ppg because its kind is not listed.
TEST_F(SnoreBackupTest, OverwritingRemovesTheStaleCompanion)
{
    putFile(path("night.ppg"), marked(ppg));
    SnoreBackupResult written;
    ASSERT_TRUE(writeSnoreBackup(path("night"), {{path("snu1.dat"), true}}, written));
    EXPECT_EQ(written.targets, QStringList({path("night.snu")}));
    EXPECT_FALSE(QFile::exists(path("night.ppg")));
}

// Overwriting a backup whose new pair cannot be completed (each write step
// failing in turn, on either file) leaves the old pair as it was.
TEST_F(SnoreBackupTest, AFailedOverwriteKeepsTheOldPair)
{
    // The old .snu holds one recording while sources() would give two, so a replaced file would
    // show in the byte comparison.
    SnoreBackupResult written;
    ASSERT_TRUE(writeSnoreBackup(path("night"), {{path("snu1.dat"), true}, {path("ppg1.dat"), false}}, written));
    const QByteArray oldSnu = readBytes(path("night.snu")), oldPpg = readBytes(path("night.ppg"));
    for (const char *failing : {"night.snu", "night.ppg"}) {
        for (WriteStep step : {WriteStep::Write, WriteStep::Fsync, WriteStep::Rename}) {
            SCOPED_TRACE(std::string(failing) + " " + writeStepName(step));
            // Matching on part of the path also catches the staging name night.snu.staged, but not
            // night.pair-journal. The failure therefore falls before the journal is stored, while
            // the old pair is still untouched. When night.ppg fails, night.snu is already staged
            // and has to be dropped again.
            setWriteFaultHook([&](WriteStep s, const QString &p) { return s == step && p.contains(failing); });
            QString error;
            EXPECT_FALSE(writeSnoreBackup(path("night"), sources(), written, &error));
            // The hook refers to loop variables, so it must be gone before they are.
            setWriteFaultHook(nullptr);
            EXPECT_FALSE(error.isEmpty());
            EXPECT_EQ(readBytes(path("night.snu")), oldSnu);
            EXPECT_EQ(readBytes(path("night.ppg")), oldPpg);
            // Just the two old files may remain: a staged file, a temporary or a journal would
            // raise the count.
            EXPECT_EQ(QDir(dir.path()).entryList({"night*"}, QDir::Files | QDir::Hidden).size(), 2);
        }
    }
}

// A new pair that is whole is reported written, even when its journal
// cannot be removed afterwards (a full medium): the report says what is on
// the medium. The next backup, to any name in the folder, clears what
// backups cut short left there: temporaries go, staged pairs are settled.
TEST_F(SnoreBackupTest, TheReportFollowsTheMediumAndTheNextBackupClearsLeftovers)
{
    SnoreBackupResult written;
    // Both renames succeed and only the journal's removal fails. settleSnoreBackup then returns
    // false, and the writer decides by looking at which files are in place.
    setWriteFaultHook(
        [](WriteStep s, const QString &p) { return s == WriteStep::Remove && p.endsWith("pair-journal"); });
    QString error;
    const bool ok =
        writeSnoreBackup(path("night"), {{path("snu1.dat"), true}, {path("ppg1.dat"), false}}, written, &error);
    setWriteFaultHook(nullptr);
    EXPECT_TRUE(ok) << error.toStdString();
    EXPECT_EQ(written.targets, QStringList({path("night.snu"), path("night.ppg")}));
    EXPECT_EQ(readBytes(path("night.snu")), marked(snu1));
    EXPECT_EQ(readBytes(path("night.ppg")), marked(ppg));
    ASSERT_TRUE(QFile::exists(path("night.pair-journal")));

    // What kills left beside other names: a temporary of each writer, a
    // staged file without its journal, a pair cut short between its renames.
    const QDateTime old = QDateTime::currentDateTime().addSecs(-600);
    // Ten minutes is well past the 60 seconds for which tidyBackupFolder spares a temporary such
    // as rec.dat's. The eve and cut names lead to a pair base instead and are settled; having no
    // journal, their leftovers are removed.
    for (const char *name :
         {"rec.dat.tlw-a1B2c3", "eve.snu.tlw-x9Y8z7", "eve.snu.staged.tlw-Qq1Ww2", "cut.snu.staged"}) {
        putFile(path(name), "partial");
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(old, QFileDevice::FileModificationTime));
    }
    // A pair stopped between journal and rename: the old file is still in place, the new one is
    // staged, and the journal lists .snu. Settling must move the staged file over the old one.
    putFile(path("late.snu"), marked(snu2));
    putFile(path("late.snu.staged"), marked(snu1));
    putFile(path("late.pair-journal"), ".snu\n");
    // Fresh: may belong to a write still running.
    putFile(path("live.dat.tlw-Fresh1"), "running");

    // The target name is unrelated to the leftovers, so their removal comes from tidying the whole
    // folder.
    ASSERT_TRUE(writeSnoreBackup(path("other"), {{path("snu2.dat"), true}}, written));
    QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    left.removeAll("snu1.dat");
    left.removeAll("snu2.dat");
    left.removeAll("ppg1.dat");
    EXPECT_EQ(left, QStringList({"late.snu", "live.dat.tlw-Fresh1", "night.ppg", "night.snu", "other.snu"}));
    EXPECT_EQ(readBytes(path("late.snu")), marked(snu1)); // the cut pair finished as its journal said
    EXPECT_EQ(readBytes(path("night.snu")), marked(snu1));
}

TEST_F(SnoreBackupTest, MissingCompanionLeadingUnmarkedRecordsAndATrailingPart)
{
    // Two data records without their header, then a marked recording, then 50 bytes that are less
    // than one 166-byte record. The first part is dropped because no output file is open before a
    // mark, the last because the size is rounded down to whole records. There is no b.ppg, which
    // counts as success.
    putFile(path("b.snu"), snu1.mid(166, 2 * 166) + marked(snu2) + QByteArray(50, '\x01'));
    std::vector<SplitRecording> recs;
    ASSERT_TRUE(splitSnoreBackup(*snoreBackupPair(path("b.snu")), splitDir(), QStringLiteral("Snore"), recs));
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].tFileName, QStringLiteral("snu1"));
    EXPECT_EQ(readBytes(QDir(splitDir()).filePath("snu1.dat")), marked(snu2));
}

// The bad header closes snu1 and ends the .snu file, so the valid recording behind it is not
// reached. The .ppg file is still read, and its recording becomes number 2.
TEST_F(SnoreBackupTest, AnImpossibleDateEndsItsFileAndKeepsWhatCameBefore)
{
    QByteArray bad = marked(snu2);
    bad[6] = 13; // month 13
    putFile(path("b.snu"), marked(snu1) + bad + marked(snu1));
    putFile(path("b.ppg"), marked(ppg));
    std::vector<SplitRecording> recs;
    ASSERT_TRUE(splitSnoreBackup(*snoreBackupPair(path("b.snu")), splitDir(), QStringLiteral("Snore"), recs));
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[1].tFileName, QStringLiteral("ppg2"));
    EXPECT_EQ(readBytes(QDir(splitDir()).filePath("snu1.dat")), marked(snu1));
    EXPECT_EQ(splitFiles(), QStringList({"ppg2.dat", "snu1.dat"}));
}

// The claimed length is far above the limit of 604,800 seconds. It is checked before snu1 is
// closed, so the discard has to cancel a file still being written as well as empty the list.
TEST_F(SnoreBackupTest, ADamagedFileFailsAndLeavesNoSplitFile)
{
    QByteArray huge = marked(snu2);
    huge[32] = char(0x7F); // about two thousand million seconds
    putFile(path("b.snu"), marked(snu1) + huge);
    std::vector<SplitRecording> recs;
    QString error;
    EXPECT_FALSE(splitSnoreBackup(*snoreBackupPair(path("b.snu")), splitDir(), QStringLiteral("Snore"), recs, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(recs.empty());
    EXPECT_TRUE(splitFiles().isEmpty());
}

TEST_F(SnoreBackupTest, NamesAndPairs)
{
    EXPECT_FALSE(snoreBackupPair(path("b.txt")));
    const auto pair = snoreBackupPair(QStringLiteral("/x/b.PPG"));
    ASSERT_TRUE(pair);
    EXPECT_EQ(pair->snu, QStringLiteral("/x/b.snu"));
    // The extension is matched in either case and the chosen name is kept as given; only the
    // companion's name is built, with a lower-case extension.
    EXPECT_EQ(pair->ppg, QStringLiteral("/x/b.PPG"));
    EXPECT_EQ(snoreBackupDefaultName(QStringLiteral("C1"), encodeDateTime(2021, 3, 15, 22, 5, 12),
                                     encodeDateTime(2021, 3, 16, 1, 2, 3), 3),
              QStringLiteral("C1_20210315_220512to20210316_010203_3"));
}
