#pragma once

#include "review/report/bandreport.h"
#include "review/report/forms/reportfilling.h"
#include "review/report/forms/reporttexts.h"

#include <QImage>

namespace tl::report {

// A picture copied one to one from a review panel of this size in pixels is
// printed at this size in millimetres (the screen's 96 pixels per inch).
QSizeF pictureSizeMm(const QSize &pixels);

// The size of the SpO2 trend picture of the general summary.
inline constexpr QSize ComReportTrendPixels{736, 450};

// The general summary of an analysed SpO2 range (A4 portrait, margins
// 10 / 10 / 7 / 7 mm): page header with the hospital and patient header, the
// detail band with the record block, the pulse-rate and SpO2 statistics, the
// five threshold rows, the event sentences, the ODI line, the trend picture
// and the closing block. values holds the label texts by label name (the
// header, the results, the statistics Qhipulse .. Qmapspo2, the threshold
// percentages QRLab90per .. QRLab88per, the sentences QRLabel30 and
// QRLabel26 and the word QRLab_88).
ReportDefinition buildComReport(const ComReportTexts &texts, const HospitalHeader &hospital, const LabelValues &values,
                                const QImage &trend);

// The list of desaturation events (A4 portrait, margins 10 / 10 / 7 / 7 mm):
// the page header repeats the hospital, patient and record blocks and the
// column heads on every page, the detail band prints once per row of rows
// (EventNo, Start, Finish, Duration, Onset, Low, PrLo, PrHi) and the summary
// band ends the list with the closing block. rows must outlive the layout.
ReportDefinition buildDesReport(const DesReportTexts &texts, const HospitalHeader &hospital, const LabelValues &values,
                                const RowSource *rows);

// The query of the desaturation list and its display masks.
inline constexpr const char *DesReportQuery = "select * from EventInfo_Table where indexNo=:indexno ";
inline constexpr const char *DesTimeMask = "HH:MM:SS";
// The fields of EventInfo_Table that hold day numbers.
QStringList desReportDateTimeFields();

} // namespace tl::report
