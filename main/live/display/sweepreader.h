#pragma once

// What the live views' sweep timers draw: the pulse wave (five samples every
// 93 ms, 600 across) and the flow/snore pairs (ten every 195 ms, 1,200
// across), read from their rings with the bed's own leads, and the trend
// charts' span chosen by its text ("5min" .. "2h").

#include "live/display/sweepring.h"

#include <QString>

#include <optional>
#include <span>
#include <vector>

namespace tl::live {

struct SweepSpec {
    int width = 0;    // points across one sweep
    int perTick = 0;  // samples drawn per tick
    int tickMs = 0;   // the timer's interval
    int drawLead = 0; // the writer must be this far ahead of the reader
    int wrapLead = 0; // after a wrap, a reader this close to the end starts over
};

inline constexpr SweepSpec kWaveSweep{600, 5, 93, 6, 5};
inline constexpr SweepSpec kBedFlowSweep{1200, 10, 195, 15, 10};

// A wave byte: the value in bits 0..6, a beat mark in bit 7.
struct WaveByte {
    int value = 0;
    bool beat = false;
    bool operator==(const WaveByte &) const = default;
};
constexpr WaveByte decodeWaveByte(uint8_t b) { return {b & 0x7F, (b & 0x80) != 0}; }

template <typename Sample> class SweepReader
{
public:
    using Ring = SweepRing<Sample>;
    using Step = typename Ring::Step;

    explicit SweepReader(SweepSpec spec) : m_spec(spec), m_ring(spec.width, spec.drawLead, spec.wrapLead) { }

    // One tick: the steps to draw (empty when the writer is not far enough
    // ahead), with a Gap first when the reader jumped, a Restart at x = 0.
    struct Tick {
        std::vector<Step> steps;
        bool restarted = false; // the sweep was cleared
        bool drawn = false;     // at least one point was added
    };
    Tick tick()
    {
        Tick t;
        t.steps = m_ring.take(m_spec.perTick);
        for (const Step &s : t.steps) {
            t.restarted = t.restarted || s.kind == Step::Restart;
            t.drawn = t.drawn || s.kind == Step::Point;
        }
        return t;
    }

    void append(std::span<const Sample> samples) { m_ring.append(samples); }
    void clear() { m_ring.clear(); }
    bool hasNewData() const { return m_ring.hasNewData(); }
    const SweepSpec &spec() const { return m_spec; }
    const Ring &ring() const { return m_ring; }

private:
    SweepSpec m_spec;
    Ring m_ring;
};

class WaveSweepReader : public SweepReader<uint8_t>
{
public:
    WaveSweepReader() : SweepReader(kWaveSweep) { }
};

class FlowSweepReader : public SweepReader<FlowSnore>
{
public:
    FlowSweepReader() : SweepReader(kBedFlowSweep) { }
};

// The trend charts' width from the time box's text: "<n>min" or "<n>h";
// the bottom axis steps a tenth of it. Nothing for an empty or unknown text.
struct TrendSpan {
    int minutes = 0;
    double days() const { return minutes / 1440.0; }
    double incrementMinutes() const { return minutes / 10.0; }
    bool operator==(const TrendSpan &) const = default;
};
std::optional<TrendSpan> trendSpanOf(const QString &text);

} // namespace tl::live
