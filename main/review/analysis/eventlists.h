#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tl::analysis {

// The parallel event lists of a detector, indexed from 1: slot e (1 .. count)
// describes event e, slot 0 carries nothing and 0 means "not found". Indexes
// are sample indexes (SpO2 and pulse-rate detectors) or absolute point
// indexes of the series (sleep detectors).
struct EventLists {
    std::vector<int32_t> EventStart;
    std::vector<int32_t> EventEnd;
    std::vector<int32_t> EventStartNew; // first sample that meets the threshold
    std::vector<int32_t> EventEndNew;   // desaturations: true end of a long event
    int count = 0;

    // Sizes every list to `entries` slots, all 0, keeping the allocation.
    void reset(int64_t entries)
    {
        const size_t n = size_t(entries < 1 ? 1 : entries);
        for (auto *list : {&EventStart, &EventEnd, &EventStartNew, &EventEndNew})
            list->assign(n, 0);
        count = 0;
    }
};

} // namespace tl::analysis
