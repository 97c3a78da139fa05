/*
 * Checks the readers of OXIMETER.DAT and RM-44.DAT against files built in memory. A generator
 * gives a file's bytes, the positions of its heads and the contents a reader should return, so a
 * round trip is one comparison. The damage tests overwrite dates, counts or head positions in
 * those bytes, or cut the file short, and check both what is kept and which problem is noted. The
 * last tests follow the result into record slots, trace files and messages.
 */
#include "device/datafiles/datafiles.h"
#include "device/datafiles/datafileslots.h"
#include "device/datafiles/datafiletrace.h"

#include "datafilegen.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tl;
using namespace tl::datafiles;
using namespace tl::sim;

namespace {

// Compares the four lists in order, so device rows must also come in the same sequence. Problems
// and trace lines are not compared; tests check those themselves. A failed ASSERT leaves just this
// helper, and the calling test runs on.
void expectSame(const DataFileContents &want, const DataFileContents &got)
{
    ASSERT_EQ(want.records.size(), got.records.size());
    for (int i = 0; i < want.records.size(); ++i) {
        SCOPED_TRACE(i);
        const ContinuousRecord &w = want.records[i], &g = got.records[i];
        EXPECT_DOUBLE_EQ(w.start, g.start);
        EXPECT_DOUBLE_EQ(w.end, g.end);
        EXPECT_EQ(w.speed, g.speed);
        EXPECT_EQ(w.mode, g.mode);
        EXPECT_EQ(w.byteCount, g.byteCount);
        EXPECT_EQ(w.deviceId, g.deviceId);
        EXPECT_EQ(w.spo2, g.spo2);
        EXPECT_EQ(w.pr, g.pr);
    }
    ASSERT_EQ(want.temperatures.size(), got.temperatures.size());
    for (int i = 0; i < want.temperatures.size(); ++i) {
        EXPECT_EQ(want.temperatures[i].deviceId, got.temperatures[i].deviceId) << i;
        EXPECT_DOUBLE_EQ(want.temperatures[i].time, got.temperatures[i].time) << i;
        EXPECT_EQ(want.temperatures[i].raw, got.temperatures[i].raw) << i;
    }
    ASSERT_EQ(want.spotChecks.size(), got.spotChecks.size());
    for (int i = 0; i < want.spotChecks.size(); ++i) {
        const Spo2Spot &w = want.spotChecks[i], &g = got.spotChecks[i];
        EXPECT_EQ(w.deviceId, g.deviceId) << i;
        EXPECT_DOUBLE_EQ(w.time, g.time) << i;
        EXPECT_EQ(w.spo2, g.spo2) << i;
        EXPECT_EQ(w.pr, g.pr) << i;
        EXPECT_EQ(w.mode, g.mode) << i;
    }
    ASSERT_EQ(want.deviceIds.size(), got.deviceIds.size());
    for (int i = 0; i < want.deviceIds.size(); ++i) {
        EXPECT_EQ(want.deviceIds[i].id, got.deviceIds[i].id);
        EXPECT_EQ(want.deviceIds[i].spo2Cont, got.deviceIds[i].spo2Cont) << want.deviceIds[i].id.toStdString();
        EXPECT_EQ(want.deviceIds[i].spo2Dot, got.deviceIds[i].spo2Dot) << want.deviceIds[i].id.toStdString();
        EXPECT_EQ(want.deviceIds[i].tempDot, got.deviceIds[i].tempDot) << want.deviceIds[i].id.toStdString();
    }
}

// Writes v at pos with the lowest byte first: 5000, which is 0x1388, becomes 88 13 00 00. The
// array must already reach pos + 3.
void poke32(QByteArray &bytes, uint32_t pos, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        bytes[pos + i] = char(uint8_t(v >> (8 * i)));
}

} // namespace

TEST(OximeterDat, RoundTripWithHeadsAndSamplesAcrossTheRingEnd)
{
    // The second record's head starts 10 bytes before the ring's end, so its
    // head and its samples continue at the ring's first position.
    const QList<OximeterDatRecord> records = sampleOximeterRecords(3, 700, 7);
    // A record takes 28 + 700 x 2 = 1,428 bytes. With the ring ending before 522,369, the first
    // head lies at 520,931 and the second at 522,359, which leaves room for 10 bytes of it before
    // the wrap.
    const uint32_t firstHead = kOximeterRing.last + 1 - (28 + 1400) - 10;
    const GeneratedDataFile file = makeOximeterDat(records, firstHead);
    // Makes sure the file really wraps; otherwise the round trip could pass without crossing the
    // ring's end.
    ASSERT_LT(file.heads[0][2], file.heads[0][1]);
    const DataFileContents got = readOximeterDat(file.bytes);
    EXPECT_TRUE(got.problems.isEmpty());
    expectSame(file.expected, got);
    EXPECT_EQ(got.records[1].speed, 2);
    EXPECT_EQ(got.records[1].mode, 2);
}

