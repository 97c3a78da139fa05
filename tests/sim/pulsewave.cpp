/*
 * Builds the wave beat by beat, each beat's length taken from the breathing phase where it starts,
 * then prints samples as text lines.
 */
#include "pulsewave.h"

#include <cstdio>

namespace tl::sim {

std::vector<int32_t> pulseWave(const PulseWaveOptions &o)
{
    std::vector<int32_t> out;
    out.reserve(static_cast<size_t>(o.samples));
    uint32_t state = o.seed;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        // The low bits of such a generator repeat quickly, so they are dropped.
        return state >> 8;
    };
    int64_t t = 0;
    while (static_cast<int>(out.size()) < o.samples) {
        // Triangle of the breathing phase at the start of the beat: -P..P.
        const int64_t p = o.breathPeriod;
        const int64_t phase = t % p;
        // With a period of 800, phases 0, 200 and 400 give -800, 0 and 800; the default beat is
        // then 146, 160 or 174 samples.
        const int64_t tri = phase < p / 2 ? 4 * phase - p : 3 * p - 4 * phase;
        const int len = o.baseInterval + static_cast<int>(o.intervalSwing * tri / p);
        const int fall = len / 4;
        for (int i = 0; i < len && static_cast<int>(out.size()) < o.samples; ++i) {
            int64_t v = i < fall ? o.amplitude - int64_t{o.amplitude} * i / fall
                                 : int64_t{o.amplitude} * (i - fall) / (len - fall);
            // Noise 50 gives -25 to 25.
            if (o.noise > 0)
                v += static_cast<int64_t>(next() % static_cast<uint32_t>(o.noise + 1)) - o.noise / 2;
            out.push_back(static_cast<int32_t>(o.offset + v));
        }
        t += len;
    }
    return out;
}

std::string pulseWaveText(const std::vector<int32_t> &samples, const std::vector<int> &flags)
{
    std::string out;
    out.reserve(samples.size() * 10);
    // Two 32-bit numbers need at most 25 bytes with separators and terminator, so nothing is cut.
    char line[40];
    for (size_t i = 0; i < samples.size(); ++i) {
        const int flag = i < flags.size() ? flags[i] : 0;
        const int n = std::snprintf(line, sizeof line, "%d\t%d\n", samples[i], flag);
        out.append(line, static_cast<size_t>(n));
    }
    return out;
}

} // namespace tl::sim
