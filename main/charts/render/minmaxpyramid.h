#pragma once

#include "charts/model/hugepages.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tl::charts {

class SampleSeries;

// Minimum and maximum of a series' values over blocks of 16, 32, 64, ...
// points, built once when the data loads. Null points never take part in a
// minimum or maximum; a block holding one is flagged as a break, so a gap is
// never averaged or bridged. Costs about 3 bytes per point of the series.
class MinMaxPyramid
{
public:
    static constexpr int kLeaf = 16;

    struct Span {
        double min = 0;
        double max = 0;
        bool any = false;     // at least one non-null point
        bool hasNull = false; // the range holds a null point (a break)
    };

    void build(const SampleSeries &series);
    // Takes in the points added to the series since the last build or
    // append, summarising only the blocks they complete (a series that
    // shrank or is another one is built anew).
    void append(const SampleSeries &series);
    void clear();
    bool isBuiltFor(const SampleSeries &series) const;

    // Minimum and maximum of the non-null values of points [first, last).
    Span query(int first, int last) const;

    int levels() const { return int(m_levels.size()); }

private:
    // One block's summary in one place, so a query reads one cache line per block.
    struct Block {
        double min;
        double max;
        uint8_t flags; // bit 0: holds a value, bit 1: holds a null
    };
    using Level = std::vector<Block, HugePageAllocator<Block>>;
    static Block leafBlock(const double *y, const uint8_t *nulls, size_t start);
    // Adds the blocks of every level above 0 that level 0 now completes.
    void growUpperLevels();
    // An empty level, on the buffer of an earlier build's level when there
    // is one: a series drawn again (every Draw) is summarised in the memory
    // it had, not in new memory the system must clear page by page.
    Level takeLevel();
    void retireLevels();

    const SampleSeries *m_series = nullptr;
    int m_count = 0;
    std::vector<Level> m_levels; // level k: blocks of kLeaf << k points
    std::vector<Level> m_spare;  // emptied levels, the largest last
};

} // namespace tl::charts
