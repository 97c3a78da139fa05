#pragma once

#include "review/report/bandreport.h"
#include "review/report/forms/reportfilling.h"
#include "review/report/forms/reporttexts.h"

#include <QImage>

namespace tl::report {

// The size of the sleep-view trend picture of the sleep report.
inline constexpr QSize SleepTrendPixels{738, 610};

// The sleep report of a sleep-screener recording (A4 portrait, margins
// 5 / 5 / 7 / 7 mm): page header with the hospital and patient header and the
// title; the detail band with the four result rows "Resp :", "Snore :",
// "RR :" and "SpO2 PR :" (start, end, duration and analysed time each), the
// longest hypopnea and apnea with their starts, the trend picture, the
// "Body :" row with its legend of three bars and the closing block. values
// holds the texts the sleep analysis writes (lblStartRespV, lblEndRespV,
// QRLab_DurationV, QRLab_AnalyzedV, lblStartSnV .. lblAnalyzedSpV,
// lblLongestHypV, lblStartHypV, lblLongestApnV, lblStartApnV, lblStEnd_body,
// lblDurationBodyV, lblAnalyzedBodyV) and the patient header.
ReportDefinition buildSleepReport(const SleepReportTexts &texts, const HospitalHeader &hospital,
                                  const LabelValues &values, const QImage &trend);

// The colours and heights in pixels of the body-state legend's bars, as the
// body-state chart draws the states awake, restless and restful.
struct BodyStateBar {
    QColor colour;
    int heightPx;
};
inline const BodyStateBar AwakeBar{QColor(255, 0, 0), 20};
inline const BodyStateBar RestlessBar{QColor(255, 255, 0), 10};
inline const BodyStateBar RestfulBar{QColor(0, 128, 0), 4};

// The list of hypopnea and apnea events (A4 portrait, margins 10 / 10 / 7 /
// 7 mm): the page header repeats the hospital, patient and record blocks, the
// line lblAH and the column heads on every page; the detail band prints once
// per row of rows (ItemNo, EventNo, StartTi, Duration, EType, MinSpo2, MaxPr,
// MinPr, MaxDur, Body2) and the summary band ends the list with the closing
// block. rows must outlive the layout.
ReportDefinition buildApnReport(const ApnReportTexts &texts, const HospitalHeader &hospital, const LabelValues &values,
                                const RowSource *rows);

// The query of the event list and its display masks.
inline constexpr const char *ApnReportQuery = "select * from SnuEvent_Table order by ItemNo";
inline constexpr const char *ApnDurationMask = "HH:MM:SS";
// The fields of SnuEvent_Table that hold day numbers.
QStringList apnReportDateTimeFields();

} // namespace tl::report
