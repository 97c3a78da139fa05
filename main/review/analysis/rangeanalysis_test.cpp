/*
 * Checks range and record-file analysis end to end: each test builds a synthetic series or record,
 * runs the analysis in a TempProgram and inspects the returned figures, the in-memory event table
 * and the trace files. Samples lie one second apart, so indexes double as seconds and the expected
 * times and rates can be worked out by hand. The table-driven cases cover counting, binning and
 * the difference between on-screen and report runs; the single tests cover row contents, headers,
 * means, failures and clamping.
 */
#include "review/analysis/rangeanalysis.h"

#include "analysistest_util.h"
#include "storage/records/spo2record.h"

#include <gtest/gtest.h>

#include <map>

using namespace tl;
using namespace tl::analysis;
using namespace tl::analysis::testing;

namespace {

// SpO2 of 97 with desaturations (start index, lowest value, length in s).
std::vector<double> night(int points, std::initializer_list<std::tuple<int, double, int>> dips)
{
    std::vector<double> v(size_t(points), 97.0);
    // Each dip must satisfy at + len <= points, as the fill is not bounded here; where dips
    // overlap, the later one wins.
    for (auto [at, low, len] : dips)
        std::fill(v.begin() + at, v.begin() + at + len, low);
    return v;
}

// One table row: the input series, the range end and the figures expected from them. The range
// starts at index 0 in each case.
struct RangeCase {
    const char *name;
    std::vector<double> spo2;
    std::vector<double> pr; // empty: 70 throughout
    // With last = 1 a single sample is analysed, so the time span is zero and the index must come
    // out as 0.00.
    int last;               // RangeLastIndex; the analysed run ends one before it
    bool flag;
    int seCount;
    // Compared as text, which pins the rounding to two decimals as well as the value.
    const char *odi;
    size_t rows;
    // Bins step by 5 % downwards: a low of 88 falls in bin 3, 60 in bin 8 and 59 in bin 9. Left
    // empty for on-screen runs, which do not fill the bins.
    std::map<int, int> bins; // expected non-empty low bins
    int below60;
    int eventsBelowLevel;
    // Three lines without sample rows; a report run adds one row per analysed sample and a closing
    // line, e.g. 3 + 99 + 1.
    int reportSeLines;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RangeCase; failures then show the case name instead of a byte dump.
void PrintTo(const RangeCase &c, std::ostream *os) { *os << c.name; }

class RangeEdgeCases : public ::testing::TestWithParam<RangeCase>
{
};

TEST_P(RangeEdgeCases, ProduceTheListedFigures)
{
    const RangeCase &c = GetParam();
    TempProgram prog;
    const SampleSeries spo2 = seriesOf(c.spo2);
    // An empty pr is replaced by a steady 70 of the same length, which keeps the two series
    // point-aligned.
    const SampleSeries pr = seriesOf(c.pr.empty() ? std::vector<double>(c.spo2.size(), 70.0) : c.pr);
    const RangeAnalysis r = AnalyzeSelectedRange(spo2, pr, {0, c.last}, c.flag, prog.ctx);

    ASSERT_TRUE(r.error.isEmpty()) << qPrintable(r.error);
    EXPECT_EQ(r.SeEventCount, c.seCount);
    EXPECT_EQ(r.odiText(), QString::fromLatin1(c.odi));
    // Rows can be fewer than events: an event whose start sample has no pulse rate is counted but
    // gets no row.
    EXPECT_EQ(r.eventRows.size(), c.rows);
    EXPECT_EQ(prog.tables.eventInfo.size(), c.rows);
    EXPECT_EQ(prog.tables.eventInfoWrites, 1); // emptied and filled in one go
    // Gathering every non-empty bin, rather than probing the expected ones, also catches an event
    // that lands in a wrong bin.
    std::map<int, int> bins;
    for (int j = 1; j <= 20; ++j) {
        if (r.DesatLowBins[size_t(j)] != 0)
            bins[j] = r.DesatLowBins[size_t(j)];
    }
    EXPECT_EQ(bins, c.bins);
    // The limit is strict: of the lows 60 and 59 only 59 counts here, while both count as below
    // the event level.
    EXPECT_EQ(r.DesatBelow60Count, c.below60);
    EXPECT_EQ(r.EventsBelowLevel, c.eventsBelowLevel);
    EXPECT_EQ(prog.lines(QStringLiteral("reportSE.csv")).size(), c.reportSeLines);
    // An on-screen run leaves the report counters at zero even though the series is full of 97s,
    // and its pulse trace holds no sample rows.
    if (!c.flag) {
        EXPECT_EQ(prog.lines(QStringLiteral("reportPE.csv")).size(), 3);
        EXPECT_EQ(r.LevelCounts.spo2AtLevel(97), 0);
        EXPECT_EQ(r.ThresholdCounts[kSpo2Any], 0);
    }
}

// The expected index is events per analysed hour, and n samples span n - 1 seconds: 2 events in
// 199 samples give 2 x 3600 / 198 = 36.36, and 1 event in 99 samples gives 3600 / 98 = 36.73.
INSTANTIATE_TEST_SUITE_P(
    Table, RangeEdgeCases,
    ::testing::Values(
        RangeCase{"TwoPointRange", {97, 97}, {}, 1, false, 0, "0.00", 0, {}, 0, 0, 3},
        // 7201 samples a second apart: 2 h of analysed time.
        RangeCase{"ThreeEventsInTwoHours",
                  night(7202, {{1000, 88, 15}, {3000, 88, 15}, {5000, 88, 15}}),
                  {},
                  7201,
                  false,
                  3,
                  "1.50",
                  0,
                  {},
                  0,
                  0,
                  3},
        RangeCase{
            "OneEventInThreeQuarterHours", night(2702, {{1000, 88, 15}}), {}, 2701, false, 1, "1.33", 0, {}, 0, 0, 3},
        // Start sample 99 with pulse rate 0 (the fall begins after it): counted, no row.
        RangeCase{"StartPulseRateZeroCountsWithoutRow",
                  night(100, {{20, 88, 15}}),
                  [] {
                      auto pr = std::vector<double>(100, 70.0);
                      // The dip begins at index 20, so index 19 is the last 97 before it and thus
                      // the event's start sample.
                      pr[19] = 0;
                      return pr;
                  }(),
                  99,
                  true,
                  1,
                  "36.73",
                  0,
                  {{3, 1}},
                  0,
                  0,
                  3 + 99 + 1},
        RangeCase{"Low60InBin8Low59InBin9",
                  night(200, {{20, 60, 15}, {100, 59, 15}}),
                  {},
                  199,
                  true,
                  2,
                  "36.36",
                  2,
                  {{8, 1}, {9, 1}},
                  1,
                  2,
                  3 + 199 + 1},
        RangeCase{
            "OnScreenRunWritesOnlyHeaders", night(200, {{20, 60, 15}}), {}, 199, false, 1, "18.18", 0, {}, 0, 0, 3}));

TEST(RangeAnalysis, ReportRunFillsRowsCountersAndTheListChart)
{
    TempProgram prog;
    // Two dips: to 60 and to 59; pulse rates rise inside the second.
    auto spo2v = night(200, {{20, 60, 15}, {100, 59, 15}});
    auto prv = std::vector<double>(200, 70.0);
    // Both changes lie inside the second dip (100 .. 114): 95 must become the event's highest
    // rate, while the 0 is a missing reading and must not become its lowest.
    prv[105] = 95;
    prv[106] = 0;
    const RangeAnalysis r = AnalyzeSelectedRange(seriesOf(spo2v), seriesOf(prv), {0, 199}, true, prog.ctx);

    ASSERT_EQ(r.eventRows.size(), 2u);
    const EventInfoRow &second = r.eventRows[1];
    EXPECT_EQ(second.IndexNo, 7);
    EXPECT_EQ(second.Name, QStringLiteral("Ann Lee"));
    EXPECT_EQ(second.EventNo, 2);
    EXPECT_EQ(second.Onset, 97);
    EXPECT_EQ(second.Low, 59);
    EXPECT_EQ(second.PrLo, 70);
    EXPECT_EQ(second.PrHi, 95);
    // Start at the 97 before the dip; the end is the dip's last sample (EventEndNew).
    EXPECT_EQ(second.Start, nightStart() + 99'000);
    // The dip fills indexes 100 .. 114, so the event runs from second 99 to second 114, 15 s in
    // all.
    EXPECT_EQ(second.Finish, nightStart() + 114'000);
    EXPECT_EQ(second.Duration, 15'000);

    // Indexes 0 .. 198 are analysed: 199 samples, of which 2 x 15 lie in the dips and 169 stay at
    // 97.
    EXPECT_EQ(r.ThresholdCounts[kSpo2Any], 199);
    EXPECT_EQ(r.ThresholdCounts[kBelow60], 15);
    EXPECT_EQ(r.ThresholdCounts[kBelow65], 30);
    EXPECT_EQ(r.ThresholdCounts[kBelowEventLevel], 30);
    EXPECT_EQ(r.LevelCounts.spo2AtLevel(97), 169);
    EXPECT_EQ(r.LevelCounts.spo2Decade[0], 169);
    EXPECT_EQ(r.LevelCounts.spo2Decade[3], 15); // 60-69
    // 199 samples less the one at 95 and the one without a reading.
    EXPECT_EQ(r.LevelCounts.prBand[8], 197);    // 70-79
    EXPECT_EQ(r.LevelCounts.prBand[6], 1);      // 90-99

    // Both axes extend down to 30 because of the second dip: the minimum of 59 is under 60, and
    // bin 9 holds an event.
    EXPECT_EQ(r.listChart.chartTiAxisStart, 30);
    EXPECT_EQ(r.listChart.chartEvAxisStart, 30);
    EXPECT_EQ(r.listChart.chartEvLeftMax, 11);
    ASSERT_EQ(r.listChart.eventBars.size(), 2u);
    EXPECT_DOUBLE_EQ(r.listChart.eventBars[0].x, 62.5);
    EXPECT_DOUBLE_EQ(r.listChart.eventBars[1].x, 57.5);

    // The closing line sums each duration plus one sample step: 2 x 16 s.
    EXPECT_EQ(prog.lines(QStringLiteral("reportSE.csv")).last(), QStringLiteral("# 1899/12/30 00:00:32"));
}

TEST(RangeAnalysis, TraceHeadersAreTheProgramsOwnAndSingleLine)
{
    TempProgram prog;
    // The line break is dropped, not replaced by a space, so the name reads AnnLee; kept, it would
    // split the header over two lines.
    prog.ctx.patient.Name = QStringLiteral("Ann\r\nLee");
    AnalyzeSelectedRange(seriesOf(night(30, {})), seriesOf(std::vector<double>(30, 70.0)), {0, 29}, false, prog.ctx);
    EXPECT_EQ(
        prog.lines(QStringLiteral("reportPE.csv")),
        QStringList({QStringLiteral(" ID=C-001 , name=AnnLee,ptime = 8 , ChangeVal = 6 , stime = 10 , Dropval = 4"),
                     QStringLiteral("time , Spo2 , Pr , Delta , Event"), QStringLiteral("PeCnt = 0")}));
    EXPECT_EQ(
        prog.lines(QStringLiteral("reportSE.csv")),
        QStringList({QStringLiteral(" ID =C-001, name =AnnLee , ptime = 8 , ChangeVal = 6 , stime = 10 , Dropval = 4"),
                     QStringLiteral("time , Spo2 , Pr , Delta , Event"), QStringLiteral(" iSeCnt = 0")}));
}

TEST(RangeAnalysis, MeanPulseRateIgnoresMissingPulseReadings)
{
    TempProgram prog;
    std::vector<double> pr(11, 80.0);
    // Eight readings of 80 sum to 640: divided by 8 this gives 80, whereas dividing by all 10
    // samples would give 64.
    pr[3] = pr[4] = 0; // SpO2 valid, pulse rate missing
    const RangeAnalysis r = AnalyzeSelectedRange(seriesOf(night(11, {})), seriesOf(pr), {0, 10}, true, prog.ctx);
    EXPECT_EQ(r.ValidSampleCount, 10);
    EXPECT_EQ(r.PrSampleCount, 8);
    EXPECT_DOUBLE_EQ(r.prMean(), 80.0);
    EXPECT_DOUBLE_EQ(r.spo2Mean(), 97.0);
}

TEST(RangeAnalysis, UncreatableTempFolderKeepsStatisticsAndEmptiesTheTable)
{
    TempProgram prog;
    QFile blocker(prog.dir.path() + QStringLiteral("/temp"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder belongs
    blocker.close();
    // A row left from earlier shows that the table is emptied even when the run stops at the
    // folder error.
    prog.tables.eventInfo.push_back({});
    prog.ctx.texts.tempCreateFail = QStringLiteral("Cannot create %1.");
    const RangeAnalysis r =
        AnalyzeSelectedRange(seriesOf(night(30, {})), seriesOf(std::vector<double>(30, 70.0)), {0, 29}, true, prog.ctx);
    EXPECT_EQ(r.error, QStringLiteral("Cannot create ") + prog.dir.path() + QStringLiteral("/temp."));
    EXPECT_EQ(r.RangeStats.Spo2Max, 97);
    EXPECT_TRUE(prog.tables.eventInfo.empty());
}

TEST(RangeAnalysis, RangeBeyondTheSeriesIsClamped)
{
    TempProgram prog;
    // The start is raised to 0 and the end lowered to the series size, so here the last point is
    // analysed too.
    const RangeAnalysis r = AnalyzeSelectedRange(seriesOf(night(20, {})), seriesOf(std::vector<double>(5, 70.0)),
                                                 {-4, 1'000'000}, false, prog.ctx);
    EXPECT_EQ(r.RangeFirstIndex, 0);
    EXPECT_EQ(r.RangeLastIndex, 20);
    EXPECT_EQ(r.ValidSampleCount, 20);
    EXPECT_EQ(r.PrSampleCount, 5); // pulse-rate series shorter: the rest reads as no reading
}

// A record file of the review's record page.
records::TSpO2RecordFile recordOf(const std::vector<double> &spo2, const std::vector<double> &pr)
{
    records::TSpO2RecordFile rec;
    rec.JH_time = encodeDateTime(2024, 3, 5, 22, 10, 0);
    rec.speed = 1;
    rec.mode = 1;
    rec.Datacnt = int32_t(spo2.size());
    // Indexed by the length of spo2, so pr must be at least as long.
    for (size_t k = 0; k < spo2.size(); ++k) {
        rec.spo2[k] = int32_t(spo2[k]);
        rec.pr[k] = int32_t(pr[k]);
    }
    rec.updateEndTime();
    return rec;
}

TEST(RecordFileEvents, LongDesaturationMatchesTheGoldenTrace)
{
    TempProgram prog;
    // Both series total 63 samples. The dip starts at index 3, so the event is marked at index 2,
    // two seconds into the record.
    auto spo2 = runs({{97, 3}, {88, 55}, {97, 5}});
    auto pr = runs({{70, 20}, {78, 12}, {70, 31}});
    pr[40] = 0;
    const auto rec = std::make_unique<records::TSpO2RecordFile>(recordOf(spo2, pr));
    const QString path = prog.dir.path() + QStringLiteral("/rec.dat");
    ASSERT_TRUE(records::writeSpO2RecordFile(path, *rec));

    const RecordFileEvents r = AnalyzeRecordFileEvents(path, prog.ctx);
    ASSERT_TRUE(r.error.isEmpty()) << qPrintable(r.error);
    EXPECT_EQ(r.seCount, 1);
    EXPECT_EQ(r.seMarks, std::vector<MsTime>{nightStart() + 2000});
    EXPECT_EQ(prog.read(QStringLiteral("record_SE.csv")), readFixture(QStringLiteral("record_SE.csv")));
    EXPECT_EQ(prog.read(QStringLiteral("record_PE.csv")), readFixture(QStringLiteral("record_PE.csv")));
}

TEST(RecordFileEvents, EmptyRecordGivesHeaderOnlyTracesAndMissingFileNothing)
{
    TempProgram prog;
    const QString path = prog.dir.path() + QStringLiteral("/empty.dat");
    const auto rec = std::make_unique<records::TSpO2RecordFile>(recordOf({}, {}));
    ASSERT_TRUE(records::writeSpO2RecordFile(path, *rec));
    const RecordFileEvents r = AnalyzeRecordFileEvents(path, prog.ctx);
    // An empty record still counts as run and leaves both traces behind; only a missing file
    // reports ran = false.
    EXPECT_TRUE(r.ran);
    EXPECT_TRUE(r.peMarks.empty() && r.seMarks.empty());
    EXPECT_EQ(prog.lines(QStringLiteral("record_PE.csv")).size(), 3);
    EXPECT_EQ(prog.lines(QStringLiteral("record_SE.csv")).size(), 3);
    EXPECT_EQ(prog.lines(QStringLiteral("record_SE.csv")).last(), QStringLiteral(" se_cnt = 0"));

    EXPECT_FALSE(AnalyzeRecordFileEvents(prog.dir.path() + QStringLiteral("/none.dat"), prog.ctx).ran);
}

} // namespace
