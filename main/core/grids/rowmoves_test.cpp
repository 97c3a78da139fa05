#include "core/grids/rowmoves.h"

#include <gtest/gtest.h>

using namespace tl::grids;

// One notch, one row, in the direction the wheel turns; never past an end,
// where nothing is made current again.
TEST(GridRowMoves, OneWheelNotchMovesOneRowAndStopsAtTheEnds)
{
    constexpr int towardsUser = -120, awayFromUser = 120;
    const struct {
        int current, rows, delta, row;
    } cases[] = {
        {2, 5, towardsUser, 3},  {2, 5, awayFromUser, 1},  // a whole notch
        {2, 5, -15, 3},          {2, 5, 15, 1},            // part of a notch on a fine wheel
        {4, 5, towardsUser, -1}, {0, 5, awayFromUser, -1}, // at the last and the first row
        {-1, 5, towardsUser, 0}, {-1, 5, awayFromUser, 0}, // no current row yet: the first
        {0, 1, towardsUser, -1}, {-1, 0, towardsUser, -1}, // one row; none
    };
    for (const auto &c : cases)
        EXPECT_EQ(rowAfterWheel(c.current, c.rows, c.delta), c.row)
            << "current " << c.current << " of " << c.rows << ", delta " << c.delta;
}