TEST(OximeterDat, ImpossibleDateEndsTheListingAndKeepsWhatCameBefore)
{
    QList<OximeterDatRecord> records = sampleOximeterRecords(4, 10, 1);
    // Month 13 has readable digits but is no month, so the date fails on its range. List index 2
    // is entry 3 in the problem, and the intact fourth record is not listed either.
    records[2].date.month = 13;
    const DataFileContents got = readOximeterDat(makeOximeterDat(records).bytes);
    ASSERT_EQ(got.records.size(), 2);
    const Problem *p = got.firstInvalidDate(Section::Continuous);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->index, 3);
    EXPECT_EQ(p->date.text(), QStringLiteral("%1-13-%2 %3:%4:%5")
                                  .arg(records[2].date.year)
                                  .arg(records[2].date.day)
                                  .arg(records[2].date.hour)
                                  .arg(records[2].date.minute)
                                  .arg(records[2].date.second));
}

// A BCD byte with a digit above 9 is shown as the byte's digits.
TEST(OximeterDat, ANonDecimalDigitShowsAsItIsInTheMessage)
{
    DateNumbers d;
    d.year = 2020;
    d.month = 11;
    d.day = -1;
    d.hour = 3;
    d.minute = 4;
    d.second = 5;
    // The day byte 0x1A has the digits 1 and 10, so as a number the day is -1. Its text has to
    // come from the raw byte, while the others show as numbers without leading zeros.
    const int bytes[6] = {0x20, 0x11, 0x1A, 0x03, 0x04, 0x05};
    std::copy(std::begin(bytes), std::end(bytes), d.bcd);
    EXPECT_EQ(d.text(), QStringLiteral("2020-11-1A 3:4:5"));
}

