/*
 * Answers minimum and maximum queries over a range of points without reading each point. build and
 * append summarise complete blocks of points into level 0, growUpperLevels pairs those blocks into
 * coarser levels, and query walks its range from left to right over the largest blocks that fit.
 * Points outside a complete block are read from the series itself, through a pointer kept since
 * the last build, so the series must stay alive until clear or a build for another one.
 */
#include "charts/render/minmaxpyramid.h"

#include "charts/model/sampleseries.h"

#include <algorithm>
#include <bit>
#include <limits>

namespace tl::charts {

namespace {
constexpr uint8_t kHasValue = 1;
constexpr uint8_t kHasNull = 2;

void merge(MinMaxPyramid::Span &s, double lo, double hi)
{
    // The zeros of an empty span are not data: comparing with them would give values 5 to 9 a
    // minimum of 0.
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
    m_spare.clear();
}

MinMaxPyramid::Level MinMaxPyramid::takeLevel()
{
    if (m_spare.empty())
        return {};
    Level level = std::move(m_spare.back());
    m_spare.pop_back();
    level.clear();
    return level;
}

void MinMaxPyramid::retireLevels()
{
    // Backwards, so level 0, the largest, ends up last, where takeLevel picks it first for the
    // next level 0.
    for (auto it = m_levels.rbegin(); it != m_levels.rend(); ++it)
        m_spare.push_back(std::move(*it));
    m_levels.clear();
}

bool MinMaxPyramid::isBuiltFor(const SampleSeries &series) const
{
    return m_series == &series && m_count == series.count();
}

MinMaxPyramid::Block MinMaxPyramid::leafBlock(const double *y, const uint8_t *nulls, size_t start)
{
    // A block of nulls keeps these infinities, which change nothing when growUpperLevels merges
    // it; query skips them by the missing kHasValue flag.
    double lo = std::numeric_limits<double>::infinity();
    double hi = -lo;
    uint8_t flags = 0;
    for (size_t i = start; i < start + kLeaf; ++i) {
        if (nulls[i]) {
            flags |= kHasNull;
            continue;
        }
        lo = std::min(lo, y[i]);
        hi = std::max(hi, y[i]);
        flags |= kHasValue;
    }
    return Block{lo, hi, flags};
}

void MinMaxPyramid::growUpperLevels()
{
    // An odd last block waits for its partner: 5 leaves give 2 blocks on level 1 and 1 on level 2.
    for (size_t k = 0; k < m_levels.size() && m_levels[k].size() >= 2; ++k) {
        if (k + 1 == m_levels.size())
            m_levels.push_back(takeLevel());
        // Taken only after the push_back above, which may move the levels.
        const Level &below = m_levels[k];
        Level &up = m_levels[k + 1];
        const size_t blocks = below.size() / 2;
        up.reserve(std::max(up.capacity(), blocks));
        for (size_t b = up.size(); b < blocks; ++b) {
            const Block &l = below[2 * b];
            const Block &r = below[2 * b + 1];
            up.push_back(Block{std::min(l.min, r.min), std::max(l.max, r.max), uint8_t(l.flags | r.flags)});
        }
    }
}

void MinMaxPyramid::build(const SampleSeries &series)
{
    m_series = &series;
    m_count = series.count();
    const double *y = series.values().data();
    const uint8_t *nulls = series.nullFlags().data();

    // Rounds down: 40 points make 2 leaves, and query reads the last 8 points one by one.
    const size_t blocks = size_t(m_count) / kLeaf;
    retireLevels();
    if (blocks == 0)
        return;
    // Level 0 from the points; every further level from the one below.
    Level level = takeLevel();
    level.resize(blocks);
    for (size_t b = 0; b < blocks; ++b)
        level[b] = leafBlock(y, nulls, b * kLeaf);
    m_levels.push_back(std::move(level));
    growUpperLevels();
}

void MinMaxPyramid::append(const SampleSeries &series)
{
    if (m_series != &series || series.count() < m_count) {
        build(series);
        return;
    }
    m_count = series.count();
    const size_t blocks = size_t(m_count) / kLeaf;
    if (m_levels.empty()) {
        if (blocks == 0)
            return;
        m_levels.push_back(takeLevel());
    }
    const double *y = series.values().data();
    const uint8_t *nulls = series.nullFlags().data();
    Level &leaves = m_levels.front();
    for (size_t b = leaves.size(); b < blocks; ++b)
        leaves.push_back(leafBlock(y, nulls, b * kLeaf));
    growUpperLevels();
}

MinMaxPyramid::Span MinMaxPyramid::query(int first, int last) const
{
    Span s;
    if (!m_series)
        return s;
    first = std::max(first, 0);
    // Points added to the series since the last build or append are left out.
    last = std::min(last, m_count);
    const double *y = m_series->values().data();
    const uint8_t *nulls = m_series->nullFlags().data();
    int i = first;
    // With 100 points, query(16, 100) takes block 16-31 on level 0, 32-63 and 64-95 on level 1,
    // then points 96 to 99 singly.
    while (i < last) {
        // The largest block that starts at i and ends within the range: its
        // level is bounded by the alignment of i and by the points left.
        int level = -1;
        if (i % kLeaf == 0 && i + kLeaf <= last) {
            const auto block = unsigned(i / kLeaf);
            // Block 0 is aligned for every level, so only the size limits it.
            const int byAlign = block == 0 ? int(m_levels.size()) - 1 : std::countr_zero(block);
            const int bySize = std::bit_width(unsigned((last - i) / kLeaf)) - 1;
            level = std::min({byAlign, bySize, int(m_levels.size()) - 1});
        }
        if (level < 0) {
            if (nulls[i])
                s.hasNull = true;
            else
                merge(s, y[i], y[i]);
            ++i;
            continue;
        }
        const Block &block = m_levels[size_t(level)][size_t(i / (kLeaf << level))];
        if (block.flags & kHasNull)
            s.hasNull = true;
        if (block.flags & kHasValue)
            merge(s, block.min, block.max);
        i += kLeaf << level;
    }
    return s;
}

} // namespace tl::charts
