#pragma once

// The rings between the live reports and the sweeping charts: the pulse
// wave (one byte a sample, bit 7 a beat mark) and the flow/snore pairs.
// Reports append whole runs of samples; a timer draws a few samples per
// tick at x = position mod the sweep width, starting the sweep over at x 0.
//
// The ring has 2,400 slots and a few spare ones after them, so the samples
// of one report can run past the last slot before the write position
// starts over; samples beyond the spare slots are dropped (they would
// never be drawn), so no report, however long, writes past the store.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace tl::live {

template <typename Sample> class SweepRing
{
public:
    static constexpr int kSlots = 2400;
    static constexpr int kSpare = 6;

    // width: points across the sweep (600 for the wave, 1,200 for flow);
    // drawLead: how far the writer must be ahead before a tick draws;
    // wrapLead: after the writer wrapped, a reader this close to the last
    // slot starts over at 0.
    SweepRing(int width, int drawLead, int wrapLead) : m_width(width), m_drawLead(drawLead), m_wrapLead(wrapLead) { }

    void clear()
    {
        m_store.fill(Sample{});
        m_write = m_read = m_lastDrawn = 0;
        m_wrapped = m_newData = false;
        m_dropped = 0;
    }

    // A report's samples at the write position.
    void append(std::span<const Sample> samples)
    {
        const int room = int(m_store.size()) - m_write;
        const int n = int(samples.size());
        const int fit = n < room ? n : room;
        for (int i = 0; i < fit; ++i)
            m_store[size_t(m_write + i)] = samples[size_t(i)];
        m_dropped += n - fit;
        m_write += n;
        if (m_write > kSlots - 1) {
            m_write = 0;
            m_wrapped = true;
        }
        m_newData = true;
    }

    // One drawing step of a sweep.
    struct Step {
        enum Kind { Point, Restart, Gap } kind = Point;
        int x = 0;
        Sample sample{};
    };
    // Up to `count` samples from the read position: a Gap before them when
    // the reader jumped more than 40 slots past the last drawn one, a
    // Restart (clear the sweep) where x comes back to 0.
    std::vector<Step> take(int count)
    {
        std::vector<Step> steps;
        if (!m_newData)
            return steps;
        if (m_wrapped) {
            if (m_write < m_read + m_wrapLead && m_read + m_wrapLead > kSlots - 1) {
                m_read = 0;
                m_wrapped = false;
            }
        } else if (m_write < m_read + m_drawLead) {
            return steps;
        }
        if (m_read > kSlots - 1)
            m_read = 0;
        if (m_read > m_lastDrawn + 40)
            steps.push_back({Step::Gap, m_lastDrawn % m_width, Sample{}});
        for (int k = 0; k < count; ++k) {
            const int x = m_read % m_width;
            steps.push_back({x == 0 ? Step::Restart : Step::Point, x, m_store[size_t(m_read)]});
            if (++m_read > kSlots - 1)
                m_read = 0;
        }
        m_lastDrawn = m_read;
        return steps;
    }

    int writePosition() const { return m_write; }
    int readPosition() const { return m_read; }
    bool wrapped() const { return m_wrapped; }
    bool hasNewData() const { return m_newData; }
    void clearNewData()
    {
        m_newData = false;
        m_wrapped = false;
    }
    // Samples dropped because they did not fit.
    int dropped() const { return m_dropped; }

private:
    int m_width;
    int m_drawLead;
    int m_wrapLead;
    std::array<Sample, kSlots + kSpare> m_store{};
    int m_write = 0;
    int m_read = 0;
    int m_lastDrawn = 0;
    bool m_wrapped = false;
    bool m_newData = false;
    int m_dropped = 0;
};

struct FlowSnore {
    uint16_t flow = 0;
    uint16_t snore = 0;
};

// The pulse-wave ring: 600 points across, drawn once the writer is six
// ahead; the flow/snore ring: 1,200 across, five ahead.
class WaveRing : public SweepRing<uint8_t>
{
public:
    WaveRing() : SweepRing(600, 6, 5) { }
};

class FlowSnoreRing : public SweepRing<FlowSnore>
{
public:
    FlowSnoreRing() : SweepRing(1200, 5, 5) { }
};

} // namespace tl::live