TEST(OximeterDat, OddAndEmptyRecordsModeAndCountBounds)
{
    QList<OximeterDatRecord> records = sampleOximeterRecords(3, 5, 2);
    records[0].spo2.clear();
    records[0].pr.clear();
    records[0].extraByte = 1; // B = 1: no samples
    records[1].modeByte = 7;  // out of range: mode 1
    const GeneratedDataFile file = makeOximeterDat(records);
    const DataFileContents got = readOximeterDat(file.bytes);
    expectSame(file.expected, got);
    EXPECT_EQ(got.records[0].sampleCount(), 0);
    EXPECT_EQ(got.records[0].byteCount, 1u);
    EXPECT_EQ(got.records[1].mode, 1);

    // A byte count above 10,240 samples is read up to the bound, with a warning.
    QByteArray bytes = file.bytes;
    // The byte count sits 24 bytes into the head. 40,000 bytes are 20,000 samples at two bytes
    // each, so the record is cut to 10,240 but kept, and this does not count as a read past the
    // end.
    poke32(bytes, file.heads[0][2] + 24, 2 * 20'000);
    const DataFileContents cut = readOximeterDat(bytes);
    ASSERT_EQ(cut.records.size(), 3);
    EXPECT_EQ(cut.records[2].sampleCount(), kMaxSamples);
    EXPECT_TRUE(cut.limited());
    EXPECT_FALSE(cut.stoppedPastEnd());
}

TEST(OximeterDat, CountBeyondTheHeadTableIsReadUpToIt)
{
    QList<OximeterDatRecord> records = sampleOximeterRecords(2, 3, 3);
    GeneratedDataFile file = makeOximeterDat(records);
    poke32(file.bytes, 0, 5000);
    // Heads 3.. are 0: their position lies before the ring and holds the
    // head table, whose "date" is not valid, so the listing ends there.
    const DataFileContents got = readOximeterDat(file.bytes);
    EXPECT_TRUE(got.limited());
    EXPECT_EQ(got.records.size(), 2);
}

TEST(OximeterDat, ShortFilesStopWithoutReadingPastTheEnd)
{
    const GeneratedDataFile file = makeOximeterDat(sampleOximeterRecords(3, 100, 4));
    // Shorter than 4,097 bytes: the count says 3 but only two heads exist.
    {
        // Twelve bytes hold the count and two heads of four bytes. Those heads point into the
        // ring, which starts at 32,768, so even the first record lies past the end and both
        // problems are noted.
        const DataFileContents got = readOximeterDat(file.bytes.left(12));
        EXPECT_TRUE(got.limited());
        EXPECT_TRUE(got.stoppedPastEnd());
        EXPECT_TRUE(got.records.isEmpty());
    }
    // Cut inside the third record's samples: two records kept.
    {
        // This leaves the third record its 28 head bytes and 12 of its 200 sample bytes. It is
        // dropped whole, not listed with part of its samples.
        const DataFileContents got = readOximeterDat(file.bytes.left(int(file.heads[0][2]) + 40));
        EXPECT_TRUE(got.stoppedPastEnd());
        EXPECT_EQ(got.records.size(), 2);
    }
    // An empty file lacks even the count and so is a read past the end, while four zero bytes are
    // a complete count of 0 and no problem.
    EXPECT_TRUE(readOximeterDat(QByteArray()).stoppedPastEnd());
    EXPECT_TRUE(readOximeterDat(QByteArray(4, '\0')).records.isEmpty());
    EXPECT_TRUE(readOximeterDat(QByteArray(4, '\0')).problems.isEmpty());
}

TEST(Rm44Dat, RoundTripOfAllThreeSectionsThroughTheirRings)
{
    // A continuous record needs 27 + 1,800 bytes, more than the 1,001 left up to its ring's end.
    // The 40 entries of each spot section need at least 29 bytes each, against 301 left.
    Rm44DatContent content = sampleRm44Content(3, 900, 40, 40, 4, 11);
    // Each section starts near its ring's end, so heads and samples wrap.
    for (int s = 0; s < 3; ++s)
        content.firstHead[size_t(s)] = kRm44Sections[size_t(s)].ring.last - (s == 0 ? 1000 : 300);
    const GeneratedDataFile file = makeRm44Dat(content);
    const DataFileContents got = readRm44Dat(file.bytes);
    EXPECT_TRUE(got.problems.isEmpty());
    expectSame(file.expected, got);
    EXPECT_EQ(got.deviceIds.size(), 4);
}

TEST(Rm44Dat, TemperatureIsShownTruncatedInBothUnits)
{
    Rm44DatContent content;
    content.temperatures.append({SimDate{}, QStringLiteral("T1"), 3655, 2});
    content.temperatures.append({SimDate{}, QStringLiteral("T1"), 3655, 4}); // L other than 2: 0
    const DataFileContents got = readRm44Dat(makeRm44Dat(content).bytes);
    ASSERT_EQ(got.temperatures.size(), 2);
    // 3655 / 10 is cut to 365, giving 36.5. For Fahrenheit, 3655 x 9 / 5 = 6579 is cut to 657,
    // giving 65.7, and 32 is added last. Rounding would show 36.6 and 97.8.
    EXPECT_DOUBLE_EQ(got.temperatures[0].celsius(), 36.5);
    EXPECT_DOUBLE_EQ(got.temperatures[0].fahrenheit(), 97.7);
    EXPECT_EQ(got.temperatures[1].raw, 0);
    EXPECT_EQ(QString::number(got.temperatures[0].fahrenheit()), QStringLiteral("97.7"));
}

TEST(Rm44Dat, InvalidBcdDateEndsOnlyItsSection)
{
    // Two kinds of bad date are planted: a month byte that is not BCD, and a day byte that is BCD
    // but names no day. Each ends its own section, and the spot checks are still read in full.
    Rm44DatContent content = sampleRm44Content(3, 20, 3, 3, 2, 5);
    GeneratedDataFile file = makeRm44Dat(content);
    // Record 2's month byte 0x1A: a digit above 9.
    file.bytes[file.heads[0][1] + 6] = char(0x1A);
    // Temperature 3's day 0x00.
    file.bytes[file.heads[1][2] + 7] = char(0x00);
    const DataFileContents got = readRm44Dat(file.bytes);
    EXPECT_EQ(got.records.size(), 1);
    EXPECT_EQ(got.temperatures.size(), 2);
    EXPECT_EQ(got.spotChecks.size(), 3);
    const Problem *p = got.firstInvalidDate(Section::Continuous);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->index, 2);
    EXPECT_EQ(p->date.month, -1);
    // The trace line starts with 1 although the problem's index is 2, so the two numbers must not
    // be matched directly.
    EXPECT_TRUE(got.trace.contains(QStringLiteral("1 startTi_spo2 Error : ") + p->date.text()));
    ASSERT_NE(got.firstInvalidDate(Section::Temperature), nullptr);
    EXPECT_EQ(got.firstInvalidDate(Section::Spo2Spot), nullptr);
    // Download_tmp counts only what was listed.
    int cont = 0, temp = 0, spot = 0;
    // The entries can be spread over several identifiers, so the rows are summed before they are
    // compared with the lengths of the shortened lists.
    for (const DeviceIdCounts &row : got.deviceIds) {
        cont += row.spo2Cont;
        temp += row.tempDot;
        spot += row.spo2Dot;
    }
    EXPECT_EQ(cont, 1);
    EXPECT_EQ(temp, 2);
    EXPECT_EQ(spot, 3);
}

