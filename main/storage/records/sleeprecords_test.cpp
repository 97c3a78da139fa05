/*
 * Checks the sleep-file code byte by byte and through real files. The helpers build one known head
 * and one known second per channel, and expectedWith lays out the images they should give from
 * bytes written by hand, not taken from writeTo. The golden tests compare such images and read
 * them back. The file tests write into a temporary folder, then patch, extend or truncate the file
 * and check what the readers return or refuse.
 */
#include "recordfile.h"
#include "sleeprecords.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace tl::records;

namespace {

QByteArray raw(const char *text) { return QByteArray::fromHex(text); }

// A RecordHead of 2024-03-09 22:15:30, SegLen 655, SegCnt 0x00010E10,
// DataLen 0x00ABCDEF.
std::array<uint8_t, 64> recordHead()
{
    std::array<uint8_t, 64> h{};
    // Bytes 2 and 3, E8 07, are the year 0x07E8 = 2024. Then 03, 09, 16, 0F and 1E are month 3,
    // day 9 and 22:15:30.
    const QByteArray bytes = raw("aa55e807030916"
                                 "0f1e");
    std::copy(bytes.begin(), bytes.end(), h.begin());
    h[19] = 0x8F;
    h[20] = 0x02;
    h[21] = 0x10;
    h[22] = 0x0E;
    h[23] = 0x01;
    h[24] = 0x00;
    // fromRecordHead reads byte 25 alone, so 0xEF is all of DataLen that can show up in a header
    // record.
    h[25] = 0xEF;
    h[26] = 0xCD;
    return h;
}

// Sets array ends, so that a wrong offset or length moves a non-zero byte: AccY[9] belongs at 22 +
// 18 = 40, Resp[24] at 62 + 48 = 110 and Snore[24] at 112 + 48 = 160.
TSnuRecord snuSecond()
{
    TSnuRecord r;
    r.SpO2 = 96;
    r.PR = 58;
    r.AccX[0] = 0x0ABC;
    r.AccY[9] = 0x0123;
    r.AccZ[9] = 0x0FFF;
    r.Resp[0] = 0x0800;
    r.Resp[24] = 0x0801;
    r.Snore[0] = 0x0002;
    r.Snore[24] = 0x0FFE;
    r.RespRate = 0x80 | 14;
    r.SegFlags = 0x02;
    r.BodyState = 3;
    return r;
}

TPpgRecord ppgSecond()
{
    TPpgRecord r;
    r.SpO2 = 99;
    r.PR = 72;
    r.AccX[9] = 0x0555;
    r.RespRate = 17;
    // Sets the top bit of the 24-bit range: as int32 the value stays positive, with bytes BA DC FE
    // 00.
    r.Pulse[0] = 0x00FEDCBA;
    r.Pulse[199] = 0x00123456;
    r.SegFlags = 0x02;
    r.BodyState = 1;
    return r;
}

template <class R> QByteArray imageOf(const R &r)
{
    QByteArray bytes(R::kSize, '\0');
    r.writeTo(reinterpret_cast<uint8_t *>(bytes.data()));
    return bytes;
}

// Starts from zeros, so an offset not listed is expected to be 0. Each run replaces as many bytes
// as it has, which keeps the size unchanged.
QByteArray expectedWith(int size, std::initializer_list<std::pair<int, QByteArray>> runs)
{
    QByteArray expected(size, '\0');
    for (const auto &[offset, bytes] : runs)
        expected.replace(offset, bytes.size(), bytes);
    return expected;
}

} // namespace

