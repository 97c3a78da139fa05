/*
 * Picks the next row from the sign of the wheel delta alone, so -15 and -120 both move one row.
 */
#include "core/grids/rowmoves.h"

namespace tl::grids {

int rowAfterWheel(int current, int rowCount, int angleDelta)
{
    if (rowCount < 1)
        return -1;
    const int row = current < 0 ? 0 : current + (angleDelta < 0 ? 1 : -1);
    return row >= 0 && row < rowCount ? row : -1;
}

} // namespace tl::grids
