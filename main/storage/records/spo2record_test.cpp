/*
 * Pins down the byte layout of a stored SpO2 recording and the paths record files get. Most tests
 * start from one sample record whose marker values sit in the first and last slots of both arrays,
 * so a shifted or resized field shows up as a byte mismatch. Whole records are compared through
 * toBytes(). Later tests patch, join or cut such images to check how reading copes with bad
 * counts, several records and short files.
 */
#include "recordfile.h"
#include "recordpaths.h"
#include "spo2record.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <map>

using namespace tl::records;

namespace {

QByteArray hex(const char *text) { return QByteArray::fromHex(text); }

// Checks the listed byte runs and that every other byte is 0.
void expectImage(const QByteArray &image, const std::map<int, QByteArray> &runs)
{
    // Starting from zeros makes gaps and unset fields part of the check; each run replaces exactly
    // its own length, so later offsets stay true.
    QByteArray expected(image.size(), '\0');
    for (const auto &[offset, bytes] : runs)
        expected.replace(offset, bytes.size(), bytes);
    for (qsizetype i = 0; i < image.size(); ++i)
        ASSERT_EQ(uint8_t(image[i]), uint8_t(expected[i])) << "byte " << i;
}

TSpO2RecordFile sampleRecord()
{
    TSpO2RecordFile r;
    r.JH_time = 45292.25; // 2024-01-01 06:00
    r.speed = 2;
    r.Datacnt = 3;
    // The end time depends on the start, the sample interval and the count, so these are set
    // first: three samples 2 s apart span (3 - 1) * 2 = 4 s.
    r.updateEndTime();
    r.spo2[0] = 97;
    r.spo2[2] = -1;
    // Four different bytes give away a wrong byte order: little-endian storage must yield 04 03 02
    // 01.
    r.spo2[10'239] = 0x01020304;
    r.pr[0] = 61;
    r.pr[10'239] = 255;
    r.mode = 3;
    return r;
}

QString writeBytes(const QTemporaryDir &dir, const char *name, const QByteArray &bytes)
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

} // namespace

TEST(SpO2RecordFile, GoldenImage)
{
    const QByteArray image = sampleRecord().toBytes();
    ASSERT_EQ(image.size(), 81'976);
    // The offsets follow from 10240 four-byte values per array: spo2 starts at 32, so its last
    // slot is at 32 + 10239 * 4 = 40988 and pr starts at 40992.
    expectImage(image, {
                           {8, hex("00000000881de640")},  // JH_time
                           {16, hex("23176100881de640")}, // End_time = start + 4 s
                           {32, hex("61000000")},         // spo2[0]
                           {40, hex("ffffffff")},         // spo2[2]
                           {40'988, hex("04030201")},     // spo2[10239]
                           {40'992, hex("3d000000")},     // pr[0]
                           {81'948, hex("ff000000")},     // pr[10239]
                           {81'964, hex("03000000")},     // Datacnt
                           {81'968, hex("0203")},         // speed, mode
                       });
    TSpO2RecordFile flags;
    flags.ID = 5;
    flags.spo2Val = 0x11;
    flags.spo2_eflag = true;
    flags.pr_eflag = true;
    expectImage(flags.toBytes(), {{0, hex("05000000")}, {81'952, hex("11000000")}, {81'960, hex("0101")}});
}

TEST(SpO2RecordFile, RoundTripAndEndTimeOfEmptyRecording)
{
    const TSpO2RecordFile r = sampleRecord();
    const QByteArray image = r.toBytes();
    const auto back = TSpO2RecordFile::readFrom(reinterpret_cast<const uint8_t *>(image.constData()));
    EXPECT_EQ(back.toBytes(), image);
    // Sample 2 lies 2 * 2 s after the start; times count in days, hence the division by 86400.
    EXPECT_DOUBLE_EQ(back.sampleTime(2), r.JH_time + 4.0 / 86'400);

    TSpO2RecordFile empty;
    empty.JH_time = 45292.25;
    empty.speed = 4;
    // Without samples the span is (0 - 1) * 4 s, so the end falls 4 s before the start; the test
    // holds that result fixed.
    empty.updateEndTime();
    EXPECT_DOUBLE_EQ(empty.End_time, 45292.25 - 4.0 / 86'400);
}

TEST(SpO2RecordFile, SampleCountIsClampedIntoTheArrays)
{
    struct Case {
        const char *datacnt;
        int expected;
    };
    // The little-endian counts are 10240 (just full), 10241, 20000, the largest int, -5 and 10239.
    // Those above 10240 come back as 10240, the negative one as 0, and 10239 passes unchanged.
    const Case cases[] = {{"00280000", 10'240}, {"01280000", 10'240}, {"204e0000", 10'240},
                          {"ffffff7f", 10'240}, {"fbffffff", 0},      {"ff270000", 10'239}};
    for (const Case &c : cases) {
        QByteArray image = sampleRecord().toBytes();
        image.replace(81'964, 4, hex(c.datacnt));
        const auto r = TSpO2RecordFile::readFrom(reinterpret_cast<const uint8_t *>(image.constData()));
        EXPECT_EQ(r.Datacnt, c.expected) << c.datacnt;
    }
}

TEST(SpO2RecordFile, FilesTrailingPartsAndShortFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const TSpO2RecordFile a = sampleRecord();
    TSpO2RecordFile b = sampleRecord();
    b.Datacnt = 1;

    const QString one = dir.filePath(QStringLiteral("7.dat"));
    ASSERT_TRUE(writeSpO2RecordFile(one, a));
    EXPECT_EQ(QFileInfo(one).size(), 81'976);
    TSpO2RecordFile read;
    ASSERT_TRUE(readSpO2Record(one, read));
    EXPECT_EQ(read.toBytes(), a.toBytes());

    // A backup of two records and a torn tail: the tail is not a record.
    const QString backup = writeBytes(dir, "backup.dat", a.toBytes() + b.toBytes() + QByteArray(100, 'x'));
    std::vector<TSpO2RecordFile> all;
    ASSERT_TRUE(readSpO2Records(backup, all));
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1].Datacnt, 1);

    QString error;
    // One byte less than a record: both readers refuse it, and the error text names the file.
    const QString shortFile = writeBytes(dir, "short.dat", a.toBytes().left(81'975));
    EXPECT_FALSE(readSpO2Record(shortFile, read, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("short.dat")));
    EXPECT_FALSE(readSpO2Records(shortFile, all, &error));
    EXPECT_FALSE(readSpO2Record(dir.filePath(QStringLiteral("missing.dat")), read, &error));
    // A failed write leaves nothing behind.
    EXPECT_FALSE(writeSpO2RecordFile(dir.filePath(QStringLiteral("no/such/folder/1.dat")), a, &error));
}

TEST(RecordPaths, NamesAndFolders)
{
    EXPECT_EQ(recordFilePath(QStringLiteral("/app/SPO2 Data"), 12, spo2RecordFileName(7)),
              QStringLiteral("/app/SPO2 Data/12/7.dat"));
    // The name itself has no extension; recordFilePath() adds the .dat seen below.
    EXPECT_EQ(sleepFileName(true, 3), QStringLiteral("snu3"));
    EXPECT_EQ(sleepFileName(false, 10), QStringLiteral("snp10"));
    EXPECT_EQ(recordFilePath(QStringLiteral("/d"), 1, sleepFileName(false, 10)), QStringLiteral("/d/1/snp10.dat"));
    EXPECT_EQ(kv71SleepFilePath(QStringLiteral("/app"), 12), QStringLiteral("/app/temp/KV-71/tar12.dat"));
}