TEST(SleepFileHeader, GoldenImageFromRecordHead)
{
    const auto head = recordHead();
    const SleepFileHeader h = SleepFileHeader::fromRecordHead(head.data());
    // The 0x55 fill exposes a byte that writeTo neither clears nor sets.
    QByteArray image(TSnuRecord::kSize, '\x55');
    h.writeTo(reinterpret_cast<uint8_t *>(image.data()), TSnuRecord::kSize);
    // One group per word from offset 0: e800 and 0700 at 2 and 4 are the year, 8f00 and 0200 at 22
    // and 24 are SegLen 0x028F. Everything after offset 35, the mark at 42 included, must be 0.
    const QByteArray expected = expectedWith(TSnuRecord::kSize, {{0, raw("0000"
                                                                         "e800"
                                                                         "0700"
                                                                         "0300"
                                                                         "0900"
                                                                         "1600"
                                                                         "0f00"
                                                                         "1e00"
                                                                         "0000"
                                                                         "0000"
                                                                         "0000"
                                                                         "8f00"
                                                                         "0200"
                                                                         "1000"
                                                                         "0e00"
                                                                         "0100"
                                                                         "0000"
                                                                         "ef00")}});
    EXPECT_EQ(image.toHex(), expected.toHex());

    const SleepFileHeader back = SleepFileHeader::readFrom(reinterpret_cast<const uint8_t *>(image.constData()));
    EXPECT_EQ(back.year, 2024);
    EXPECT_EQ(back.segLen, 655);
    EXPECT_EQ(back.segCnt, 0x00010E10u);
    ASSERT_TRUE(back.startTime());
    EXPECT_DOUBLE_EQ(*back.startTime(), tl::encodeDateTime(2024, 3, 9, 22, 15, 30));

    SleepFileHeader bad = back;
    bad.month = 13;
    EXPECT_FALSE(bad.startTime());

    SleepFileHeader marked = back;
    // -2 is 0xFFFE, stored as FE FF: the mark takes both bytes of its word, unlike the other
    // header fields.
    marked.snoreBackupMark = -2;
    QByteArray ppg(TPpgRecord::kSize, '\0');
    marked.writeTo(reinterpret_cast<uint8_t *>(ppg.data()), TPpgRecord::kSize);
    EXPECT_EQ(ppg.mid(42, 2), raw("feff"));
    EXPECT_EQ(ppg.mid(44), QByteArray(TPpgRecord::kSize - 44, '\0'));
}

TEST(SleepRecords, SnuGoldenImage)
{
    // The runs cross the field boundaries: at 60 the last AccZ value is followed by Resp[0], at
    // 110 Resp[24] by Snore[0], at 160 Snore[24] by rate, flags and body state.
    const QByteArray expected = expectedWith(TSnuRecord::kSize, {
                                                                    {0, raw("603a"
                                                                            "bc0a")},
                                                                    {40, raw("2301")},
                                                                    {60, raw("ff0f"
                                                                             "0008")},
                                                                    {110, raw("0108"
                                                                              "0200")},
                                                                    {160, raw("fe0f"
                                                                              "8e0203")},
                                                                });
    const QByteArray image = imageOf(snuSecond());
    EXPECT_EQ(image.toHex(), expected.toHex());
    EXPECT_EQ(TSnuRecord::readFrom(reinterpret_cast<const uint8_t *>(image.constData())), snuSecond());
    EXPECT_FALSE(snuSecond().hasValidRespiration());
}

TEST(SleepRecords, PpgGoldenImage)
{
    // At 62 the rate 0x11 is followed by the reserved byte 63, then Pulse[0] at 64. Pulse[199]
    // ends at 64 + 800 = 864, where the flags start.
    const QByteArray expected = expectedWith(TPpgRecord::kSize, {
                                                                    {0, raw("6348")},
                                                                    {20, raw("5505")},
                                                                    {62, raw("1100"
                                                                             "badcfe00")},
                                                                    {860, raw("56341200"
                                                                              "0201")},
                                                                });
    const QByteArray image = imageOf(ppgSecond());
    EXPECT_EQ(image.toHex(), expected.toHex());
    EXPECT_EQ(TPpgRecord::readFrom(reinterpret_cast<const uint8_t *>(image.constData())), ppgSecond());

    TPpgRecord noRate;
    EXPECT_FALSE(noRate.hasRate());
    // A rate of 12 is present here, but bit 7 marks it invalid, so hasRate() must refuse it just
    // as it refuses 0.
    noRate.RespRate = 0x80 | 12;
    EXPECT_FALSE(noRate.hasRate());
}

