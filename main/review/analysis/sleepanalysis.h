#pragma once

#include "review/analysis/analysiscontext.h"
#include "review/analysis/analysislabels.h"
#include "review/analysis/eventtables.h"
#include "review/analysis/sampleseries.h"

#include <array>

namespace tl::analysis {

// The labels of the sleep event window that the sleep analyses fill, by the
// window's label names (blocks: 0 body state, 2 snore, 4 respiration rate,
// the unnumbered one respiration events; block 3 is the SpO2 range).
struct SleepEventLabels {
    QString lblBodyStEnd, lblDurationV0, lblAnalyzedV0;
    QString lblAwake, lblRestless, lblRestful;
    BlockLabels block2; // lblStartV2, lblEndV2, lblDurationV2, lblAnalyzedV2
    QString lblSnoreCntV, lblSnoreIV;
    BlockLabels block4; // lblStartV4 ..
    QString lblRrMinV, lblRrMaxV, lblRrAveV;
    BlockLabels block; // lblStartV, lblEndV, lblDurationV, lblAnalyzedV
    QString lblAPNiV, lblHYPiV, lblAHIv, lblHYPcntV, lblAPNcntV;
};

// Results of the sleep-view analyses of one run (cleared before each run).
struct SleepResults {
    MsTime BodyStartTime = 0, BodyEndTime = 0, BodySpanTime = 0, BodyAnalyzedTime = 0;
    std::array<int, 3> BodyStateCounts{}; // restful, restless, awake
    int BodyStateTotal = 0;

    int SnoreEventCount = 0;
    double SnoreIndexValue = 0;

    int RrMin = 0, RrMax = 0, RrMean = 0;

    int ApnEventCount = 0, HypEventCount = 0;
    double ApneaIndexValue = 0, HypopneaIndexValue = 0;
    MsTime LongestHypStart = 0, LongestHypDuration = 0;
    MsTime LongestApnStart = 0, LongestApnDuration = 0;

    SleepEventLabels labels;
    // Review window read-outs: lblLrr, lblHrr, lblMrr ("L: ", "H: ", "M: ").
    QString lblLrr, lblHrr, lblMrr;

    // Marker series: snore starts at y 1000; hypopneas at 2548 and apneas at
    // 2248 as start and end points followed by a null point.
    SampleSeries ss_snoreEA, ss_HYP, ss_APN;

    std::vector<SnuEventRow> snuEventRows;     // every respiration analysis
    std::vector<SnoreEventRow> snoreEventRows; // report runs with csvf -1 only

    QString error; // temp folder, trace file or table failure of the last routine

    QString ahiText() const; // sum of the two indexes, "%10.1f" trimmed
};

// Shares of the body states over the visible body-state series.
void BodyStateSummary(const SleepViewSeries &series, const AnalysisContext &ctx, SleepResults &r);
// Snore events, snore index, trace snEv<k>.csv; SnoreEv_Table on a report run with csvf -1.
void AnalyzeSnoreEvents(const SleepViewSeries &series, bool AnalysisFlag, const AnalysisContext &ctx, SleepResults &r);
// Lowest, highest and mean respiration rate.
void RespRateSummary(const SleepViewSeries &series, const AnalysisContext &ctx, SleepResults &r);
// Apnea and hypopnea events, their indexes, trace hypEv<k>.csv and SnuEvent_Table.
void AnalyzeRespEvents(const SleepViewSeries &series, bool AnalysisFlag, const AnalysisContext &ctx, SleepResults &r);

} // namespace tl::analysis
