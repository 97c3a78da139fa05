#pragma once

#include "review/analysis/rangeanalysis.h"
#include "review/analysis/sleepanalysis.h"

namespace tl::analysis {

// Everything one analysis run of the sleep view leaves for its windows.
struct SleepViewAnalysis {
    RangeAnalysis spo2; // the SpO2 and pulse-rate range
    SleepResults sleep; // body state, snore, respiration rate and events
    QString error;      // the first failure of a step; later steps still ran
};

// The analyses of the visible sleep window in their fixed order: both sleep
// event tables emptied, then the SpO2 range, body state, snore, respiration
// rate and respiration events, each only when its series has at least two
// visible points. A report run (AnalysisFlag) also sets ReportAnalysisOk:
// whether the SpO2 reports have data; an on-screen run leaves it as it was.
SleepViewAnalysis runSleepViewAnalyses(const SleepViewSeries &series, bool AnalysisFlag, const AnalysisContext &ctx,
                                       bool &ReportAnalysisOk);

} // namespace tl::analysis
