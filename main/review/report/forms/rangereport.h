#pragma once

// The SpO2 result forms filled from one report run of the range analysis.

#include "review/analysis/rangeanalysis.h"
#include "review/report/forms/reportfilling.h"

#include <QChar>

namespace tl::report {

// A report is made only for a trend window of at most two days.
inline constexpr MsTime MaxReportWindowMs = 2 * kMsPerDay;
// Fewer points than this from the first valid visible point to the last
// visible one are too little data for a report.
inline constexpr int MinReportPoints = 11;

// Why the trend's report button makes no report: the window is too long
// (the scale_sel text) or the range has too little data (lblLackData).
enum class TrendReportRefusal { None, WindowTooLong, LackData };
TrendReportRefusal trendWindowRefusal(MsTime trendWindowMs);
// After the report run: enough points and at least one sample with SpO2.
TrendReportRefusal analysisRefusal(const analysis::RangeAnalysis &r);

// The figures of the record block, the ODI line and the threshold times.
Spo2RangeResults spo2RangeResults(const analysis::RangeAnalysis &r);

// Form_ListChart: QRLab_tsc, QRLab_tpc, QRLab_sc .. QRLab_sc8, QRLab_event,
// QRLab_time .. QRLab_time8 and QRLab_sj.
LabelValues listChartValues(const analysis::RangeAnalysis &r, QChar decimalPoint);
// Form_TimeList: time100 .. time40, the sums time90s .. time40s, less40 and
// the pulse-rate shares time199 .. less50.
LabelValues timeListValues(const analysis::RangeAnalysis &r, QChar decimalPoint);
// Form_comReport: Qhipulse .. Qmapspo2 and QRLab90per .. QRLab88per.
LabelValues comReportValues(const analysis::RangeAnalysis &r, QChar decimalPoint);

// Adds the labels of from to into (later fillings win).
void mergeValues(LabelValues &into, const LabelValues &from);

} // namespace tl::report
