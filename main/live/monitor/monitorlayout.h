#pragma once

// Where the monitor window puts its seven bed panels and the note for 2, 4,
// 6 or 8 (all seven beds and the note) shown: an upper row (beds 1 to 3
// and the note, or fewer) and a lower row (beds 4 to 7, or fewer).

#include <QRect>
#include <QSize>

#include <array>
#include <optional>

namespace tl::live {

struct PanelPlace {
    bool visible = false;
    int row = 1; // 1 upper, 2 lower
    QRect rect;  // within the window's client area
    bool operator==(const PanelPlace &) const = default;
};

struct MonitorLayout {
    int upperHeight = 0;
    bool lowerShown = true;
    std::array<PanelPlace, 7> beds; // bed n is entry n - 1
    PanelPlace note;
    // Height of every frame's wave panel: upper row / 6 - 5.
    int wavePanelHeight = 0;
};

// Nothing for a count other than 2, 4, 6 or 8: the arrangement stays.
std::optional<MonitorLayout> layoutMonitor(int bedsShown, QSize client);

// The allowed counts, in the bed list's order.
inline constexpr std::array<int, 4> kBedsShownChoices{2, 4, 6, 8};

} // namespace tl::live
