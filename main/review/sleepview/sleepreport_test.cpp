/*
 * Checks the page texts, the form labels and the printed picture against hand-computed values. A
 * helper builds a run with a usable SpO2 range, and the tests add sleep results or start from an
 * empty run to reach the blank-label paths. The picture test draws an hour of data and counts
 * coloured pixels instead of comparing with a stored image.
 */
#include "review/sleepview/sleepreport.h"

#include <gtest/gtest.h>

namespace tl::sleepview {
namespace {

// Late evening, so an 8-hour range crosses midnight and the end label must show the next day.
const MsTime kNightStart = toMs(encodeDateTime(2017, 1, 1, 22, 0, 0));
constexpr MsTime kHourMs = 3'600'000;

// The index is stored as given, not computed from the events and the time, so a caller must pass
// three values that agree: 12 events in 7.5 hours need 1.6.
analysis::SleepViewAnalysis rangeRun(int events, MsTime analysed, double odi)
{
    analysis::SleepViewAnalysis run;
    run.spo2.analysed = true;
    // Well above the eleven points the SpO2 forms need, so these runs produce the full set.
    run.spo2.ValidSampleCount = 100;
    run.spo2.RangeLastIndex = 100;
    run.spo2.RangeStartTime = kNightStart;
    run.spo2.RangeEndTime = kNightStart + 8 * kHourMs;
    run.spo2.RangeSpanTime = 8 * kHourMs;
    run.spo2.AnalyzedTime = analysed;
    run.spo2.SeEventCount = events;
    run.spo2.OdiValue = odi;
    run.spo2.ThresholdCounts[analysis::kBelow90] = 25;
    return run;
}

TEST(SleepReport, OdiLineOfTheSummaryAndListReports)
{
    struct Case {
        int events;
        MsTime analysed;
        double odi;
        // Hours are printed with five decimals and the index with two. With no events or no
        // analysed time the division is left out, so the last case also covers a zero divisor.
        const char *text;
    } cases[] = {{12, 7 * kHourMs + kHourMs / 2, 1.6, "ODI = 12 / 7.50000 = 1.60"},
                 {3, 2 * kHourMs, 1.5, "ODI = 3 / 2.00000 = 1.50"},
                 {0, 2 * kHourMs, 0, "ODI = 0.00"},
                 {4, 0, 0, "ODI = 0.00"}};
    for (const Case &c : cases) {
        const SleepReportValues v = fillSleepReport(rangeRun(c.events, c.analysed, c.odi), QStringLiteral("yyyy/MM/dd"),
                                                    QStringLiteral("d"), QLatin1Char('.'));
        EXPECT_TRUE(v.Spo2ReportReady);
        EXPECT_EQ(v.Form_comReport.value(QStringLiteral("QRLab_ODIVal")), QLatin1String(c.text));
        EXPECT_EQ(v.Form_ListChart.value(QStringLiteral("QRLab_ODIVal")), QLatin1String(c.text));
    }
}

TEST(SleepReport, RecordBlockAndThresholdTimesOfTheSpo2Forms)
{
    const SleepReportValues v = fillSleepReport(rangeRun(12, 7 * kHourMs, 1.7), QStringLiteral("yyyy/MM/dd"),
                                                QStringLiteral("d"), QLatin1Char('.'));
    for (const auto *form : {&v.Form_ListChart, &v.Form_TimeList, &v.Form_comReport, &v.Form_desReport}) {
        EXPECT_EQ(form->value(QStringLiteral("QRLab_TRcdDate")), QStringLiteral("2017/01/01 22:00:00"));
        EXPECT_EQ(form->value(QStringLiteral("QRLab_TRcdEnd")), QStringLiteral("2017/01/02 06:00:00"));
        // From 22:00 to 06:00 is 8 hours. The report forms put the day count and the day word
        // before the clock time.
        EXPECT_EQ(form->value(QStringLiteral("QRLab_TDuration")), QStringLiteral("0 d  08:00:00"));
        EXPECT_EQ(form->value(QStringLiteral("QRLab_AnalyzedV")), QStringLiteral("0 d  07:00:00"));
    }
    // 25 of 100 samples: a quarter of the 7 hours analysed, not of the 8-hour span.
    EXPECT_EQ(v.Form_comReport.value(QStringLiteral("QRLab90")), QStringLiteral("0 01:45:00"));
    EXPECT_EQ(v.Form_Report.value(QStringLiteral("lblStartSpV")), QStringLiteral("2017/01/01 22:00:00"));
    // The event window's block has no day count, unlike the same 7 hours in the forms above.
    EXPECT_EQ(v.Form_Report.value(QStringLiteral("lblAnalyzedSpV")), QStringLiteral("07:00:00"));
}

TEST(SleepReport, WithoutSpo2SamplesTheSpo2FormsKeepTheirResetValues)
{
    // The SpO2 half keeps its defaults, so only the sleep results can fill labels.
    analysis::SleepViewAnalysis run;
    run.sleep.ApnEventCount = 3;
    run.sleep.HypEventCount = 4;
    // The two indexes add up to the expected AHI: 1.5 + 2.0 = 3.5.
    run.sleep.ApneaIndexValue = 1.5;
    run.sleep.HypopneaIndexValue = 2.0;
    // 65,000 ms is 1 minute 5 seconds, and a start 90,000 ms after 22:00 is 22:01:30.
    run.sleep.LongestApnDuration = 65'000;
    run.sleep.LongestApnStart = kNightStart + 90'000;
    run.sleep.labels.block.start = QStringLiteral("resp start");
    const SleepReportValues v =
        fillSleepReport(run, QStringLiteral("yyyy/MM/dd"), QStringLiteral("d"), QLatin1Char('.'));
    EXPECT_FALSE(v.Spo2ReportReady);
    EXPECT_TRUE(v.Form_comReport.isEmpty());
    EXPECT_TRUE(v.Form_TimeList.isEmpty());
    EXPECT_EQ(v.Form_apnReport.value(QStringLiteral("lblAH")),
              QStringLiteral("AH = APN + HYP = 3 + 4 = 7         AHI = 3.5"));
    // The respiration start must reach both forms, each under its own label name.
    EXPECT_EQ(v.Form_apnReport.value(QStringLiteral("QRLab_TRcdDate")), QStringLiteral("resp start"));
    EXPECT_EQ(v.Form_Report.value(QStringLiteral("lblStartRespV")), QStringLiteral("resp start"));
    EXPECT_EQ(v.Form_Report.value(QStringLiteral("lblLongestApnV")), QStringLiteral("00:01:05"));
    EXPECT_EQ(v.Form_Report.value(QStringLiteral("lblStartApnV")), QStringLiteral("2017/01/01 22:01:30"));
    EXPECT_EQ(v.Form_Report.value(QStringLiteral("lblLongestHypV")), QString());
    EXPECT_EQ(v.Form_Report.value(QStringLiteral("lblStEnd_body")), QString());
}

TEST(SleepReport, SummaryTextsOfThePage)
{
    analysis::SleepViewAnalysis run = rangeRun(5, 2 * kHourMs, 2.5);
    // The helper leaves the pulse event count alone, so it is set here.
    run.spo2.PeEventCount = 2;
    run.sleep.SnoreEventCount = 9;
    run.sleep.SnoreIndexValue = 4.5;
    const SleepSummaryTexts t = sleepSummaryTexts(run);
    EXPECT_EQ(t.lblSnuSeCnt, QStringLiteral("5"));
    EXPECT_EQ(t.lblSnuPeCnt, QStringLiteral("2"));
    // The page shows the bare number, not the equation of the reports, and with two decimals where
    // the snore index has one.
    EXPECT_EQ(t.lblSnuOdiVal, QStringLiteral("2.50"));
    EXPECT_EQ(t.lblSnEvCnt, QStringLiteral("9"));
    EXPECT_EQ(t.lblSnoreIV, QStringLiteral("4.5"));
}

TEST(SleepReport, PictureHasTheReportSizeAndNoCursor)
{
    SleepPageSeries s;
    // One point a second fills the hour exactly. SpO2 runs from 90 to 96 and pulse from 60 to 70,
    // so neither axis is widened.
    for (int k = 0; k < 3600; ++k) {
        s.data.ss_snuSpo2A.addPoint(kNightStart + k * 1000, 90 + k % 7);
        s.data.ss_snuPrA.addPoint(kNightStart + k * 1000, 60 + k % 11);
    }
    // One desaturation mark; the pulse event series stays empty, so drawing an empty row is
    // covered too.
    s.ss_snuSeA.addPoint(kNightStart + 600'000, 2.5);
    const QImage picture = renderSleepReportPicture(s, kNightStart, kNightStart + kHourMs, {});
    ASSERT_EQ(picture.size(), QSize(738, 610));
    // The cursor would be a red column over the whole height of a chart.
    const int spo2Height = 610 / 2 - 20;
    int longestRed = 0;
    for (int x = 0; x < picture.width(); ++x) {
        // Counts all red pixels of the column, adjacent or not.
        int red = 0;
        for (int y = 0; y < spo2Height; ++y)
            red += picture.pixel(x, y) == qRgb(255, 0, 0);
        longestRed = std::max(longestRed, red);
    }
    // The SpO2 curve is red as well but covers only part of a column. A cursor across the plot,
    // 285 less the margins of 4 and 2, would count 279 and exceed the limit of 275.
    EXPECT_LT(longestRed, spo2Height - 10);
    // The curves are there.
    int curve = 0;
    // The plot is 738 - 44 - 12 = 682 pixels wide, so a curve over the full hour gives more than
    // 500 red pixels even at one per column.
    for (int x = 0; x < picture.width(); ++x)
        for (int y = 0; y < spo2Height; ++y)
            curve += picture.pixel(x, y) == qRgb(255, 0, 0);
    EXPECT_GT(curve, 500);
}

} // namespace
} // namespace tl::sleepview
