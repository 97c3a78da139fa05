#include "charts/render/minmaxpyramid.h"

#include "charts/model/sampleseries.h"

#include <algorithm>
#include <limits>

namespace tl::charts {

namespace {
constexpr uint8_t kHasValue = 1;
constexpr uint8_t kHasNull = 2;

void merge(MinMaxPyramid::Span &s, double lo, double hi)
{
    if (!s.any) {
        s.min = lo;
        s.max = hi;
        s.any = true;
        return;
    }
    s.min = std::min(s.min, lo);
    s.max = std::max(s.max, hi);
}
} // namespace

void MinMaxPyramid::clear()
{
    m_series = nullptr;
    m_count = 0;
    m_levels.clear();
}

bool MinMaxPyramid::isBuiltFor(const SampleSeries &series) const
{
    return m_series == &series && m_count == series.count();
}

void MinMaxPyramid::build(const SampleSeries &series)
{
    m_series = &series;
    m_count = series.count();
    const double *y = series.values().data();
    const uint8_t *nulls = series.nullFlags().data();

    size_t blocks = size_t(m_count) / kLeaf;
    m_levels.clear();
    if (blocks == 0)
        return;
    // Level 0 from the points; every further level from the one below.
    Level level;
    level.min.resize(blocks);
    level.max.resize(blocks);
    level.flags.resize(blocks);
    for (size_t b = 0; b < blocks; ++b) {
        double lo = std::numeric_limits<double>::infinity();
        double hi = -lo;
        uint8_t flags = 0;
        const size_t start = b * kLeaf;
        for (size_t i = start; i < start + kLeaf; ++i) {
            if (nulls[i]) {
                flags |= kHasNull;
                continue;
            }
            lo = std::min(lo, y[i]);
            hi = std::max(hi, y[i]);
            flags |= kHasValue;
        }
        level.min[b] = lo;
        level.max[b] = hi;
        level.flags[b] = flags;
    }
    m_levels.push_back(std::move(level));
    while (m_levels.back().min.size() >= 2) {
        const Level &below = m_levels.back();
        blocks = below.min.size() / 2;
        Level up;
        up.min.resize(blocks);
        up.max.resize(blocks);
        up.flags.resize(blocks);
        for (size_t b = 0; b < blocks; ++b) {
            up.min[b] = std::min(below.min[2 * b], below.min[2 * b + 1]);
            up.max[b] = std::max(below.max[2 * b], below.max[2 * b + 1]);
            up.flags[b] = below.flags[2 * b] | below.flags[2 * b + 1];
        }
        m_levels.push_back(std::move(up));
    }
}

MinMaxPyramid::Span MinMaxPyramid::query(int first, int last) const
{
    Span s;
    if (!m_series)
        return s;
    first = std::max(first, 0);
    last = std::min(last, m_count);
    const double *y = m_series->values().data();
    const uint8_t *nulls = m_series->nullFlags().data();
    int i = first;
    while (i < last) {
        // The largest block that starts at i and ends within the range.
        int level = -1;
        for (int k = 0; k < int(m_levels.size()); ++k) {
            const int size = kLeaf << k;
            if (i % size != 0 || i + size > last)
                break;
            level = k;
        }
        if (level < 0) {
            if (nulls[i])
                s.hasNull = true;
            else
                merge(s, y[i], y[i]);
            ++i;
            continue;
        }
        const size_t b = size_t(i / (kLeaf << level));
        const Level &l = m_levels[size_t(level)];
        if (l.flags[b] & kHasNull)
            s.hasNull = true;
        if (l.flags[b] & kHasValue)
            merge(s, l.min[b], l.max[b]);
        i += kLeaf << level;
    }
    return s;
}

} // namespace tl::charts
