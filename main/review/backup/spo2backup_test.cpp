/*
 * Builds records in memory, stores them as source files in a temporary folder and sends them
 * through the backup writer, the list reader and the single-record reader. Results are compared
 * with the plain concatenation of the source bytes, so a lost, reordered or altered record shows
 * up. Damaged and cut inputs check where a listing ends; the last tests check how file names are
 * put together. Each fixture test gets its own folder, so no files are shared between them.
 */
#include "review/backup/spo2backup.h"
#include "review/backup/backupname.h"

#include "spo2record.h"
#include "testfiles.h"

#include <QDir>
#include <cstring>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace tl;
using namespace tl::review::backup;
using records::TSpO2RecordFile;
using tl::testing::put;

namespace {

// The seed shifts the sample pattern so that records differ: spo2 runs through 90 to 98 and pr
// stays within 60 to 99.
QByteArray makeRecord(int day, int samples, int seed, uint8_t mode = 2, uint8_t speed = 4)
{
    auto r = std::make_unique<TSpO2RecordFile>();
    r->JH_time = encodeDateTime(2021, 3, day, 22, 5, 12);
    r->Datacnt = samples;
    r->speed = speed;
    r->mode = mode;
    for (int i = 0; i < samples; ++i) {
        r->spo2[size_t(i)] = 90 + (i + seed) % 9;
        r->pr[size_t(i)] = 60 + (i * seed) % 40;
    }
    // Comes after start, count and speed are set, since the end time is worked out from the
    // record's own fields.
    r->updateEndTime();
    return r->toBytes();
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct Spo2BackupTest : ::testing::Test {
    QTemporaryDir dir;
    QString path(const QString &name) const { return dir.filePath(name); }
};

} // namespace

TEST_F(Spo2BackupTest, BackupHoldsTheSourcesInOrderAndReadsBackByteForByte)
{
    const QByteArray a = makeRecord(15, 300, 1);
    const QByteArray b = makeRecord(16, 10'240, 7, 3, 1);
    put(path("1.dat"), a);
    put(path("2.dat"), b + QByteArray(100, 'x')); // only the first record is taken
    put(path("short.dat"), a.left(1000));

    int written = -1;
    QString error;
    ASSERT_TRUE(writeSpo2Backup(
        path("backup.dat"), {path("1.dat"), path("missing.dat"), path("short.dat"), path("2.dat")}, &written, &error))
        << error.toStdString();
    // Four sources go in, but the missing one and the 1,000-byte one add nothing and leave no gap.
    EXPECT_EQ(written, 2);
    EXPECT_EQ(readFile(path("backup.dat")), a + b);

    Spo2BackupList list;
    ASSERT_TRUE(readSpo2BackupList(path("backup.dat"), list));
    ASSERT_EQ(list.entries.size(), 2u);
    EXPECT_EQ(list.trailingBytes, 0);
    EXPECT_EQ(list.entries[1].number, 2);
    EXPECT_EQ(list.entries[1].start, encodeDateTime(2021, 3, 16, 22, 5, 12));
    EXPECT_EQ(list.entries[1].mode, 3);
    EXPECT_EQ(list.entries[1].speed, 1);

    QByteArray second;
    ASSERT_TRUE(readSpo2BackupRecord(path("backup.dat"), 2, second));
    EXPECT_EQ(second, b);
    // Two records end at byte 163,952, where a third would start; 0 lies below the first valid
    // number.
    EXPECT_FALSE(readSpo2BackupRecord(path("backup.dat"), 3, second));
    EXPECT_FALSE(readSpo2BackupRecord(path("backup.dat"), 0, second));
}

TEST_F(Spo2BackupTest, ManyRecordsCrossTheBlockSize)
{
    QByteArray all;
    QStringList sources;
    // 70 records make 5,738,320 bytes. Days repeat after 28, but the sample count differs for each
    // i, so swapped records would still change the bytes.
    for (int i = 0; i < 70; ++i) {
        const QByteArray r = makeRecord(1 + i % 28, 50 + i, i);
        const QString p = path(QString::number(i) + ".dat");
        put(p, r);
        sources << p;
        all += r;
    }
    int written = 0;
    ASSERT_TRUE(writeSpo2Backup(path("big.dat"), sources, &written));
    EXPECT_EQ(written, 70);
    EXPECT_EQ(readFile(path("big.dat")), all);
    Spo2BackupList list;
    ASSERT_TRUE(readSpo2BackupList(path("big.dat"), list));
    EXPECT_EQ(list.entries.size(), 70u);
}

TEST_F(Spo2BackupTest, ListStopsAtTheFirstRecordThatCannotBeShown)
{
    const QByteArray good = makeRecord(15, 100, 1);
    QByteArray endEqualsStart = makeRecord(17, 100, 1);
    // Copies the start at offset 8 over the finish at offset 16, so start plus one second lies
    // after the finish.
    std::memcpy(endEqualsStart.data() + 16, endEqualsStart.constData() + 8, 8);
    QByteArray countTooLarge = makeRecord(17, 100, 1);
    const int32_t big = 10'241;
    std::memcpy(countTooLarge.data() + 81'964, &big, 4);
    const QByteArray speedZero = makeRecord(17, 100, 1, 2, 0);
    const QByteArray zero(TSpO2RecordFile::kSize, '\0');

    struct Case {
        const char *what;
        QByteArray stopper;
    };
    for (const Case &c : {Case{"zero record", zero}, Case{"end equals start", endEqualsStart},
                          Case{"count above 10240", countTooLarge}, Case{"speed 0", speedZero}}) {
        // A good record follows the stopper: a reader that skipped bad records would list 4, one
        // that stops lists 3.
        const Spo2BackupList list = spo2BackupListFromBytes(good + good + good + c.stopper + good);
        EXPECT_EQ(list.entries.size(), 3u) << c.what;
    }
}

TEST_F(Spo2BackupTest, TruncatedBackupListsItsWholeRecordsAndReportsTheRest)
{
    const QByteArray a = makeRecord(15, 100, 1);
    const QByteArray b = makeRecord(16, 100, 2);
    // A cut file is no failure for the list, which gives one entry and 5,000 trailing bytes;
    // asking for record 2 fails because it is not whole.
    put(path("cut.dat"), a + b.left(5000));
    Spo2BackupList list;
    ASSERT_TRUE(readSpo2BackupList(path("cut.dat"), list));
    ASSERT_EQ(list.entries.size(), 1u);
    EXPECT_EQ(list.trailingBytes, 5000);
    QByteArray r;
    EXPECT_FALSE(readSpo2BackupRecord(path("cut.dat"), 2, r));

    EXPECT_FALSE(readSpo2BackupList(path("gone.dat"), list));
}

// The name a save dialog proposes: patient, content in the user's words, day.
TEST(ProposedFileName, NamesPatientContentAndDayAsOnePlainName)
{
    const QDate day(2024, 3, 5);
    const struct {
        const char *caseId, *name, *what;
        QDate day;
        const char *expected;
    } cases[] = {
        {"C-17", "Ann", "Continu", day, "C-17_Continu_2024-03-05"},
        {"  ", "Müller/Ann", "Temperatur", day, "Müller_Ann_Temperatur_2024-03-05"}, // no CaseID: the name
        {"2024/117", "Ann", "连续", day, "2024_117_连续_2024-03-05"},
        {"C-17", "Ann", "", day, "C-17_2024-03-05"},
        {"C-17", "Ann", "Sommeil", QDate(), "C-17_Sommeil"},
    };
    // An empty content or an invalid day drops out together with its underscore, so no name ends
    // in one or holds two in a row.
    for (const auto &c : cases)
        EXPECT_EQ(
            proposedFileName(QString::fromUtf8(c.caseId), QString::fromUtf8(c.name), QString::fromUtf8(c.what), c.day),
            QString::fromUtf8(c.expected))
            << c.caseId;
}

TEST_F(Spo2BackupTest, DefaultNameNamesCaseFirstAndLastStartAndCount)
{
    EXPECT_EQ(spo2BackupDefaultName(QStringLiteral("C17"), encodeDateTime(2021, 3, 15, 22, 5, 12),
                                    encodeDateTime(2021, 4, 1, 7, 0, 9), 3),
              QStringLiteral("C17_20210315_220512to20210401_070009_3SpO2"));
    // A CaseID never names a folder or a character a file name cannot hold.
    const std::pair<const char *, const char *> ids[] = {{"2024/117", "2024_117"},
                                                         {"..\\x", "_x"},
                                                         {"a:b*c?\"d<e>f|g", "a_b_c__d_e_f_g"},
                                                         {" .C17. ", "C17"},
                                                         {"Müller\t1", "Müller_1"}};
    // Replaced characters are not merged: the ? and the quote side by side give two underscores.
    // Leading dots go, which turns "..\x" into "_x".
    for (const auto &[id, part] : ids) {
        const QString name = spo2BackupDefaultName(QString::fromUtf8(id), encodeDateTime(2021, 3, 15, 22, 5, 12),
                                                   encodeDateTime(2021, 4, 1, 7, 0, 9), 3);
        EXPECT_TRUE(name.startsWith(QString::fromUtf8(part) + QStringLiteral("_20210315"))) << name.toStdString();
        // A separator left in the name would move the file to another folder, so the joined path
        // must still have the temporary folder as its directory.
        EXPECT_EQ(QFileInfo(QDir(dir.path()).filePath(name)).dir(), QDir(dir.path())) << name.toStdString();
    }
}
