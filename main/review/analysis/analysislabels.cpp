/*
 * Turns analysis times and event counts into the label texts and hourly rates that are shown.
 */
#include "review/analysis/analysislabels.h"

#include "tl/dateformat.h"
#include "tl/numbers.h"

namespace tl::analysis {

BlockLabels blockLabels(const RangeTimes &times, const QString &FormatDate)
{
    const QString withTime = FormatDate + QStringLiteral(" hh:mm:ss");
    const QString timeOnly = QStringLiteral("hh:mm:ss");
    return {formatDateTime(withTime, fromMs(times.start)), formatDateTime(withTime, fromMs(times.end)),
            formatDateTime(timeOnly, fromMs(times.span)), formatDateTime(timeOnly, fromMs(times.analyzed))};
}

double perHourIndex(int count, MsTime analyzed)
{
    if (count <= 0 || analyzed <= 0)
        return 0;
    const double hours = double(analyzed) / 3'600'000.0;
    // Scaling by 10 before rounding keeps one decimal: 7 events in 5,400,000 ms are 7 / 1.5 h =
    // 4.667, then 46.67, 47 and 4.7.
    return double(roundHalfEven(count / hours * 10)) / 10;
}

QString indexText(double value) { return formatNumber("%10.1f", value).trimmed(); }

} // namespace tl::analysis
