/*
 * Stores a chart series as three parallel columns (time, value, null flag) that grow together, one
 * entry in each per point. Filling appends to the end, and the range queries halve the time
 * column, so they rely on times that do not decrease. The visible range is either the flag "all",
 * which follows the count as points arrive, or a fixed pair of indexes that later points do not
 * widen.
 */
#include "charts/model/sampleseries.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tl::charts {

void SampleSeries::clear()
{
    m_t.clear();
    m_y.clear();
    m_null.clear();
    showAll();
}

// A series filled piece by piece reserves count() + piece before each piece
// (a trend of many records); growing to exactly that would copy the whole
// series every time. At least doubling keeps the filling linear.
void SampleSeries::reserve(int points)
{
    const size_t n = size_t(std::max(points, 0));
    const auto grow = [n](auto &v) {
        if (n > v.capacity())
            v.reserve(std::max(n, 2 * v.capacity()));
    };
    grow(m_t);
    grow(m_y);
    grow(m_null);
}

void SampleSeries::addPoint(MsTime t, double y)
{
    m_t.push_back(t);
    m_y.push_back(y);
    m_null.push_back(0);
}

void SampleSeries::addNull(MsTime t)
{
    m_t.push_back(t);
    m_y.push_back(0.0);
    m_null.push_back(1);
}

int SampleSeries::firstVisible() const
{
    if (m_allVisible)
        return 0;
    return m_first;
}

int SampleSeries::lastVisible() const
{
    if (m_allVisible)
        return count() - 1;
    return m_last;
}

// The inner max keeps the clamp bounds in order for an empty series, which ends up with first 0
// and last -1.
void SampleSeries::setVisibleRange(int first, int last)
{
    m_allVisible = false;
    m_first = std::clamp(first, 0, std::max(count() - 1, 0));
    m_last = std::clamp(last, -1, count() - 1);
}

void SampleSeries::showAll()
{
    m_allVisible = true;
    m_first = 0;
    m_last = -1;
}

// With times 0, 10, 20 and the window [12, 18], first is 2 and last is 1, so nothing is visible.
void SampleSeries::setVisibleWindow(MsTime from, MsTime to)
{
    const int first = lowerBound(from, 0, count() - 1);
    const int last = upperBoundLast(to, 0, count() - 1);
    m_allVisible = false;
    m_first = first;
    m_last = last;
    if (m_first > m_last) {
        // Nothing inside: an empty range that firstVisibleAbove0 reports as such.
        m_first = std::min(first, std::max(count() - 1, 0));
        m_last = m_first - 1;
    }
}

// Null points never match, as their stored y is 0. An empty range returns its last, which is below
// its first.
int SampleSeries::firstVisibleAbove0() const
{
    const int first = firstVisible();
    const int last = lastVisible();
    for (int i = first; i <= last; ++i) {
        if (m_y[size_t(i)] > 0)
            return i;
    }
    return last;
}

int SampleSeries::lowerBound(MsTime t, int lo, int hi) const
{
    if (hi < lo)
        return hi + 1;
    const auto begin = m_t.begin() + lo;
    const auto end = m_t.begin() + hi + 1;
    return lo + int(std::lower_bound(begin, end, t) - begin);
}

int SampleSeries::upperBoundLast(MsTime t, int lo, int hi) const
{
    if (hi < lo)
        return lo - 1;
    const auto begin = m_t.begin() + lo;
    const auto end = m_t.begin() + hi + 1;
    return lo + int(std::upper_bound(begin, end, t) - begin) - 1;
}

} // namespace tl::charts
