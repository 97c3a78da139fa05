#pragma once

#include "tl/datetime.h"

#include <QString>

namespace tl::analysis {

// Start, end, span and analysed time of one analysed series.
struct RangeTimes {
    MsTime start = 0;
    MsTime end = 0;
    MsTime span = 0;
    MsTime analyzed = 0;
};

// The four label texts of a block of the sleep event window: start and end
// as FormatDate + " hh:mm:ss", span and analysed time as "hh:mm:ss".
struct BlockLabels {
    QString start, end, duration, analyzed;
};
BlockLabels blockLabels(const RangeTimes &times, const QString &FormatDate);

// Events per hour of analysed time to one decimal (halves to even); 0 without
// events or time.
double perHourIndex(int count, MsTime analyzed);
// "%10.1f" with the blanks trimmed.
QString indexText(double value);

} // namespace tl::analysis
