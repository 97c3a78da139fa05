#pragma once

#include "review/analysis/eventlists.h"
#include "review/analysis/sampleseries.h"

namespace tl::analysis {

// Event detection on the 25-per-second series of the sleep view. Each
// detector examines the points first .. first + count - 1 of its series (a y
// of 0 is a gap) and fills `events` (sized count + 1, indexed from 1) with
// absolute point indexes. An event search looks at most respdur x 25 + 3
// points ahead of its start.

inline constexpr int RespBaseline = 2048;

// Stretches of more than `respdur` seconds without a gap that start at a point
// at or above `snore`; a longer episode gives consecutive events.
int DetectSnoreEvents(const SampleSeries &snore, int first, int count, int snoreThreshold, int respdur,
                      EventLists &events);

// Flow within `apnea` of the baseline for more than `respdur` seconds; the
// event extends while the flow stays in the band.
int DetectApneaEvents(const SampleSeries &resp, int first, int count, int apnea, int respdur, EventLists &events);

// As apnea with the `hypopnea` band, outside the given apnea events.
int DetectHypopneaEvents(const SampleSeries &resp, int first, int count, int hypopnea, int respdur,
                         const EventLists &apneas, EventLists &events);

// Lowest SpO2 above 0, highest and lowest pulse rate above 0 of the SpO2 and
// pulse-rate series within an event's window; all 0 when nothing is found.
struct WindowExtremes {
    int minSpo2 = 0;
    int maxPr = 0;
    int minPr = 0;
};
WindowExtremes EventWindowExtremes(const SampleSeries &spo2, const SampleSeries &pr, MsTime start, MsTime end);

} // namespace tl::analysis
