#pragma once

// The SpO2 result forms filled from one report run of the range analysis.

#include "review/analysis/rangeanalysis.h"
#include "review/report/forms/reportfilling.h"
#include "review/report/forms/reportpictures.h"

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

// The figures of the record block, the ODI line and the threshold times of
// a report run, as the report filling reads them (times in days).
// ReportAnalysisOk needs an analysed range with samples with SpO2 above 0.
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

// Everything the four SpO2 result forms show of one report run: the patient
// header (FillReportHeaders), the record block with the ODI line and the
// threshold times, and each form's own figures. Empty figures when the run
// is refused (analysisRefusal), so no form shows an earlier range.
struct Spo2FormValues {
    LabelValues com, list, time, des;
};
Spo2FormValues spo2FormValues(const LabelValues &header, const analysis::RangeAnalysis &r, const QString &dateFormat,
                              const QString &lblDays, QChar decimalPoint);

// The two charts of the brief analysis, 345 x 257 pixels each.
struct ListChartPictures {
    QImage eventChart, timeChart;
};
ListChartPictures listChartPictures(const analysis::RangeAnalysis &r, const ReportChartTexts &eventTexts,
                                    const ReportChartTexts &timeTexts);

} // namespace tl::report
