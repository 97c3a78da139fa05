#pragma once

#include "review/analysis/rangeanalysis.h"
#include "review/report/choosers/chooserrules.h"
#include "review/report/forms/rangereport.h"
#include "review/report/forms/reportfilling.h"

namespace tl::core {
struct AppGlobals;
}

namespace tl::report {

// A range of the trend is reported only from this many points on, counted
// from the first visible point with SpO2 above 0 to the last visible point.
inline constexpr int MinReportRangePoints = 11;

// Whether a report run may start on the range at all.
bool trendRangeLongEnough(const analysis::RangeIndexes &range);

// The summary report's values of a report run: the patient header, the
// record block, the ODI line, the threshold times and percentages and the
// pulse-rate and SpO2 statistics. decimalPoint is the user's.
LabelValues trendReportValues(const analysis::RangeAnalysis &r, const PatientHeaderRow &patient,
                              const core::AppGlobals &g, const QString &lblDays, QChar decimalPoint);

// What the SpO2 chooser reads of a report run.
ChooserCounts trendChooserCounts(const analysis::RangeAnalysis &r);

} // namespace tl::report
