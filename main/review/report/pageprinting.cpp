/*
 * Limits the range to the pages there are, then sends it to the target once per copy, stopping at
 * the first call that fails.
 */
#include "review/report/pageprinting.h"

#include <algorithm>

namespace tl::report {

bool printPages(IPrintTarget &target, const ReportPages &pages, int fromPage, int toPage, int copies)
{
    const int first = std::max(1, fromPage);
    const int last = std::min(int(pages.size()), toPage);
    if (first > last)
        return false;
    for (int copy = 0; copy < std::max(1, copies); ++copy) {
        if (!target.beginJob())
            return false;
        for (int page = first; page <= last; ++page)
            if (!target.printPage(pages[page - 1])) {
                // The job has begun, so it is closed before giving up; the outcome is false either
                // way.
                target.endJob();
                return false;
            }
        if (!target.endJob())
            return false;
    }
    return true;
}

} // namespace tl::report
