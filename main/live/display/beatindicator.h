#pragma once

// Small display rules of the live window that want no widgets: the heart
// image that follows the beat marks, and the temperature chart's axis that
// widens to a reading outside it.

#include <cmath>

namespace tl::live {

// The heart shows from a swept beat mark for one beat period (20,000 / pulse
// rate ms, i.e. a third of the beat-to-beat time), checked every 50 ms.
class BeatIndicator
{
public:
    static constexpr int kTickMs = 50;
    static constexpr int kMaxTicks = 10'000;

    // 0: no pulse rate, the heart stays hidden.
    void setPulseRate(int pulseRate)
    {
        // Halves round to even, as the default rounding mode does.
        m_periodMs = pulseRate > 0 ? int(std::nearbyint(20000.0 / pulseRate)) : 0;
    }
    void beat() { m_ticks = 0; }
    // One 50 ms tick: whether the heart shows now.
    bool tick()
    {
        const bool shown = m_ticks * kTickMs < m_periodMs;
        if (m_ticks < kMaxTicks)
            ++m_ticks;
        return shown;
    }
    int periodMs() const { return m_periodMs; }

private:
    int m_periodMs = 0;
    int m_ticks = kMaxTicks;
};

// A temperature axis: 32..44 degrees Celsius or 89..111 Fahrenheit, each
// cut in six steps.
struct TempAxis {
    double min = 0;
    double max = 0;
    double step() const { return (max - min) / 6; }

    static TempAxis celsius() { return {32, 44}; }
    static TempAxis fahrenheit() { return {89, 111}; }

    // A reading above the top makes the top the reading rounded + 1; one
    // below the bottom the rounded reading - 1. Whether the axis changed.
    bool widenTo(double value)
    {
        if (value > max) {
            max = std::nearbyint(value) + 1;
            return true;
        }
        if (value < min) {
            min = std::nearbyint(value) - 1;
            return true;
        }
        return false;
    }
};

} // namespace tl::live
