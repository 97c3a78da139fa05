/*
 * Runs the sleep analyses on small made-up series and compares the results, the table rows and the
 * trace files with known values. A TempProgram supplies the context, a folder for the traces and
 * tables that keep what was written to them. Flow and snore series advance 40 ms a point and the
 * summary series one second, so expected times follow from point counts. Much of the checking is
 * at the edges: ties, gaps, fractional states, trace rotation and a folder that cannot be created.
 */
#include "review/analysis/sleepanalysis.h"

#include "analysistest_util.h"
#include "review/analysis/sleepevents.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace tl;
using namespace tl::analysis;
using namespace tl::analysis::testing;

namespace {

// Summaries of the 1-per-second series (body state, respiration rate).
struct SummaryCase {
    const char *name;
    std::vector<double> body, rates;
    QString awake, restless, restful;
    int rrMin, rrMax, rrMean;
    // Empty when there is no positive rate, because RespRateSummary then sets no read-out.
    QString lblMrr;
};

// GoogleTest finds this overload through the argument's namespace and prints the case name on a
// failure. Without it the raw bytes of the struct would be shown.
void PrintTo(const SummaryCase &c, std::ostream *os) { *os << c.name; }

class SleepSummaries : public ::testing::TestWithParam<SummaryCase>
{
};

TEST_P(SleepSummaries, ShowTheListedValues)
{
    const SummaryCase &c = GetParam();
    TempProgram prog;
    SleepViewSeries s;
    s.ss_bodyA = seriesOf(c.body);
    s.ss_rrA = seriesOf(c.rates);
    SleepResults r;
    // The two summaries fill separate fields, so they can share one result and run in either
    // order.
    BodyStateSummary(s, prog.ctx, r);
    RespRateSummary(s, prog.ctx, r);
    EXPECT_EQ(r.labels.lblAwake, c.awake);
    EXPECT_EQ(r.labels.lblRestless, c.restless);
    EXPECT_EQ(r.labels.lblRestful, c.restful);
    EXPECT_EQ(r.RrMin, c.rrMin);
    EXPECT_EQ(r.RrMax, c.rrMax);
    EXPECT_EQ(r.RrMean, c.rrMean);
    EXPECT_EQ(r.lblMrr, c.lblMrr);
}

// In the first case 12 and 13 average 12.5, which goes to the even 12. In the second the rate of 0
// is left out, so the mean is 39 / 3 = 13. In the third the two points at 0.5 count nowhere and
// 3.5 counts as state 3, which leaves three restful points and one awake out of 4: 75 and 25
// percent.
INSTANTIATE_TEST_SUITE_P(Table, SleepSummaries,
                         ::testing::Values(SummaryCase{"SharesOfTheThreeStates",
                                                       runs({{3, 25}, {2, 25}, {1, 50}}),
                                                       {12, 13},
                                                       QStringLiteral("Awake 25.00%"),
                                                       QStringLiteral("Restless 25.00%"),
                                                       QStringLiteral("Restful 50.00%"),
                                                       12,
                                                       13,
                                                       12,
                                                       QStringLiteral("M: 12")},
                                           SummaryCase{"NoStateAboveZero",
                                                       runs({{0, 10}}),
                                                       {12, 0, 13, 14},
                                                       QStringLiteral("Awake --"),
                                                       QStringLiteral("Restless --"),
                                                       QStringLiteral("Restful --"),
                                                       12,
                                                       14,
                                                       13,
                                                       QStringLiteral("M: 13")},
                                           // A fractional state has no counter of its own.
                                           SummaryCase{"FractionalStateIgnored",
                                                       runs({{0.5, 2}, {1, 2}, {3.5, 1}, {1, 1}}),
                                                       {0, 0, 0},
                                                       QStringLiteral("Awake 25.00%"),
                                                       QStringLiteral("Restless  0.00%"),
                                                       QStringLiteral("Restful 75.00%"),
                                                       0,
                                                       0,
                                                       0,
                                                       QString()}));

// Normal breathing outside both bands, with apneas and hypopneas of 15 s.
std::vector<double> respNight(double hours, int apneas, int hypopneas)
{
    std::vector<double> v;
    const int blocks = apneas + hypopneas;
    const double total = hours * 3600;
    // Normal breathing lies before, between and after the events, so blocks + 1 stretches share
    // the remaining time. Four hours with 8 events give (14400 - 120) / 9, about 1586.7 s each.
    const double between = (total - blocks * 15.0) / (blocks + 1);
    for (int b = 0; b < blocks; ++b) {
        flow(v, 200, between);
        // The apneas all come first, at amplitude 10, then the hypopneas at 30.
        flow(v, b < apneas ? 10 : 30, 15);
    }
    // Stretches of fractional length come out as whole points, so the last one is sized by what is
    // still missing and no rounding adds up. Four hours at 25 points a second are 360000 steps,
    // which take 360001 points.
    const int rest = int(total * 25) + 1 - int(v.size());
    flow(v, 200, rest / 25.0);
    // The analysis leaves this point out. Without it the analysed part would end one step, 40 ms,
    // short of the full hours.
    level(v, 2300, 1); // last visible point
    return v;
}

TEST(RespEvents, IndexesPerHourAndAhi)
{
    TempProgram prog;
    SleepViewSeries s;
    s.ss_respA = seriesOf(respNight(4, 2, 6), nightStart(), kFlowStep);
    SleepResults r;
    AnalyzeRespEvents(s, false, prog.ctx, r);
    ASSERT_TRUE(r.error.isEmpty()) << qPrintable(r.error);
    EXPECT_EQ(r.ApnEventCount, 2);
    EXPECT_EQ(r.HypEventCount, 6);
    // 2 apneas and 6 hypopneas in 4 hours are 0.5 and 1.5 an hour, 2.0 together.
    EXPECT_EQ(r.labels.lblAPNiV, QStringLiteral("0.5"));
    EXPECT_EQ(r.labels.lblHYPiV, QStringLiteral("1.5"));
    EXPECT_EQ(r.labels.lblAHIv, QStringLiteral("2.0"));
    EXPECT_EQ(r.labels.block.analyzed, QStringLiteral("04:00:00"));
    // The table is written on every run, hypopneas first.
    ASSERT_EQ(prog.tables.snuEvents.size(), 8u);
    EXPECT_EQ(prog.tables.snuEvents[0].EType, QStringLiteral("HYP"));
    // Index 6 is the first row after the six hypopneas: the item number runs on, the event number
    // starts again.
    EXPECT_EQ(prog.tables.snuEvents[6].ItemNo, 7);
    EXPECT_EQ(prog.tables.snuEvents[6].EventNo, 1);
    EXPECT_EQ(prog.tables.snuEvents[6].EType, QStringLiteral("APN"));
    EXPECT_EQ(prog.lines(QStringLiteral("hypEv0.csv")).size(), 4); // header, columns, two counts
    // Six hypopneas take three points each, and index 2 is the null point that closes the first
    // bar.
    EXPECT_EQ(r.ss_HYP.count(), 18);
    EXPECT_TRUE(r.ss_HYP.isNull(2));
    EXPECT_EQ(r.ss_HYP.ms(2), r.ss_HYP.ms(1) + 20);
}

TEST(RespEvents, LongestOfEqualEventsIsTheFirstAndWindowsOutsideSpo2StayEmpty)
{
    TempProgram prog;
    std::vector<double> v;
    // Two stretches of equal length. The second starts at about 17 s, after the body state has
    // changed from 1 to 3 at 10 s, so the two rows must name different states.
    flow(v, 30, 12);
    flow(v, 200, 5);
    flow(v, 30, 12);
    level(v, 2300, 1);
    SleepViewSeries s;
    s.ss_respA = seriesOf(v, nightStart(), kFlowStep);
    s.ss_snuSpo2A = seriesOf({95, 95}, nightStart() + 3'600'000); // an hour later
    s.ss_snuPrA = seriesOf({70, 70}, nightStart() + 3'600'000);
    s.ss_bodyA = seriesOf(runs({{1, 10}, {3, 30}}));
    SleepResults r;
    AnalyzeRespEvents(s, false, prog.ctx, r);
    ASSERT_EQ(prog.tables.snuEvents.size(), 2u);
    const SnuEventRow &first = prog.tables.snuEvents[0];
    // The search for the longest event takes only a strictly longer one, so a tie stays with the
    // first.
    EXPECT_EQ(first.MaxDur, QStringLiteral("HYP Y"));
    EXPECT_TRUE(prog.tables.snuEvents[1].MaxDur.isEmpty());
    EXPECT_FALSE(first.MinSpo2 || first.MaxPr || first.MinPr);
    EXPECT_EQ(first.Body2, QStringLiteral("Restful"));
    EXPECT_EQ(prog.tables.snuEvents[1].Body2, QStringLiteral("Awake"));
    EXPECT_EQ(r.LongestHypStart, first.StartTi);
    EXPECT_EQ(r.LongestHypDuration, first.Duration);
}

// A snore series of 2.2 s at the threshold, a gap, then softer snoring.
SleepViewSeries snoreSample()
{
    // With respdur 1 an event is confirmed by the first point more than 1000 ms after its start.
    // 25 steps of 40 ms are exactly 1000, so it takes 26. That gives events at 0 to 26 and 27 to
    // 53; a start at 54 finds no point far enough ahead.
    std::vector<double> v;
    level(v, 500, 55);
    level(v, 0, 1);
    level(v, 300, 14);
    SleepViewSeries s;
    s.ss_snoreA = seriesOf(v, nightStart(), kFlowStep);
    s.ss_bodyA = seriesOf(runs({{1, 2}, {3, 2}}));
    return s;
}

TEST(SnoreEvents, TableOnlyOnReportRunsWithDetailedTraces)
{
    TempProgram prog;
    prog.ctx.thresholds.respdur = 1;
    SleepResults r;
    // Neither condition is enough alone: this run lacks the flag, and the next has the flag but
    // csvf 0.
    AnalyzeSnoreEvents(snoreSample(), false, prog.ctx, r);
    prog.ctx.thresholds.csvf = 0;
    AnalyzeSnoreEvents(snoreSample(), true, prog.ctx, r);
    EXPECT_EQ(prog.tables.snoreEventWrites, 0);
    EXPECT_EQ(r.SnoreEventCount, 2);
    // Still 2 after two runs, because each run clears the markers before adding its own.
    EXPECT_EQ(r.ss_snoreEA.count(), 2);

    prog.ctx.thresholds.csvf = -1;
    AnalyzeSnoreEvents(snoreSample(), true, prog.ctx, r);
    ASSERT_EQ(prog.tables.snoreEvents.size(), 2u);
    const SnoreEventRow &first = prog.tables.snoreEvents[0];
    EXPECT_EQ(first.PosSt, 0);
    EXPECT_EQ(first.PosEnd, 26);
    // 26 steps of 40 ms.
    EXPECT_EQ(first.Duration, 1040);
    EXPECT_EQ(first.MaxDur, QStringLiteral("Y")); // equally long: the first one
    EXPECT_TRUE(prog.tables.snoreEvents[1].MaxDur.isEmpty());
    EXPECT_EQ(first.Body2, QStringLiteral("Restful"));
}

TEST(SnoreEvents, FourthRunReplacesTheOldestTrace)
{
    TempProgram prog;
    for (int run = 1; run <= 4; ++run) {
        // A different threshold for each run makes its trace recognisable by the header.
        prog.ctx.thresholds.snore = 400 + run;
        SleepResults r;
        AnalyzeSnoreEvents(snoreSample(), false, prog.ctx, r);
        ASSERT_TRUE(r.error.isEmpty());
    }
    // The snore threshold is the last field of the header row, so the text after the last equals
    // sign is its value, with the leading space.
    auto snoreVal = [&](int k) {
        return prog.lines(QStringLiteral("snEv%1.csv").arg(k)).value(0).section(QLatin1Char('='), -1);
    };
    // The trace with 401 is gone and the others have moved down one number, so the newest stands
    // at 2.
    EXPECT_EQ(snoreVal(0), QStringLiteral(" 402"));
    EXPECT_EQ(snoreVal(1), QStringLiteral(" 403"));
    EXPECT_EQ(snoreVal(2), QStringLiteral(" 404"));
    EXPECT_FALSE(QFileInfo::exists(prog.dir.path() + QStringLiteral("/temp/snEv3.csv")));
}

TEST(SleepTraces, DetailedRunsMatchTheGoldenFiles)
{
    TempProgram prog;
    // One second is short enough for the stretches of 1.6 s below to qualify as events.
    prog.ctx.thresholds.respdur = 1;
    prog.ctx.thresholds.csvf = -1;
    SleepViewSeries s = snoreSample();
    std::vector<double> v;
    // The shallow stretch runs straight into the shallower one with no normal breathing between,
    // so the hypopnea has to stop before the apnea begins.
    flow(v, 30, 1.6);
    flow(v, 10, 1.6);
    level(v, 2300, 21);
    s.ss_respA = seriesOf(v, nightStart(), kFlowStep);
    SleepResults r;
    // Both routines write to the same folder under their own prefixes, so each trace gets number
    // 0.
    AnalyzeSnoreEvents(s, true, prog.ctx, r);
    AnalyzeRespEvents(s, true, prog.ctx, r);
    ASSERT_TRUE(r.error.isEmpty()) << qPrintable(r.error);
    EXPECT_EQ(prog.read(QStringLiteral("snEv0.csv")), readFixture(QStringLiteral("snEv0.csv")));
    EXPECT_EQ(prog.read(QStringLiteral("hypEv0.csv")), readFixture(QStringLiteral("hypEv0.csv")));
}

TEST(SleepTraces, UncreatableTempFolderEndsAfterTheRangeLabels)
{
    TempProgram prog;
    // A plain file takes the name of the trace folder, so the folder cannot be created.
    QFile blocker(prog.dir.path() + QStringLiteral("/temp"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    SleepResults r;
    AnalyzeSnoreEvents(snoreSample(), true, prog.ctx, r);
    EXPECT_EQ(r.error, QStringLiteral("Create ") + prog.dir.path() + QStringLiteral("/temp fail!"));
    // The range labels are set before the trace is opened and detection comes after it, so the
    // labels are filled while the count keeps its initial 0.
    EXPECT_FALSE(r.labels.block2.start.isEmpty());
    EXPECT_EQ(r.SnoreEventCount, 0);
}

} // namespace
