#include "live/monitor/monitorlayout.h"

namespace tl::live {

std::optional<MonitorLayout> layoutMonitor(int bedsShown, QSize client)
{
    int perRow = 0;  // beds in the upper row
    int columns = 0; // the width is cut in this many columns
    switch (bedsShown) {
    case 2:
        perRow = 2;
        columns = 2;
        break;
    case 4:
        perRow = 2;
        columns = 2;
        break;
    case 6:
        perRow = 3;
        columns = 3;
        break;
    case 8:
        perRow = 3;
        columns = 4;
        break;
    default:
        return std::nullopt;
    }
    const int w = client.width();
    const int h = client.height();
    MonitorLayout l;
    l.lowerShown = bedsShown != 2;
    l.upperHeight = l.lowerShown ? h / 2 : h;
    const int lowerHeight = h - l.upperHeight;
    const int cell = w / columns;
    // The beds in the lower row: the rest of the shown ones, seven at most.
    const int lowerBeds = bedsShown == 8 ? 4 : (l.lowerShown ? perRow : 0);
    for (int i = 0; i < perRow; ++i)
        l.beds[size_t(i)] = {true, 1, QRect(i * cell, 0, cell, l.upperHeight)};
    for (int i = 0; i < lowerBeds; ++i)
        l.beds[size_t(perRow + i)] = {true, 2, QRect(i * cell, l.upperHeight, cell, lowerHeight)};
    if (bedsShown == 8) {
        // The note and bed 7 fill the rest of their rows.
        l.note = {true, 1, QRect(3 * cell, 0, w - 3 * cell, l.upperHeight)};
        l.beds[6].rect.setWidth(w - 3 * cell);
    }
    l.wavePanelHeight = l.upperHeight / 6 - 5;
    return l;
}

} // namespace tl::live
