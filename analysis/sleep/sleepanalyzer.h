// The motion analysis behind the sleep library: one value per second from
// every 10th sample, baseline removed, magnitudes summed per minute into
// epochs, then epochs staged as awake, restless or restful.
#pragma once

#include "nollispe.h"

#include <cstdint>

namespace tl::sleep {

constexpr int kMaxEpochs = kSleepMaxEpochs;
// Bouts alternate with gaps, so a night of at most 2880 epochs holds fewer.
constexpr int kMaxBouts = kMaxEpochs / 2 + 1;

// Stages the epochs v[0..len-1] into res (Len, the three times, Ressult).
// With fewer than 10 epochs only Len is set: the staging windows need more.
void stageEpochs(const uint32_t *v, int len, TSleepStateResult &res);

class SleepAnalyzer
{
public:
    explicit SleepAnalyzer(TSleepStateResult &result) : m_res(result) { }

    // Zeroes every buffer and the whole result record.
    void reset();
    // One raw motion sample (10 per second).
    void sample(int32_t x, int32_t y, int32_t z);
    // Stages the epochs gathered so far into the result record.
    void finish();

private:
    void perSecond(int32_t x, int32_t y, int32_t z);

    TSleepStateResult &m_res;
    int m_downCount = 0;
    int32_t m_base[11][3] = {};
    int m_baseIdx = 0;
    bool m_baseFilled = false;
    int32_t m_integ[60] = {};
    int m_integIdx = 0;
    int64_t m_integSum = 0;
    int m_decCount = 0;
    uint32_t m_epochs[kMaxEpochs] = {};
    int m_epochCount = 0;
};

// Reads a motion text file and calls sink(x, y, z) for every complete sample
// line; returns the number of lines fed, or -1 when the file cannot be opened.
// A CR directly before LF belongs to the line break (files written on the
// download side end lines with CR LF).
template <typename Sink> int readMotionFile(const char *path, Sink &&sink);

} // namespace tl::sleep

#include "motionreader_impl.h"
