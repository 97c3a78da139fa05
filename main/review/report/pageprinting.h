#pragma once

#include "review/report/bandreport.h"

namespace tl::report {

// Where printed pages go: one job at a time, pages in order. The preview's
// target wraps the chosen printer (its driver copy count kept at 1); tests
// record the jobs.
class IPrintTarget
{
public:
    virtual ~IPrintTarget() = default;
    virtual bool beginJob() = 0;
    virtual bool printPage(const ReportPage &page) = 0;
    virtual bool endJob() = 0;
};

// Prints pages fromPage..toPage (1-based, limited to the pages there are)
// once per copy, each copy as a print job of its own. False when the range
// holds no page or the target fails; no further job starts after a failure.
bool printPages(IPrintTarget &target, const ReportPages &pages, int fromPage, int toPage, int copies);

} // namespace tl::report
