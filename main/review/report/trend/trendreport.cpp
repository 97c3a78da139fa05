/*
 * Turns one analysed range of the trend into the label values of the summary and the counts the
 * chooser reads, after a check that the range is long enough.
 */
#include "review/report/trend/trendreport.h"

#include "core/settings/globals.h"

namespace tl::report {

bool trendRangeLongEnough(const analysis::RangeIndexes &range)
{
    // The difference of the indexes is compared: 5 to 15 gives 10 and is refused, 5 to 16 gives 11
    // and passes.
    return range.RangeLastIndex - range.RangeFirstIndex >= MinReportRangePoints;
}

LabelValues trendReportValues(const analysis::RangeAnalysis &r, const PatientHeaderRow &patient,
                              const core::AppGlobals &g, const QString &lblDays, QChar decimalPoint)
{
    LabelValues v = FillReportHeaders(patient, g.para.paraunit, g.para.FormatDate, decimalPoint);
    const LabelValues results = FillSpo2Results(spo2RangeResults(r), g.para.FormatDate, lblDays, decimalPoint);
    mergeValues(v, results);
    // Without usable results only the patient header is returned, so no statistics labels appear.
    if (results.isEmpty())
        return v;
    mergeValues(v, comReportValues(r, decimalPoint));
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
