#pragma once

#include "review/report/bandreport.h"
#include "review/report/forms/reportfilling.h"
#include "review/report/forms/reporttexts.h"

#include <QImage>

namespace tl::report {

// The size of each of the two charts of the brief analysis.
inline constexpr QSize ListChartPicturePixels{345, 257};

// The brief analysis of an analysed SpO2 range (A4 portrait, margins top 5,
// bottom 10, left and right 1.5 mm): page header with the hospital and
// patient header; the detail band with the record block, the event table
// (QRLab_tsc, QRLab_tpc, QRLab_event, QRLab_sj under the captions QRLabel8,
// QRLabel28 + QRLabel34, QRLabel32 + QRLabel31), the table of nine SpO2
// levels (QRLab_sc .. QRLab_sc8, QRLab_time .. QRLab_time8), the event
// sentences QRLabel30 and QRLabel26, the ODI line, the event chart (left) and
// the time chart (right) side by side, and the closing block.
ReportDefinition buildListChartReport(const ListChartTexts &texts, const HospitalHeader &hospital,
                                      const LabelValues &values, const QImage &eventChart, const QImage &timeChart);

// The time shares (A4 portrait, margins 10 / 10 / 7 / 7 mm): page header with
// the hospital and patient header; the detail band with the record block,
// six blocks of SpO2 values (time100 .. time40 with their sums time90s ..
// time40s and less40), the pulse-rate table (time199 .. less50) and the
// closing block.
ReportDefinition buildTimeListReport(const TimeListTexts &texts, const HospitalHeader &hospital,
                                     const LabelValues &values);

} // namespace tl::report
