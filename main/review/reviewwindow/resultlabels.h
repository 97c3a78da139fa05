#pragma once

#include "review/analysis/rangeanalysis.h"

#include <QChar>
#include <QList>
#include <QPointF>
#include <QString>
#include <utility>
#include <vector>

namespace tl::review {

// One decimal, halves to the even tenth, as the shortest text (12.5, 12, 0,
// 100) with the user's decimal separator.
QString shortestTenths(double tenths, QChar decimalPoint);
// The share of a count in per cent: R(c / valid x 1000) / 10. "0" without
// valid samples.
QString percentText(int64_t count, int valid, QChar decimalPoint);
// The mean of a sum: R(sum / valid x 10) / 10.
QString meanText(int64_t sum, int valid, QChar decimalPoint);

// The texts of the summary labels (list-chart and general reports) and the
// twelve points of the SpO2-time chart.
struct SummaryLabels {
    QString QRLab_time;
    std::array<QString, 8> QRLab_timeN; // below 95, 90, ..., 60
    QString QRLab_sj;
    QString Qhipulse, Qlopulse, QmapPulse, Qhispo2, Qlospo2, Qmapspo2;
    QString QRLab90per, QRLab80per, QRLab70per, QRLab60per, QRLab88per;
    std::vector<QPointF> timePoints; // x SpO2 level, y share
};
SummaryLabels summaryLabels(const analysis::RangeAnalysis &r, QChar decimalPoint);

// The 80 labels of the time-percentage report, by label name.
std::vector<std::pair<QString, QString>> levelLabels(const analysis::RangeAnalysis &r, QChar decimalPoint);

// The visible-range results of page 1: SE count, PE count and the ODI line.
struct RangeResultTexts {
    QString seCount, peCount, odi;
};
RangeResultTexts rangeResultTexts(const analysis::RangeAnalysis &r);

} // namespace tl::review
