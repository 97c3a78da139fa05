#pragma once

#include "charts/model/hugepages.h"
#include "tl/datetime.h"

#include <cstdint>
#include <vector>

namespace tl::charts {

// One chart series: points in x order with exact millisecond times, a y value
// per point, null points (gaps: y 0, drawn as a break in the line) and the
// visible range as a pair of point indexes. The review window's charts and the
// sleep view fill it; the chart renderer and the analyses read the same
// object (marker series in the results are filled the same way). Costs 17
// bytes per point (time, value, null flag).
class SampleSeries
{
public:
    template <class T> using Column = std::vector<T, HugePageAllocator<T>>;

    void clear();
    void reserve(int points);

    // Adds a point; times are expected not to decrease.
    void addPoint(MsTime t, double y);
    void addPoint(TDateTime x, double y) { addPoint(toMs(x), y); }
    // Adds a null point: y is 0 and the line breaks there.
    void addNull(MsTime t);

    int count() const { return int(m_t.size()); }
    bool isEmpty() const { return m_t.empty(); }
    MsTime ms(int i) const { return m_t[size_t(i)]; }
    TDateTime x(int i) const { return fromMs(m_t[size_t(i)]); }
    double y(int i) const { return m_y[size_t(i)]; }
    // The y value truncated toward zero, as the integer analyses read it.
    int32_t yInt(int i) const
    {
        const double v = m_y[size_t(i)];
        // Chart values are small; anything else (NaN, huge) must not overflow.
        return v > -2147483648.0 && v < 2147483647.0 ? int32_t(v) : 0;
    }
    bool isNull(int i) const { return m_null[size_t(i)] != 0; }

    const Column<MsTime> &times() const { return m_t; }
    const Column<double> &values() const { return m_y; }
    // One byte per point, not 0 for a null point.
    const Column<uint8_t> &nullFlags() const { return m_null; }

    // Visible range: first and last visible point, both included. A new or
    // cleared series shows every point it gets (first 0, last count - 1);
    // an empty one has first 0 and last -1.
    int firstVisible() const;
    int lastVisible() const;
    void setVisibleRange(int first, int last);
    void showAll();
    // Shows the points whose time lies within [from, to].
    void setVisibleWindow(MsTime from, MsTime to);
    // The first visible point whose y is above 0; the last visible point when
    // there is none (so first == last means "nothing to analyse").
    int firstVisibleAbove0() const;

    // Index of the first point with time >= t in [lo, hi], or hi + 1.
    int lowerBound(MsTime t, int lo, int hi) const;
    // Index of the last point with time <= t in [lo, hi], or lo - 1.
    int upperBoundLast(MsTime t, int lo, int hi) const;

private:
    Column<MsTime> m_t;
    Column<double> m_y;
    Column<uint8_t> m_null;
    bool m_allVisible = true;
    int m_first = 0;
    int m_last = -1;
};

// The series of the sleep view that the sleep analyses read, named after the
// sleep page's chart series.
struct SleepViewSeries {
    SampleSeries ss_snuSpo2A; // SpO2, 1 per second
    SampleSeries ss_snuPrA;   // pulse rate, point-aligned with ss_snuSpo2A
    SampleSeries ss_bodyA;    // body state 1..3, 1 per second
    SampleSeries ss_respA;    // respiration flow, 25 per second
    SampleSeries ss_snoreA;   // snore amplitude, 25 per second
    SampleSeries ss_rrA;      // respiration rate, 1 per second
};

} // namespace tl::charts
