#pragma once

#include <algorithm>
#include <cstdint>

namespace tl::core {
struct ParaSettings;
}

namespace tl::analysis {

// The event keys of the settings file that the analyses use, read afresh for
// every run. The file is edited by hand, so every time or duration that ends
// up in index arithmetic is clamped at 0 where it is used.
struct EventThresholds {
    int spo2drop = 4;    // SpO2 points
    int spo2time = 10;   // s
    int prchange = 6;    // bpm
    int prtime = 8;      // s
    int eventlevel = 88; // SpO2 %
    int respdur = 10;    // s
    int apnea = 20;      // flow units around the baseline
    int hypopnea = 50;   // flow units around the baseline
    int snore = 400;     // snore amplitude
    int csvf = 0;        // -1: per-sample sleep traces and the snore event table

    static EventThresholds fromPara(const core::ParaSettings &para);
};

// A seconds setting as a count that index arithmetic can use: never below 0.
inline int64_t nonNegative(int value) { return std::max<int64_t>(value, 0); }

} // namespace tl::analysis
