#pragma once

#include "review/report/bandreport.h"
#include "review/report/forms/reportfilling.h"
#include "review/report/forms/reporttexts.h"

#include <QImage>

namespace tl::report {

// The words of the spot-check and temperature reports ([Form_PrtTemp]).
struct SpotReportTexts {
    HeaderWords header; // Title: TitleSpo2 on the spot-check report
    QString lblTotalT, lblMax, lblMin, lblAve;
    QString rowPr, rowTemp; // the heads of the pulse-rate and temperature rows
};
SpotReportTexts LoadSpotReportTexts(const tl::core::LanguageFile *file);
SpotReportTexts LoadTempReportTexts(const tl::core::LanguageFile *file);

// The size of the chart picture of both reports.
inline constexpr QSize SpotChartPixels{1046, 177};

// The spot-check report (A4 landscape, margins top 5, bottom 10, left and
// right 10 mm): an empty page header, the title band with the hospital and
// patient header, the detail band with the record block (QRLab_SysBegin,
// QRLab_SysEnd, QRLab_SysDuration), the chart picture, the SpO2 row headed
// qrlbl_Title1 and the "PR" row with their totals, maxima, minima and means
// (qrlbl_spTotalVal .. qrlbl_PrAveVal), and the closing block.
ReportDefinition buildSpotReport(const SpotReportTexts &texts, const HospitalHeader &hospital,
                                 const LabelValues &values, const QImage &chart);
// The temperature report: the same page with one row headed qrlbl_Title1
// (qrlbl_TotalVal, qrlbl_MaxVal, qrlbl_MinVal, qrlbl_AveVal).
ReportDefinition buildTempReport(const SpotReportTexts &texts, const HospitalHeader &hospital,
                                 const LabelValues &values, const QImage &chart);

} // namespace tl::report
