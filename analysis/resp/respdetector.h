// State of the respiration engine's beat detection (kept apart from the
// engine's interface).
#pragma once

#include <cstddef>
#include <cstdint>

namespace tl::resp {

constexpr int kFifoSize = 8000;
constexpr int kMaxIntervals = 8000;

// The filters in front of the beat detection: the 20 Hz low-pass and the
// slope filter on its output. They see every sample and are never reset, so
// a second set fed the same samples (a reader working ahead) gives the same
// outputs.
struct PulseFilters {
    int32_t lpf20(int32_t x);
    int32_t deltaFilter(int32_t x);
    // n samples at once: the same outputs and the same state afterwards as
    // lowPassed[i] = lpf20(x[i]), slope[i] = deltaFilter(lowPassed[i]) in turn.
    void filterBlock(const int32_t *x, size_t n, int32_t *lowPassed, int32_t *slope);
    void pushLowPassInput(double v);
    void pushSlopeInput(int32_t x);

    // Filter rings, never reset (each kept twice over for contiguous taps).
    // The 20 Hz ring as doubles twice over: oldest first from lpf20Idx, and
    // newest first from lpf20Rev (the taps are symmetric, so each pair of
    // samples a tap's width from both ends is added before the multiply).
    double lpf20Old[2 * 63] = {};
    double lpf20New[2 * 63] = {};
    int lpf20Idx = 0;
    int lpf20Rev = 0;
    bool lpf20Init = false;
    int32_t deltaFBuf[2 * 5] = {};
    int deltaFIdx = 0;
    bool deltaFInit = false;
};

struct Detector : PulseFilters {
    int32_t fifo[kFifoSize] = {};
    int fifoPtr = 0;

    int32_t peakBuf[500] = {};
    int peakPtr = 0;
    int64_t deltaBuf[200] = {};
    int deltaPtr = 0;
    int32_t delta = 0;
    int32_t transNew = 0, transMid = 0, transOld = 0;
    int32_t transThd = 0;

    int counter = 0;
    int64_t deltaSum = 0;
    int64_t transSumLearning = 0;
    int step = 0;

    int detectStep = 0;
    int stepCnt = 0;
    int periodCnt = 0;
    int32_t rrCnt = 0;
    int32_t delta1 = 0, delta2 = 0, delta3 = 0, delta4 = 0;
    int32_t transMax1 = 0, transMax2 = 0, transMax3 = 0;
    int32_t tmpMaxTrans = 0;
    int beatStep = 0;
    int peakToDownOld = 0, peakToDownNew = 0;

    int32_t rr[kMaxIntervals] = {};
    int rrCount = 0;
};

} // namespace tl::resp
