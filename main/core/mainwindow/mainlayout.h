#pragma once

#include <QRect>
#include <QSize>

#include <array>

namespace tl::core {

// The main window's ten picture buttons in two rows of five, spread evenly
// over the panel (FormResize). Order: row 1 Patient, Download, Wireless,
// mWireless, Review; row 2 HidSetup, EventSet, SysSet, Help, Exit.
struct MainButtonLayout {
    int gapX = 0; // may be negative: the buttons then overlap
    int gapY = 0; // never negative
    std::array<QRect, 10> buttons;
    std::array<QRect, 10> labels; // each covers the lower part of its button
};

MainButtonLayout layoutMainButtons(QSize panel, QSize button, int labelHeight);

// The main window's design: client size and button and label sizes.
inline constexpr QSize kMainDesignSize{1045, 606};
inline constexpr QSize kMainButtonSize{200, 160};
inline constexpr int kMainLabelHeight = 43;

} // namespace tl::core
