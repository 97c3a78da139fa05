/*
 * Drives PreviewState through zoom and paging sequences and compares the numbers and labels after
 * the steps.
 */
#include "review/report/previewstate.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tl::report;

TEST(PreviewState, ZoomSequencesStayWithinTenToFiveHundred)
{
    struct Case {
        int start;
        bool in;
        std::vector<int> zooms;
    };
    // Each step starts from the rounded value before it: 144 gives 172.8, kept as 173, and 173
    // gives 207.6, so 208. The repeated 500 and 10 show that a further step at a limit changes
    // nothing.
    const Case cases[] = {
        {100, true, {120, 144, 173, 208, 250, 300, 360, 432, 500, 500}},
        {100, false, {80, 64, 51, 41, 33, 26, 21, 17, 14, 11, 10, 10}},
        {11, true, {13, 16, 19}}, // 13.2, 15.6, 19.2
        {13, false, {10}},        // 10.4
        {12, false, {10}},        // 9.6 rounds up to 10 anyway
        {490, true, {500}},
        {500, false, {400, 320, 256, 205}}, // 204.8
    };
    for (const Case &c : cases) {
        PreviewState s;
        s.setZoom(c.start);
        std::vector<int> got;
        for (size_t i = 0; i < c.zooms.size(); ++i) {
            c.in ? s.zoomIn() : s.zoomOut();
            got.push_back(s.zoom());
        }
        EXPECT_EQ(got, c.zooms) << c.start << (c.in ? " in" : " out");
    }
    PreviewState s;
    s.setZoom(120);
    EXPECT_EQ(s.zoomLabel(), "120%");
    // setZoom does not apply the limits, so 7 stays although zoomOut would stop at 10.
    s.setZoom(7);
    EXPECT_EQ(s.zoomLabel(), "7%");
}

TEST(PreviewState, PagingWrapsAroundAndLabelsTheCurrentPage)
{
    PreviewState s;
    s.pageAvailable(1);
    EXPECT_FALSE(s.pagingEnabled());
    // With a single page both directions lead back to page 1.
    s.nextPage();
    s.previousPage();
    EXPECT_EQ(s.page(), 1);

    s.pageAvailable(2);
    s.pageAvailable(3);
    EXPECT_TRUE(s.pagingEnabled());
    EXPECT_EQ(s.pagesLabel(), "1/3");
    s.previousPage();
    EXPECT_EQ(s.pagesLabel(), "3/3");
    s.nextPage();
    EXPECT_EQ(s.pagesLabel(), "1/3");
    s.nextPage();
    s.nextPage();
    EXPECT_EQ(s.pagesLabel(), "3/3");
    s.previousPage();
    EXPECT_EQ(s.pagesLabel(), "2/3");
    // With three pages, 4 is just past the end and 0 just before the start; both leave page 2 in
    // place.
    s.showPage(4); // not generated
    s.showPage(0);
    EXPECT_EQ(s.page(), 2);
}
