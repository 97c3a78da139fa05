#pragma once

// The series model moved to the chart component so that charts and analyses
// read the same points; the analyses keep their names for it.
#include "charts/model/sampleseries.h"

namespace tl::analysis {

using tl::charts::SampleSeries;
using tl::charts::SleepViewSeries;

// The body state (0..3) the sleep view reads at time t: the first point with
// a state above 0 in [t, t + 0.5 s] of the visible points, or the next point
// after t when the gap around t is at most 2 s. 0 when nothing is found; a
// value outside 0..3 reads as 0.
int bodyStateAt(const SampleSeries &body, MsTime t);

} // namespace tl::analysis
