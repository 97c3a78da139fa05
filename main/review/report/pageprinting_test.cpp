/*
 * Runs printPages against a target that records jobs in memory, so the tests can compare which
 * pages went into which job and how many jobs were ended.
 */
#include "review/report/pageprinting.h"

#include "review/report/pagetest_util.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tl::report;
using tl::report::testing::numberedPages;

namespace {

// Records each job as the first item's text of every page it printed.
class RecordingTarget : public IPrintTarget
{
public:
    bool beginJob() override
    {
        jobs.emplace_back();
        return true;
    }
    bool printPage(const ReportPage &page) override
    {
        // Counts within the current job: 1 lets one page through and refuses the second, and -1
        // matches no count, so nothing fails.
        if (int(jobs.back().size()) == failAtPage)
            return false;
        jobs.back().push_back(page.items.value(0).item.text);
        return true;
    }
    bool endJob() override
    {
        ++ended;
        return true;
    }

    std::vector<std::vector<QString>> jobs;
    int ended = 0;
    int failAtPage = -1;
};

} // namespace

TEST(PagePrinting, OneJobPerCopyOverThePageRange)
{
    struct Case {
        int from, to, copies;
        bool ok;
        std::vector<std::vector<QString>> jobs;
    };
    // With four pages, 3 to 9 is cut to 3 to 4, and 0 to 1 with 0 copies becomes page 1 once. An
    // empty range must not begin a job at all.
    const Case cases[] = {
        {2, 3, 2, true, {{"2", "3"}, {"2", "3"}}},
        {1, 4, 1, true, {{"1", "2", "3", "4"}}},
        {3, 9, 1, true, {{"3", "4"}}}, // beyond the last page
        {0, 1, 0, true, {{"1"}}},      // at least one copy
        {4, 2, 1, false, {}},
        {5, 6, 1, false, {}},
    };
    const ReportPages pages = numberedPages(4);
    for (const Case &c : cases) {
        RecordingTarget target;
        EXPECT_EQ(printPages(target, pages, c.from, c.to, c.copies), c.ok) << c.from << "-" << c.to;
        EXPECT_EQ(target.jobs, c.jobs) << c.from << "-" << c.to;
        EXPECT_EQ(target.ended, int(c.jobs.size()));
    }
}

TEST(PagePrinting, AFailedPageEndsItsJobAndStartsNoFurtherCopy)
{
    RecordingTarget target;
    target.failAtPage = 1;
    EXPECT_FALSE(printPages(target, numberedPages(3), 1, 3, 3));
    // Three copies were asked for, but the second page of the first fails, so one job with one
    // page remains.
    EXPECT_EQ(target.jobs, (std::vector<std::vector<QString>>{{"1"}}));
    EXPECT_EQ(target.ended, 1);
}
