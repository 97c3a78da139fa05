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

    // Empties the lists to slot 0 alone, keeping their allocation: a run
    // only ever reads slots 1 .. count, so lists grow with the events
    // instead of being sized to the whole run.
    void reset()
    {
        for (auto *list : {&EventStart, &EventEnd, &EventStartNew, &EventEndNew})
            list->assign(1, 0);
        count = 0;
    }
    // Appends event count + 1 starting at `start`; its other slots are 0.
    int add(int32_t start)
    {
        EventStart.push_back(start);
        EventEnd.push_back(0);
        EventStartNew.push_back(0);
        EventEndNew.push_back(0);
        return ++count;
    }
};

} // namespace tl::analysis
