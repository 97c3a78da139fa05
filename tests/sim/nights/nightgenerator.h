#pragma once

#include "review/analysis/sampleseries.h"

namespace tl::sim {

// Nights of the sleep view for benchmarks: 1-per-second SpO2, pulse rate,
// body state and respiration rate, 25-per-second flow and snore.
enum class NightKind {
    // About 30 apneas and hypopneas and 20 desaturations an hour, snoring
    // episodes, a few gaps in the recording.
    Realistic,
    // Worst cases of the detectors: flow in the apnea band for 9.9 s over
    // and over, snore at the threshold throughout, a saw-tooth SpO2.
    Adversarial,
};

// A night of `hours` starting at 2024-03-05 22:00, every series visible.
analysis::SleepViewSeries generateNight(NightKind kind, double hours, unsigned seed = 7);

// A trend of `points` one-second SpO2 and pulse-rate samples.
struct Trend {
    analysis::SampleSeries spo2, pr;
};
Trend generateTrend(NightKind kind, int points, unsigned seed = 7);

} // namespace tl::sim
