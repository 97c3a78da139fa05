#pragma once

#include "review/analysis/eventlists.h"
#include "review/analysis/tracefile.h"

#include <span>

namespace tl::analysis {

// The per-sample rows of the pulse-rate and desaturation trace files:
// time, SpO2, pulse rate, the change that met the threshold and the tags of
// the events that start, meet the threshold or end at that sample.
enum class SampleTraceKind { Pulse, Desat };

void writeSampleTraceRows(TraceWriter &out, SampleTraceKind kind, std::span<const MsTime> T,
                          std::span<const int32_t> SpO2, std::span<const int32_t> PR, const EventLists &events,
                          int threshold);

// One tag of a trace row: event e, and which of its tags.
struct TraceTag {
    int32_t row;
    int32_t event;
    int32_t kind; // index into the file's tag names
};

// Every (row, tag) of the events in row order; within a row in event order and
// then in the order the lists are given. Rows of 0 are left out unless
// `withRowZero` (lists of absolute point indexes, where 0 is a real point). Linear in the number of events (plus a sort
// that the near-sorted input makes cheap).
std::vector<TraceTag> collectTags(std::initializer_list<const std::vector<int32_t> *> lists, int count,
                                  bool withRowZero);

} // namespace tl::analysis
