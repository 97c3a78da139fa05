#pragma once

#include "review/analysis/eventlists.h"
#include "tl/datetime.h"

#include <cstdint>
#include <span>

namespace tl::analysis {

// SpO2 and pulse-rate event detection on a run of samples: T[k] the sample
// times (exact ms, increasing, one sample interval apart), V[k] the values
// (0 or below: no reading). Pure routines: no globals, no files.

// How much of a run's span counts as analysed time: `initialTime` (the span
// T[n-1] - T[0]) less the stretches without valid readings (V <= 0) and the
// time jumps of `gapSeconds` or more between valid neighbours. Milliseconds.
MsTime EffectiveRecordTime(std::span<const MsTime> T, std::span<const int32_t> V, MsTime initialTime, int gapSeconds);

// Pulse-rate events: a rate that departs from a start sample by `prchange`
// bpm or more for more than `prtime` seconds (attempt A), or that needs two
// samples to get there and is timed from the first changed one (attempt B).
// The lists are sized n + 1 and zeroed first; EventEndNew stays all zero.
// `fillNew` also fills EventStartNew. Returns the number of events.
int DetectPulseEvents(std::span<const MsTime> T, std::span<const int32_t> PR, int prchange, int prtime, bool fillNew,
                      EventLists &events);

// Desaturations: SpO2 falls strictly below the start value to at least
// `spo2drop` points under it and stays there for more than `spo2time`
// seconds. `fillNew` also fills EventStartNew and EventEndNew (the true end
// of a long desaturation). Returns the number of events.
int DetectDesatEvents(std::span<const MsTime> T, std::span<const int32_t> SpO2, int spo2drop, int spo2time,
                      bool fillNew, EventLists &events);

} // namespace tl::analysis
