// The trend's report run turned into the summary's values and the chooser's
// counts: 10 vs 11 points, the threshold time and ODI line of a night, and a
// range without SpO2 samples.
#include "review/report/trend/trendreport.h"

#include "core/settings/globals.h"

#include <gtest/gtest.h>

using namespace tl;
using namespace tl::report;

namespace {

analysis::RangeAnalysis night()
{
    analysis::RangeAnalysis r;
    r.analysed = true;
    r.ValidSampleCount = 3600;
    r.PrSampleCount = 3600;
    r.RangeStartTime = tl::MsTime(1'700'000'000'000);
    r.RangeSpanTime = 10 * 3'600'000LL;
    r.RangeEndTime = r.RangeStartTime + r.RangeSpanTime;
    r.AnalyzedTime = 7 * 3'600'000LL + 30 * 60'000LL;
    r.SeEventCount = 12;
    r.OdiValue = 1.6;
    r.ThresholdCounts[analysis::kSpo2Any] = 3600;
    r.ThresholdCounts[analysis::kBelow90] = 360;
    r.RangeStats.Spo2Max = 99;
    r.RangeStats.Spo2Min = 81;
    return r;
}

} // namespace

TEST(TrendReport, RangeNeedsElevenPoints)
{
    EXPECT_FALSE(trendRangeLongEnough({5, 15}));
    EXPECT_TRUE(trendRangeLongEnough({5, 16}));
}

TEST(TrendReport, NightFillsTheSummaryAndTheChooser)
{
    core::AppGlobals g;
    PatientHeaderRow p;
    p.Name = QStringLiteral("Zhang");
    p.Height = QStringLiteral("170");
    p.Weight = QStringLiteral("65");
    const LabelValues v = trendReportValues(night(), p, g, QStringLiteral("d"), QLatin1Char(','));
    EXPECT_EQ(v.value("QRLab_TName"), "Zhang");
    EXPECT_EQ(v.value("lblBMI"), "BMI = 22,5");                      // as every number of the page
    EXPECT_EQ(v.value("QRLab90"), "0 00:45:00");                     // 10 % of the 7:30 analysed, not of the 10 h span
    EXPECT_EQ(v.value("QRLab_ODIVal"), "ODI = 12 / 7,50000 = 1,60"); // the page's decimal comma
    EXPECT_EQ(v.value("QRLab_TDuration"), "0 d  10:00:00");
    EXPECT_EQ(v.value("Qhispo2"), "99");
    EXPECT_EQ(v.value("Qlospo2"), "81");
    EXPECT_EQ(v.value("QRLab90per"), "10%");

    const ChooserCounts c = trendChooserCounts(night());
    EXPECT_EQ(c.SeEventCount, 12);
    EXPECT_EQ(c.RangeSampleCount, 3600);
    EXPECT_TRUE(c.ReportAnalysisOk);
}

TEST(TrendReport, NoSpO2SamplesIsNotUsable)
{
    analysis::RangeAnalysis r = night();
    r.ValidSampleCount = 0;
    EXPECT_FALSE(spo2RangeResults(r).ReportAnalysisOk);
    EXPECT_FALSE(trendChooserCounts(r).ReportAnalysisOk);
    const LabelValues v = trendReportValues(r, {}, core::AppGlobals{}, QStringLiteral("d"), QLatin1Char('.'));
    EXPECT_FALSE(v.contains("QRLab90"));
    EXPECT_FALSE(v.contains("Qhispo2"));
}
