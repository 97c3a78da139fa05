#pragma once

// A small display rule of the live window that wants no widgets: the heart
// image that follows the beat marks.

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

} // namespace tl::live
