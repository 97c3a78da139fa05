#pragma once

#include "review/analysis/analysiscontext.h"
#include "review/analysis/eventtables.h"
#include "review/analysis/sampleseries.h"
#include "tl/datetime.h"

#include <QString>

#include <array>
#include <cstdint>
#include <vector>

namespace tl::analysis {

// Extremes and sums of a range; minima over non-zero values only.
struct Spo2PrStats {
    int Spo2Max = 0;
    int Spo2Min = 0;
    int64_t Spo2Sum = 0;
    int PrMax = 0;
    int PrMin = 0;
    int64_t PrSum = 0;
};

// Samples with SpO2 not 0 and at most 100, then below each level.
enum ThresholdIndex {
    kSpo2Any = 0,
    kBelow95,
    kBelow90,
    kBelow85,
    kBelow80,
    kBelow75,
    kBelow70,
    kBelow65,
    kBelow60,
    kBelowEventLevel,
    kBelow50,
    kBelow40,
    kBelow30,
    kThresholdCount
};
using ThresholdCountArray = std::array<int32_t, kThresholdCount>;

// The 80 per-level counters of the time-percentage report.
struct LevelCounters {
    std::array<int32_t, 61> spo2Exact{}; // [100 - v] for SpO2 exactly v = 100 .. 40
    std::array<int32_t, 6> spo2Decade{}; // 90-100, 80-89, 70-79, 60-69, 50-59, 40-49
    int32_t spo2Below40 = 0;             // SpO2 not 0 and below 40
    std::array<int32_t, 12> prBand{};    // >199, 180-199, 160-179, 140-159, 120-139, 100-119,
                                         // 90-99, 80-89, 70-79, 60-69, 50-59, 1-49
    int spo2AtLevel(int v) const { return v >= 40 && v <= 100 ? spo2Exact[size_t(100 - v)] : 0; }
};

// What the list-chart report shows of a report run.
struct ListChartFigures {
    int chartTiAxisStart = 60; // bottom axis of the SpO2-time chart: 30 when Spo2Min < 60
    int chartEvLeftMax = 10;   // left axis maximum of the event chart: largest bin + 10
    int chartEvAxisStart = 60; // bottom axis of the event chart: 30 when a low bin (30-59) holds an event
    struct Bar {
        double x;
        int count;
    };
    std::vector<Bar> eventBars; // one per non-empty bin 1 .. 14, x = 97.5 - 5 (j - 1)
};

// Results of AnalyzeSelectedRange: what the review window and the reports show.
struct RangeAnalysis {
    bool analysed = false; // false: empty range, nothing read or written
    bool AnalysisFlag = false;
    int RangeFirstIndex = 0;
    int RangeLastIndex = 0;

    int ValidSampleCount = 0; // samples with SpO2 not 0: divisor of every time share
    int PrSampleCount = 0;    // samples with a pulse rate: divisor of the mean pulse rate
    MsTime RangeSpanTime = 0;
    MsTime AnalyzedTime = 0;
    MsTime RangeStartTime = 0;
    MsTime RangeEndTime = 0;
    Spo2PrStats RangeStats;
    ThresholdCountArray ThresholdCounts{};
    LevelCounters LevelCounts;

    int PeEventCount = 0;
    int SeEventCount = 0;
    double OdiValue = 0;
    std::array<int32_t, 21> DesatLowBins{}; // bins 1 .. 20; [0] unused
    int EventsBelowLevel = 0;
    int DesatBelow60Count = 0;

    std::vector<MsTime> peMarks; // event starts: marks at y 2.5 in blue
    std::vector<MsTime> seMarks;
    ListChartFigures listChart; // report runs only
    std::vector<EventInfoRow> eventRows;

    QString error; // temp folder, trace file or table failure; what came before it is valid

    QString odiText() const; // "%10.2f" trimmed
    double spo2Mean() const; // one decimal, over ValidSampleCount
    // One decimal, over the samples that have a pulse rate: a missing pulse
    // reading does not pull the mean down.
    double prMean() const;
};

// The range the callers analyse: from the first visible point with SpO2
// above 0 to the last visible point (not itself analysed).
struct RangeIndexes {
    int RangeFirstIndex = 0;
    int RangeLastIndex = 0;
};
RangeIndexes visibleRangeOf(const SampleSeries &spo2);

// Analyses points RangeFirstIndex .. RangeLastIndex - 1 of the SpO2 series and
// the point-aligned pulse-rate series: statistics, analysed time, pulse and
// desaturation events, ODI; with AnalysisFlag (a report run) also the level
// counters, the low bins, the EventInfo_Table rows and full trace files.
// Empties EventInfo_Table (fills it on a report run); writes reportPE.csv and
// reportSE.csv in the temp folder.
RangeAnalysis AnalyzeSelectedRange(const SampleSeries &spo2, const SampleSeries &pr, RangeIndexes range,
                                   bool AnalysisFlag, const AnalysisContext &ctx);

// Results of AnalyzeRecordFileEvents: the marks of the record chart.
struct RecordFileEvents {
    bool ran = false; // false: the file does not exist
    int peCount = 0;
    int seCount = 0;
    std::vector<MsTime> peMarks;
    std::vector<MsTime> seMarks;
    QString error;
};

// Detects the pulse and desaturation events of one record file and writes
// record_PE.csv and record_SE.csv in the temp folder.
RecordFileEvents AnalyzeRecordFileEvents(const QString &path, const AnalysisContext &ctx);

} // namespace tl::analysis