TEST(Rm44Dat, TenCharacterIdWithoutTerminatorIsOneRowAcrossSections)
{
    Rm44DatContent content;
    // Ten characters fill the identifier field, so no ending zero follows and the reader has to
    // stop at the length.
    const QString id = QStringLiteral("ABCDEFGHIJ");
    Rm44Continuous r;
    r.id = id;
    r.spo2 = {97, 98};
    r.pr = {60, 61};
    r.modeByte = 9; // out of range: mode 1
    content.continuous.append(r);
    content.temperatures.append({SimDate{}, id, 3700, 2});
    content.spotChecks.append({SimDate{}, 1, id, 95, 80, 2});
    content.spotChecks.append({SimDate{}, 0, QStringLiteral("X"), 95, 80, 3});
    const DataFileContents got = readRm44Dat(makeRm44Dat(content).bytes);
    ASSERT_EQ(got.deviceIds.size(), 2);
    EXPECT_EQ(got.deviceIds[0].id, id);
    EXPECT_EQ(got.deviceIds[0].spo2Cont, 1);
    EXPECT_EQ(got.deviceIds[0].tempDot, 1);
    EXPECT_EQ(got.deviceIds[0].spo2Dot, 1);
    EXPECT_EQ(got.records[0].mode, 1);
    EXPECT_EQ(got.spotChecks[0].mode, 2);
    // This entry was built with 0 where the first has 1, and its 95 and 80 come back as 0. It
    // stays in the list and still gives X a row.
    EXPECT_EQ(got.spotChecks[1].spo2, 0);
    EXPECT_EQ(got.spotChecks[1].pr, 0);
}

