/*
 * Writes one trace line per sample and appends the markers of events that touch it. The per-event
 * row lists are first flattened into one list sorted by row; a single cursor then moves through it
 * alongside the samples, so no event list is searched per line.
 */
#include "review/analysis/sampletrace.h"

#include <algorithm>
#include <cstdlib>

namespace tl::analysis {

std::vector<TraceTag> collectTags(std::initializer_list<const std::vector<int32_t> *> lists, int count,
                                  bool withRowZero)
{
    std::vector<TraceTag> tags;
    tags.reserve(size_t(count) * lists.size());
    // Events are numbered from 1 and slot 0 is skipped, so each list needs count + 1 entries.
    for (int e = 1; e <= count; ++e) {
        int32_t kind = 0;
        for (const auto *list : lists) {
            const int32_t row = (*list)[size_t(e)];
            if (row > 0 || (withRowZero && row == 0))
                tags.push_back({row, e, kind});
            ++kind;
        }
    }
    // Stability matters: tags sharing a row keep event order, then list order.
    std::stable_sort(tags.begin(), tags.end(), [](const TraceTag &a, const TraceTag &b) { return a.row < b.row; });
    return tags;
}

void writeSampleTraceRows(TraceWriter &out, SampleTraceKind kind, std::span<const MsTime> T,
                          std::span<const int32_t> SpO2, std::span<const int32_t> PR, const EventLists &ev,
                          int threshold)
{
    static const char *const pulseTags[] = {" pevent_start", " pevent_start_new", " pevent_end"};
    static const char *const desatTags[] = {" event_start", " event_start_new", " event_end", " event_end_new"};
    const bool pulse = kind == SampleTraceKind::Pulse;
    const std::vector<TraceTag> tags =
        pulse ? collectTags({&ev.EventStart, &ev.EventStartNew, &ev.EventEnd}, ev.count, false)
              : collectTags({&ev.EventStart, &ev.EventStartNew, &ev.EventEnd, &ev.EventEndNew}, ev.count, false);
    const char *const *names = pulse ? pulseTags : desatTags;

    size_t next = 0;
    const size_t n = T.size();
    for (size_t k = 0; k < n; ++k) {
        QByteArray &line = out.line();
        appendTraceTime(line, T[k], false);
        line += " , ";
        out.number(SpO2[k]);
        line += " , ";
        out.number(PR[k]);
        line += ',';
        if (pulse) {
            // Pulse changes count in either direction and start at the third sample; a
            // desaturation needs a fall, written as a negative number: 97 to 88 gives -9.
            if (k >= 2) {
                const int64_t d = std::llabs(int64_t(PR[k]) - PR[k - 1]);
                if (d >= threshold)
                    out.number(d);
            }
        } else if (k >= 1 && int64_t(SpO2[k]) <= int64_t(SpO2[k - 1]) - threshold) {
            out.number(int64_t(SpO2[k]) - SpO2[k - 1]);
        }
        // Several tags can share a row. The cursor only moves on a match, so the tags must be in
        // row order.
        while (next < tags.size() && size_t(tags[next].row) == k) {
            line += " , ";
            out.number(tags[next].event);
            line += names[tags[next].kind];
            ++next;
        }
        out.endLine();
    }
}

} // namespace tl::analysis
