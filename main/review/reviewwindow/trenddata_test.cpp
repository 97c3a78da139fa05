/*
 * Checks the path from record files on disk to the trend series, and from there to the navigator,
 * the read-outs and the summary labels. Most of the loading cases build on ThreeNights, which
 * writes three files whose gaps sit exactly on either side of the break limit. Expected counts are
 * worked out from start times and sample counts, so a change to the fixture's times or lengths
 * changes numbers in several tests. The read-out and text tests use small hand-made values
 * instead.
 */
#include "review/analysis/analysiscontext.h"
#include "review/analysis/rangeanalysis.h"
#include "review/reviewwindow/chartnavigator.h"
#include "review/reviewwindow/resultlabels.h"
#include "review/reviewwindow/reviewtestdata.h"
#include "review/reviewwindow/trenddata.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tl;
using namespace tl::review;
namespace td = tl::review::testdata;

namespace {

// Three records from 22:00 to 06:00: the second starts 9 s after the first
// one's last sample (a break), the third 8 s after the second's (joined).
struct ThreeNights {
    // Owns the files that the rows point to and deletes them with the fixture, so it must outlive
    // each load.
    QTemporaryDir dir;
    QList<RecordRow> rows;
    ThreeNights()
    {
        // At one sample per second the first record ends at 00:39:59 and the second runs from
        // 00:40:08 to 03:20:07. The third starts at 03:20:15, and its 9586 samples end at 06:00:00
        // sharp, which makes the whole span exactly 8 h.
        const TDateTime r1 = td::at(2024, 3, 5, 22);
        const TDateTime r2 = td::at(2024, 3, 6, 0, 40, 8);
        const TDateTime r3 = td::at(2024, 3, 6, 3, 20, 15);
        const records::TSpO2RecordFile recs[] = {td::makeRecord(r1, 9600), td::makeRecord(r2, 9600),
                                                 td::makeRecord(r3, 9586)};
        // The folder is named after IndexNo 1 and has to exist before the record files are written
        // into it.
        QDir().mkpath(dir.path() + QStringLiteral("/1"));
        for (int i = 0; i < 3; ++i) {
            RecordRow row;
            row.CureNo = i + 1;
            row.IndexNo = 1;
            row.Start = recs[i].JH_time;
            row.Finish = recs[i].End_time;
            row.TFileName = QStringLiteral("R%1").arg(i + 1);
            records::writeSpO2RecordFile(recordFilePath(dir.path(), 1, row.TFileName), recs[i]);
            rows.append(row);
        }
    }
};

int nullCount(const SampleSeries &s)
{
    int n = 0;
    for (int i = 0; i < s.count(); ++i)
        n += s.isNull(i);
    return n;
}

TEST(ReviewTrend, BreaksAtNineSecondsAndJoinsAtEight)
{
    ThreeNights f;
    Spo2PageSeries s;
    AxisLimits axis;
    const LoadReport rep = loadTrend(f.dir.path(), f.rows, s, axis);
    EXPECT_EQ(rep.loaded, 3);
    EXPECT_EQ(s.ss_spo2.count(), 9600 + 9600 + 9586 + 1); // one break only
    EXPECT_EQ(nullCount(s.ss_spo2), 1);
    // The first record fills indexes 0 to 9599, so the break is the very next point.
    const int brk = 9600;
    EXPECT_TRUE(s.ss_spo2.isNull(brk));
    EXPECT_EQ(s.ss_spo2.ms(brk), toMs(f.rows[1].Start) - 1000);
    EXPECT_EQ(s.ss_pr.count(), s.ss_spo2.count());
    EXPECT_TRUE(s.ss_pr.isNull(brk));
}

TEST(ReviewTrend, UnreadableAndDamagedFilesDoNotStopTheOthers)
{
    ThreeNights f;
    // The first file cut short, the second with a count far above capacity.
    const QString p1 = recordFilePath(f.dir.path(), 1, QStringLiteral("R1"));
    // 1000 bytes is less than one record, so R1 ends up in the unreadable list and R2 becomes the
    // first record drawn, with no break before it.
    QFile::resize(p1, 1000);
    const QString p2 = recordFilePath(f.dir.path(), 1, QStringLiteral("R2"));
    {
        QFile file(p2);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // Overwrites the stored sample count in place; the file keeps its full length and stays
        // readable. The inner scope closes the file, and so flushes it, before the load.
        file.seek(81'964);
        const int32_t huge = 1'000'000;
        file.write(reinterpret_cast<const char *>(&huge), 4);
    }
    // A copy of the third row under a name with no file: it must raise the missing count without
    // adding an overlap.
    f.rows.append(f.rows[2]);
    f.rows.last().TFileName = QStringLiteral("missing");
    Spo2PageSeries s;
    AxisLimits axis;
    const LoadReport rep = loadTrend(f.dir.path(), f.rows, s, axis);
    EXPECT_EQ(rep.unreadable, QStringList{p1});
    EXPECT_EQ(rep.missing, 1);
    EXPECT_EQ(rep.loaded, 2);
    // The clamped second record (to 03:30:47) overlaps the third (from
    // 03:20:15): no break, and the third is drawn from 03:30:48 on.
    EXPECT_EQ(s.ss_spo2.count(), 10'240 + 9586 - 633);
    ASSERT_EQ(rep.overlaps.size(), 1);
    EXPECT_EQ(rep.overlaps[0].second.TFileName, QStringLiteral("R3"));
}

TEST(ReviewTrend, GapsAndAxisWidening)
{
    auto rec = td::makeRecord(td::at(2024, 3, 5, 22), 6, 2);
    rec.spo2 = {};
    rec.pr = {};
    // 0 and 127 lie outside 1..100 and become nulls; 45 is under the minimum of 50 and lowers it
    // to 40.
    const int spo2[] = {0, 127, 45, 96, 96, 96};
    // 230 raises the maximum of 210 to 235. 40 equals the minimum, which is enough to lower it to
    // 35. 0 is a null.
    const int pr[] = {230, 40, 0, 70, 70, 70};
    for (int i = 0; i < 6; ++i)
        rec.spo2[size_t(i)] = spo2[i], rec.pr[size_t(i)] = pr[i];
    // Above 3, so it has to read back as mode 1.
    rec.mode = 7;
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/r.dat");
    records::writeSpO2RecordFile(path, rec);
    Spo2PageSeries s;
    const RecordChartInfo info = loadRecordChart(path, s);
    ASSERT_TRUE(info.loaded);
    EXPECT_EQ(info.mode, 1);
    EXPECT_EQ(info.speed, 2);
    EXPECT_EQ(info.axis.prMax, 235);
    EXPECT_EQ(info.axis.prMin, 35);
    EXPECT_EQ(info.axis.spo2Min, 40);
    EXPECT_TRUE(s.spo2line.isNull(0));
    EXPECT_TRUE(s.spo2line.isNull(1));
    EXPECT_FALSE(s.spo2line.isNull(2));
    EXPECT_TRUE(s.prline.isNull(2));
    // Three intervals of 2 s; the nulls in between keep their place in time.
    EXPECT_EQ(s.spo2line.ms(3) - s.spo2line.ms(0), 6000);
    EXPECT_FALSE(loadRecordChart(dir.path() + QStringLiteral("/none.dat"), s).loaded);
}

// A month of records appended one by one (the trend's Draw): the series'
// storage moves only a few times. Growing it to exactly each record's end
// copied the whole trend per record, seconds for a month of nights.
TEST(ReviewTrend, AMonthOfRecordsMovesTheSeriesAFewTimes)
{
    SampleSeries spo2, pr;
    AxisLimits axis;
    int moves = 0;
    const MsTime *storage = nullptr;
    for (int night = 0; night < 90; ++night) {
        appendRecordSamples(td::makeRecord(td::at(2024, 3, 1, 22) + night, 9600), spo2, pr, axis);
        // A changed data address means the points were copied to new storage; the first allocation
        // counts as a move as well.
        if (spo2.times().data() != storage) {
            storage = spo2.times().data();
            ++moves;
        }
    }
    ASSERT_EQ(spo2.count(), 90 * 9600);
    // Last sample of the first night to the first of the second: a day less 9599 s. The points are
    // neighbours because appendRecordSamples puts in no break; that is left to TrendLoader.
    EXPECT_EQ(spo2.ms(9600) - spo2.ms(9599), MsTime(86'400'000) - 9599 * 1000);
    // Doubling from 9600 points passes 864,000 after seven more moves, eight in all, so the limit
    // leaves some slack while growth per record would need 90.
    EXPECT_LE(moves, 10);
}

TEST(ReviewTrend, DrawScrollAndCursorOnTheFixture)
{
    ThreeNights f;
    Spo2PageSeries s;
    AxisLimits axis;
    loadTrend(f.dir.path(), f.rows, s, axis);
    const MsTime start = toMs(f.rows[0].Start), end = toMs(f.rows[2].Finish);
    EXPECT_EQ(end - start, 8 * 3600'000LL);
    ChartNavigator nav(ChartNavigator::Kind::Trend);
    nav.reset(start, end);
    // Draw: the 12 h item with the cursor read at the left edge, then the
    // last record located.
    ASSERT_TRUE(nav.choose({WindowChoice::Hours, 12}, start));
    EXPECT_EQ(nav.window().window, 12 * 3600'000LL);
    // The 8 h trend fits into 12 h, so there is nothing to scroll.
    EXPECT_EQ(nav.maximum(), 0);
    nav.locate(s.ss_spo2.ms(0), toMs(f.rows[2].Start), nav.viewStart(), nav.viewEnd());
    EXPECT_EQ(nav.cursorTime(), toMs(f.rows[2].Start));
    EXPECT_TRUE(nav.analyses());

    ASSERT_TRUE(nav.choose({WindowChoice::Hours, 1}, nav.cursorTime()));
    // 7 h remain outside a 1 h window, and 420 min in steps of 3 min make 140 positions.
    EXPECT_EQ(nav.maximum(), 140);
    EXPECT_EQ(nav.window().step, 180'000);
    // The band 0.3 .. 0.71 of the window holds the cursor.
    const MsTime c = nav.cursorTime();
    // 0.3 of 3,600,000 ms is 1,080,000 and 0.71 of it is 2,556,000.
    EXPECT_LE(nav.viewStart() + 1080'000, c);
    EXPECT_GE(nav.viewStart() + 2556'000, c);
    ASSERT_TRUE(nav.choose({WindowChoice::Hours, 48}, c));
    EXPECT_EQ(nav.maximum(), 0);
    EXPECT_FALSE(nav.choose({}, c));

    // A drag across the record boundary: the grid row follows the time.
    std::vector<MsTime> starts;
    for (const RecordRow &r : f.rows)
        starts.push_back(toMs(r.Start));
    // 00:40:03 lies in the gap between the records and still belongs to the earlier one.
    EXPECT_EQ(recordAtTime(starts, toMs(f.rows[1].Start) - 5000), 0);
    EXPECT_EQ(recordAtTime(starts, toMs(f.rows[1].Start) + 5000), 1);
    // The release keeps the position (nothing scrolls) and the cursor time.
    nav.choose({WindowChoice::Hours, 1}, c);
    const int pos = nav.position();
    nav.setCursorTime(toMs(f.rows[1].Start) + 5000);
    EXPECT_EQ(nav.position(), pos);
}

TEST(ReviewTrend, ReadoutsInEightAndNineSecondGaps)
{
    SampleSeries spo2, pr;
    const MsTime t0 = 1'000'000;
    spo2.addPoint(t0, 95), pr.addPoint(t0, 70);
    spo2.addPoint(t0 + 8000, 94), pr.addPoint(t0 + 8000, 71);   // 8 s gap
    spo2.addPoint(t0 + 17000, 93), pr.addPoint(t0 + 17000, 72); // 9 s gap
    // Columns of 500 ms inside each gap.
    const Readout inEight = readoutAt(spo2, pr, t0 + 4000, t0 + 3500, t0 + 4500);
    EXPECT_TRUE(inEight.shown);
    EXPECT_EQ(inEight.index, 1);
    // The earlier sample is again only 4 s away, so it is the 9 s width of the gap that hides the
    // read-out. The time is still reported.
    const Readout inNine = readoutAt(spo2, pr, t0 + 12000, t0 + 11500, t0 + 12500);
    EXPECT_FALSE(inNine.shown);
    EXPECT_EQ(inNine.time, t0 + 12000);
}

TEST(ReviewLabels, PercentAndMeanTexts)
{
    struct Case {
        int64_t count;
        int valid;
        const char *text;
    } cases[] = {{125, 1000, "12.5"},
                 {120, 1000, "12"},
                 {0, 1000, "0"},
                 {1000, 1000, "100"},
                 {123, 1000, "12.3"},
                 {1, 8000, "0"} /* 0.0125 -> 0.0 */,
                 {3, 8000, "0"} /* 0.0375 -> 0 */,
                 {5, 4000, "0.1"} /* 0.125 -> 0.1 */,
                 {7, 4000, "0.2"} /* 0.175 -> 0.2 */,
                 {1, 0, "0"}};
    // The texts are rounded to one decimal and a zero decimal is dropped, as in 12 for 120 of
    // 1000. With no valid samples the answer is 0 instead of a division by zero.
    for (const Case &c : cases)
        EXPECT_EQ(percentText(c.count, c.valid, QLatin1Char('.')), QLatin1String(c.text)) << c.count << "/" << c.valid;
    EXPECT_EQ(percentText(125, 1000, QLatin1Char(',')), QStringLiteral("12,5"));
    // Ties in the tenths go to the even digit, so 952.5 goes down while 953.5 goes up.
    EXPECT_EQ(meanText(95250, 1000, QLatin1Char('.')), QStringLiteral("95.2")); // 952.5 -> 952
    EXPECT_EQ(meanText(95350, 1000, QLatin1Char('.')), QStringLiteral("95.4")); // 953.5 -> 954
}

TEST(ReviewLabels, FilledFromTheRangeAnalysisOfTheFixture)
{
    ThreeNights f;
    Spo2PageSeries s;
    AxisLimits axis;
    loadTrend(f.dir.path(), f.rows, s, axis);
    analysis::AnalysisContext ctx;
    ctx.appDir = f.dir.path();
    const analysis::RangeAnalysis r =
        analysis::AnalyzeSelectedRange(s.ss_spo2, s.ss_pr, analysis::visibleRangeOf(s.ss_spo2), true, ctx);
    ASSERT_TRUE(r.analysed);
    ASSERT_GT(r.ValidSampleCount, 0);
    // Independent counts over the analysed points.
    int below90 = 0, valid = 0;
    // RangeLastIndex is left out of the count, as the match with ValidSampleCount requires.
    for (int i = r.RangeFirstIndex; i < r.RangeLastIndex; ++i) {
        const int v = s.ss_spo2.yInt(i);
        // Drawn values are 1 to 100, so 0 can only stand for a null point such as the break
        // between the first two records.
        valid += v != 0;
        below90 += v != 0 && v < 90;
    }
    EXPECT_EQ(valid, r.ValidSampleCount);
    const SummaryLabels l = summaryLabels(r, QLatin1Char('.'));
    EXPECT_EQ(l.QRLab_time, QStringLiteral("100"));
    // Entry 1 is the share below 90, compared with the count made above rather than with a fixed
    // text.
    EXPECT_EQ(l.QRLab_timeN[1], percentText(below90, valid, QLatin1Char('.')));
    EXPECT_EQ(l.QRLab90per, l.QRLab_timeN[1] + QStringLiteral("%"));
    EXPECT_EQ(l.QRLab_timeN[7], QStringLiteral("0")); // nothing below 60
    EXPECT_EQ(l.timePoints.size(), 12u);
    EXPECT_DOUBLE_EQ(l.timePoints[0].y(), 100);
    EXPECT_EQ(l.Qhispo2, QStringLiteral("96"));
    EXPECT_EQ(l.Qlospo2, QStringLiteral("86"));
    const RangeResultTexts t = rangeResultTexts(r);
    EXPECT_EQ(t.seCount.toInt(), r.SeEventCount);
    EXPECT_GT(r.SeEventCount, 0); // a dip every ten minutes
    EXPECT_EQ(t.odi, r.odiText());
    const auto levels = levelLabels(r, QLatin1Char('.'));
    EXPECT_EQ(levels.size(), 80u);
    EXPECT_EQ(levels[0].first, QStringLiteral("time100"));
    EXPECT_EQ(levels[11].first, QStringLiteral("time90s"));
    EXPECT_EQ(levels.back().first, QStringLiteral("less50"));
}

} // namespace
