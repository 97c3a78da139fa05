#pragma once

namespace tl::grids {

// The row one wheel notch makes current: the next row for a turn towards the
// user (a negative delta), the previous one for any other turn; from no
// current row (-1) the first row. -1 when no row is to be made current: the
// grid has no rows, or the turn would pass its first or last row (a window
// that fills a panel from the current row keeps what the user typed there).
int rowAfterWheel(int current, int rowCount, int angleDelta);

} // namespace tl::grids