TEST(SleepFile, WriteReadPatchAndDamagedFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto head = recordHead();

    PpgSleepFile file;
    file.header = SleepFileHeader::fromRecordHead(head.data());
    file.seconds = {ppgSecond(), TPpgRecord{}, ppgSecond()};
    const QString path = dir.filePath(QStringLiteral("tar0.dat"));
    ASSERT_TRUE(writeSleepFile(path, file));
    // The header record and three seconds make 3,472 bytes.
    EXPECT_EQ(QFileInfo(path).size(), 4 * 868);

    // The respiration pass patches one second in place.
    TPpgRecord patched = TPpgRecord{};
    patched.RespRate = 21;
    QByteArray bytes(TPpgRecord::kSize, '\0');
    patched.writeTo(reinterpret_cast<uint8_t *>(bytes.data()));
    // Record 0 is the header, so record 2 is seconds[1]. The file has records 0..3, and record 4
    // must be refused, not appended.
    ASSERT_TRUE(writeRecordAt(path, TPpgRecord::kSize, 2, bytes));
    EXPECT_FALSE(writeRecordAt(path, TPpgRecord::kSize, 4, bytes));

    {
        // The inner scope closes the file, which flushes the tail before it is read. 500 bytes are
        // less than a record: 3,972 / 868 still gives 4.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(QByteArray(500, 'z')); // torn tail
    }
    PpgSleepFile back;
    ASSERT_TRUE(readSleepFile(path, back));
    ASSERT_EQ(back.seconds.size(), 3u);
    EXPECT_EQ(back.seconds[0], ppgSecond());
    EXPECT_EQ(back.seconds[1].RespRate, 21);
    // Second 3 starts two seconds after the header's 22:15:30.
    EXPECT_DOUBLE_EQ(*back.secondTime(3), tl::encodeDateTime(2024, 3, 9, 22, 15, 32));

    // Header only: no seconds, the start still known.
    SnuSleepFile empty;
    empty.header = file.header;
    const QString emptyPath = dir.filePath(QStringLiteral("tar1.dat"));
    ASSERT_TRUE(writeSleepFile(emptyPath, empty));
    SnuSleepFile emptyBack;
    ASSERT_TRUE(readSleepFile(emptyPath, emptyBack));
    EXPECT_TRUE(emptyBack.seconds.empty());
    EXPECT_TRUE(emptyBack.header.startTime());

    // Shorter than its header: an error for the caller to report.
    QFile::resize(emptyPath, 165);
    QString error;
    EXPECT_FALSE(readSleepFile(emptyPath, emptyBack, &error));
    EXPECT_FALSE(error.isEmpty());
}

// A night's file spans many write blocks: its bytes are the header record
// and each second's image in order, whatever the block boundaries. The rate
// patch then changes only the rate byte of the seconds it is given.
TEST(SleepFile, WrittenInBlocksAndRatesSetInPlace)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto head = recordHead();
    PpgSleepFile file;
    file.header = SleepFileHeader::fromRecordHead(head.data());
    // With the header this makes 2,501 records. At 75 to a block that is 33 full blocks and a last
    // one of 26, which only finish() writes.
    for (int s = 0; s < 2'500; ++s) {
        TPpgRecord r = ppgSecond();
        // Makes each second differ from the others, so a lost, repeated or swapped record shows in
        // the comparison.
        r.Pulse[size_t(s % 200)] = s;
        r.BodyState = uint8_t(s % 4);
        file.seconds.push_back(r);
    }
    QByteArray expected(TPpgRecord::kSize, '\0');
    file.header.writeTo(reinterpret_cast<uint8_t *>(expected.data()), TPpgRecord::kSize);
    for (const auto &r : file.seconds)
        expected += imageOf(r);
    const QString path = dir.filePath(QStringLiteral("tar0.dat"));
    ASSERT_TRUE(writeSleepFile(path, file));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    ASSERT_EQ(f.readAll(), expected);
    f.close();

    // Rates for seconds 1 .. 2,400 (records 1 .. 2,400); the rest untouched.
    QByteArray rates;
    // Neighbouring rates differ and the pattern repeats only after 251 seconds, so a rate put one
    // record off is caught.
    for (int s = 0; s < 2'400; ++s)
        rates.append(char(s % 251));
    ASSERT_TRUE(patchRecordBytes(path, TPpgRecord::kSize, TPpgRecord::kRespRateOffset, 1, rates));
    // rates[s] belongs to record s + 1, because record 0 is the header. The last 100 seconds must
    // keep their rate of 17.
    for (int s = 0; s < 2'400; ++s)
        expected[(s + 1) * TPpgRecord::kSize + TPpgRecord::kRespRateOffset] = rates[s];
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), expected);
    f.close();

    // Past the last whole record: refused, nothing written.
    QFile::resize(path, expected.size() - 1);
    QString error;
    EXPECT_FALSE(patchRecordBytes(path, TPpgRecord::kSize, TPpgRecord::kRespRateOffset, 1, rates + rates, &error));
    EXPECT_FALSE(error.isEmpty());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), expected.left(expected.size() - 1));
}