TEST(Rm44Dat, EmptySectionsTraceAndBounds)
{
    const GeneratedDataFile empty = makeRm44Dat({});
    const DataFileContents got = readRm44Dat(empty.bytes);
    EXPECT_TRUE(got.records.isEmpty() && got.temperatures.isEmpty() && got.spotChecks.isEmpty());
    EXPECT_TRUE(got.problems.isEmpty());
    // The trace is compared word for word, so any change of wording or order fails here. 5255168
    // is the third ring's last position plus one, and 4097 is kHeadBytesRead.
    EXPECT_EQ(got.trace, QStringList({"filesize = 5255168 , size in hex = 0x00503000", "n = 4097", "n = 4097",
                                      "00 , 00 , 00 , 00 , ", "spo2Tot = 0", "tempDotTot = 0", "spo2DotTot = 0"}));

    // A count past its head table is read up to the 1,023 heads that fit.
    QByteArray bytes = empty.bytes;
    poke32(bytes, 4096, 100'000);
    const DataFileContents many = readRm44Dat(bytes);
    EXPECT_TRUE(many.limited());
    EXPECT_TRUE(many.trace.contains("tempDotTot = 100000"));

    // A head beyond the end of the file stops the reading.
    Rm44DatContent content = sampleRm44Content(2, 5, 2, 0, 1, 3);
    GeneratedDataFile file = makeRm44Dat(content);
    // The count takes bytes 0 to 3, so 4 + 4 is the second continuous head. Unlike a bad date,
    // which ends one section, this ends the whole reading, and the two temperatures are not
    // reached.
    poke32(file.bytes, 4 + 4, 0x7FFFFFF0);
    const DataFileContents stopped = readRm44Dat(file.bytes);
    EXPECT_TRUE(stopped.stoppedPastEnd());
    EXPECT_EQ(stopped.records.size(), 1);
    EXPECT_TRUE(stopped.temperatures.isEmpty());
}

TEST(DataFiles, LargestFilesAreReadWhole)
{
    const GeneratedDataFile oxi = makeOximeterDat(fullOximeterRecords(1));
    const DataFileContents a = readOximeterDat(oxi.bytes);
    EXPECT_TRUE(a.problems.isEmpty());
    expectSame(oxi.expected, a);
    const GeneratedDataFile rm = makeRm44Dat(fullRm44Content(2));
    const DataFileContents b = readRm44Dat(rm.bytes);
    EXPECT_TRUE(b.problems.isEmpty());
    // 1,023 entries fill the head table without exceeding it, so no count problem may appear at
    // exactly the bound.
    EXPECT_EQ(b.temperatures.size(), kMaxHeads);
    expectSame(rm.expected, b);
}

TEST(DataFiles, RecordsGoIntoTheirSlots)
{
    const GeneratedDataFile file = makeRm44Dat(sampleRm44Content(2, 30, 0, 0, 1, 9));
    const DataFileContents got = readRm44Dat(file.bytes);
    // Slots count from 1, so slot 2 takes records[1]. The old values set beforehand show that
    // filling replaces them.
    download::RecordSlots recordSlots;
    recordSlots.at(2).Datacnt = 9000; // left from an earlier read
    recordSlots.at(2).mode = 3;
    ASSERT_EQ(fillRecordSlots(got, recordSlots), 2);
    const records::TSpO2RecordFile &r = recordSlots.at(2);
    EXPECT_DOUBLE_EQ(r.JH_time, got.records[1].start);
    // Thirty samples one second apart span 29 seconds, and a TDateTime counts days, hence the
    // division by 86,400.
    EXPECT_DOUBLE_EQ(r.End_time, got.records[1].start + 29 / 86'400.0);
    EXPECT_EQ(r.Datacnt, 30);
    EXPECT_EQ(r.speed, 1);
    EXPECT_EQ(r.mode, got.records[1].mode);
    EXPECT_EQ(r.spo2[29], got.records[1].spo2[29]);
    EXPECT_EQ(r.pr[0], got.records[1].pr[0]);
    EXPECT_EQ(recordSlots.byteCount(2), 60);
}

TEST(DataFiles, TraceFilesRotateAndReadersPickByName)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("temp"));
    // The five writes return 0R, 1R, 2R, 3R and 3R again. The fifth pushes out the oldest trace,
    // so 0R then holds the second write's line, 1.
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(writeRotatingTrace(dir.path(), "R", {QString::number(k)}),
                  dir.path() + QStringLiteral("/temp/%1R.txt").arg(std::min(k, 3)));
    QFile first(dir.path() + "/temp/0R.txt");
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    EXPECT_EQ(first.readAll(), "1\n");

    DataFileContents out;
    EXPECT_TRUE(readDataFile(kRm44DatName, makeRm44Dat({}).bytes, out));
    EXPECT_FALSE(readDataFile(kKv71DatName, QByteArray(), out));
    EXPECT_EQ(dataFileSpan(kOximeterDatName), 522'369);
}

TEST(DataFiles, MessagesForDatesLimitsAndTheFileEnd)
{
    const DataFileMessageTexts texts{"Bad file", "Continuous", "Temperature", "Spot"};
    Rm44DatContent content = sampleRm44Content(2, 5, 3, 0, 1, 8);
    GeneratedDataFile file = makeRm44Dat(content);
    file.bytes[file.heads[1][1] + 6] = char(0x13); // temperature 2: month 13
    poke32(file.bytes, 8192, 5000);                // spot checks: count past the table
    const DataFileContents got = readRm44Dat(file.bytes);
    const QString date = QStringLiteral("%1-13-%2 %3:%4:%5")
                             .arg(content.temperatures[1].date.year)
                             .arg(content.temperatures[1].date.day)
                             .arg(content.temperatures[1].date.hour)
                             .arg(content.temperatures[1].date.minute)
                             .arg(content.temperatures[1].date.second);
    // The empty head table entries point at position 0, whose "date" ends
    // the spot-check section at its first entry.
    const QStringList rm44 = dataFileMessages(got, true, texts);
    // Messages keep the order in which the problems were met: temperatures before spot checks, and
    // the spot count before its first entry.
    ASSERT_EQ(rm44.size(), 3);
    EXPECT_EQ(rm44[0], "Bad file  -> Temperature 2 : " + date);
    EXPECT_EQ(rm44[1], "Bad file");
    EXPECT_TRUE(rm44[2].startsWith("Bad file  -> Spot 1 : "));

    QList<OximeterDatRecord> records = sampleOximeterRecords(2, 5, 1);
    records[1].date.day = 0;
    GeneratedDataFile oxi = makeOximeterDat(records);
    // 1,000,000 bytes would be 500,000 samples, so record 1 is cut to the bound, and its message
    // comes ahead of the bad date in record 2.
    poke32(oxi.bytes, oxi.heads[0][0] + 24, 1'000'000);
    const QStringList messages = dataFileMessages(readOximeterDat(oxi.bytes), false, texts);
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0], QStringLiteral("Bad file"));
    EXPECT_TRUE(messages[1].startsWith(QStringLiteral("Bad file  -> 2 : ")));
}
