// Generated pulse wave for the respiration program: 200 samples per second,
// one steep fall and a slow rise per beat, with beat intervals modulated by
// breathing (respiratory sinus arrhythmia). Integer-only and seeded, so the
// same options give the same samples on every machine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tl::sim {

struct PulseWaveOptions {
    int samples = 0;
    int baseInterval = 160; // samples per beat (75 per minute)
    int intervalSwing = 14; // +- samples of breathing modulation
    int breathPeriod = 800; // samples per breath (15 per minute)
    int32_t offset = 0;     // resting level
    int32_t amplitude = 20000;
    int noise = 50; // peak-to-peak noise
    uint32_t seed = 1;
};

std::vector<int32_t> pulseWave(const PulseWaveOptions &options);

// "sample\tflag" lines; flags[i] (if given) is the flag of line i, else 0.
std::string pulseWaveText(const std::vector<int32_t> &samples, const std::vector<int> &flags = {});

} // namespace tl::sim
