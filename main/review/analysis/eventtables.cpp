/*
 * Keeps a copy of the rows from the last call and counts the calls, so a test can tell a run that
 * wrote no rows from one that did not write.
 */
#include "review/analysis/eventtables.h"

namespace tl::analysis {

bool MemoryEventTables::replaceEventInfo(const std::vector<EventInfoRow> &rows, QString *)
{
    eventInfo = rows;
    ++eventInfoWrites;
    return true;
}

bool MemoryEventTables::replaceSnuEvents(const std::vector<SnuEventRow> &rows, QString *)
{
    snuEvents = rows;
    ++snuEventWrites;
    return true;
}

bool MemoryEventTables::replaceSnoreEvents(const std::vector<SnoreEventRow> &rows, QString *)
{
    snoreEvents = rows;
    ++snoreEventWrites;
    return true;
}

} // namespace tl::analysis
