#pragma once

#include "review/analysis/sleepviewrun.h"
#include "review/report/forms/reportfilling.h"
#include "review/sleepview/sleepload.h"

#include <QImage>
#include <QSize>

namespace tl::sleepview {

// The result labels of the sleep page after a run.
struct SleepSummaryTexts {
    QString lblSnEvCnt, lblHypEvCnt, lblApnEvCnt;
    QString lblSnuSeCnt, lblSnuOdiVal, lblSnuPeCnt;
    QString lblSnoreIV, lblHypIV, lblApnIV, lblAHIv;
    QString lblLrr, lblHrr, lblMrr;
};
SleepSummaryTexts sleepSummaryTexts(const analysis::SleepViewAnalysis &run);

// The SpO2 block of the sleep event window (start, end, span and analysed
// time of the analysed SpO2 range).
analysis::BlockLabels spo2BlockLabels(const analysis::RangeAnalysis &r, const QString &FormatDate);

// The label values a report run leaves in the six report forms of the sleep
// report set, by form and label name.
struct SleepReportValues {
    bool Spo2ReportReady = false;
    report::LabelValues Form_Report, Form_apnReport, Form_comReport, Form_ListChart, Form_TimeList, Form_desReport;
};
// FormatDate is the program's date pattern, lblDays the word for days,
// decimalPoint the user's separator of the percentage labels.
SleepReportValues fillSleepReport(const analysis::SleepViewAnalysis &run, const QString &FormatDate,
                                  const QString &lblDays, QChar decimalPoint);

// The left axes of the sleep page's SpO2 and pulse-rate charts, one range on
// the screen and on paper: SpO2 50 to 100 and pulse rate 30 to 180, widened
// to the data as the trend does (a reading at or beyond a limit moves that
// limit 5 past it), so a deep desaturation is never drawn flat at the edge.
struct SleepAxisRanges {
    double spo2Lo = 50, spo2Hi = 100;
    double prLo = 30, prHi = 180;
};
SleepAxisRanges sleepAxisRanges(const charts::SampleSeries &spo2, const charts::SampleSeries &pr);

// The SpO2 and pulse-rate charts of the sleep page as the general summary
// prints them: SpO2 on top (half the height less 20), the desaturation and
// pulse-rate event rows below it, the pulse rate under them; the window
// [from, to]; never the cursor or the file markers.
inline constexpr QSize kSleepPicturePixels{738, 610};
struct PictureColours {
    int32_t spo2 = 255;
    int32_t pr = 32768;
};
QImage renderSleepReportPicture(SleepPageSeries &series, MsTime from, MsTime to, const PictureColours &colours,
                                QSize size = kSleepPicturePixels);

} // namespace tl::sleepview
