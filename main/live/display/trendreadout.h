#pragma once

// The read-out under a trend chart's cursor: the SpO2 and pulse-rate values
// of the points at the cursor's column and the time they were taken.

#include "charts/model/sampleseries.h"

#include <tl/datetime.h>

#include <QString>

namespace tl::live {

struct TrendReadout {
    QString first = QStringLiteral("--");  // SpO2 (or the temperature)
    QString second = QStringLiteral("--"); // pulse rate; "--" for one series
    TDateTime time = 0;
    bool operator==(const TrendReadout &) const = default;
};

// `at` is the time at the cursor's column, `before` and `after` those one
// column to either side. Among the points from the first at or after
// `before` to the last at or before `after` (when no point falls between,
// the next one counts if its neighbours are less than 2 s apart), the first
// whose value in either series is above 0 is shown; a value of 0 or below
// shows "--". With no point, both show "--" at the cursor's time.
TrendReadout ShowTrendReadout(const charts::SampleSeries &first, const charts::SampleSeries *second, TDateTime before,
                              TDateTime at, TDateTime after);

} // namespace tl::live
