#include "review/report/trend/trendreport.h"

#include "core/settings/globals.h"
#include "review/reviewwindow/resultlabels.h"
#include "tl/datetime.h"

namespace tl::report {

namespace {

constexpr double kMsPerDay = 86'400'000.0;

} // namespace

bool trendRangeLongEnough(const analysis::RangeIndexes &range)
{
    return range.RangeLastIndex - range.RangeFirstIndex >= MinReportRangePoints;
}

Spo2RangeResults spo2RangeResults(const analysis::RangeAnalysis &r)
{
    using namespace analysis;
    Spo2RangeResults s;
    s.RangeSampleCount = r.ValidSampleCount;
    s.ReportAnalysisOk = r.analysed && r.ValidSampleCount > 0;
    s.rangeStart = toQDateTime(fromMs(r.RangeStartTime));
    s.rangeEnd = toQDateTime(fromMs(r.RangeEndTime));
    s.RangeDuration = double(r.RangeSpanTime) / kMsPerDay;
    s.AnalyzedTime = double(r.AnalyzedTime) / kMsPerDay;
    s.SeEventCount = r.SeEventCount;
    s.OdiValue = r.OdiValue;
    s.SamplesBelow90 = r.ThresholdCounts[kBelow90];
    s.SamplesBelow80 = r.ThresholdCounts[kBelow80];
    s.SamplesBelow70 = r.ThresholdCounts[kBelow70];
    s.SamplesBelow60 = r.ThresholdCounts[kBelow60];
    s.SamplesBelowEventLevel = r.ThresholdCounts[kBelowEventLevel];
    return s;
}

LabelValues trendReportValues(const analysis::RangeAnalysis &r, const PatientHeaderRow &patient,
                              const core::AppGlobals &g, const QString &lblDays, QChar decimalPoint)
{
    LabelValues v = FillReportHeaders(patient, g.para.paraunit, g.para.FormatDate);
    const LabelValues results = FillSpo2Results(spo2RangeResults(r), g.para.FormatDate, lblDays);
    for (auto it = results.begin(); it != results.end(); ++it)
        v[it.key()] = it.value();
    if (results.isEmpty())
        return v;
    const review::SummaryLabels s = review::summaryLabels(r, decimalPoint);
    const std::pair<const char *, const QString *> labels[] = {
        {"Qhipulse", &s.Qhipulse},     {"Qlopulse", &s.Qlopulse},     {"QmapPulse", &s.QmapPulse},
        {"Qhispo2", &s.Qhispo2},       {"Qlospo2", &s.Qlospo2},       {"Qmapspo2", &s.Qmapspo2},
        {"QRLab90per", &s.QRLab90per}, {"QRLab80per", &s.QRLab80per}, {"QRLab70per", &s.QRLab70per},
        {"QRLab60per", &s.QRLab60per}, {"QRLab88per", &s.QRLab88per},
    };
    for (const auto &[name, text] : labels)
        v[QLatin1String(name)] = *text;
    return v;
}

ChooserCounts trendChooserCounts(const analysis::RangeAnalysis &r)
{
    ChooserCounts c;
    c.SeEventCount = r.SeEventCount;
    c.RangeSampleCount = r.ValidSampleCount;
    c.ReportAnalysisOk = r.analysed && r.ValidSampleCount > 0;
    return c;
}

} // namespace tl::report
