#pragma once

#include <QColor>
#include <cstdint>

namespace tl {

// Window-side helper (it needs Qt Gui, so it stays out of common/).
// Colours are stored as the original platform's colour integers: red in the
// low byte, then green, then blue (255 is red, 32768 is green).
inline QColor colourFromInt(int32_t value)
{
    const auto v = static_cast<uint32_t>(value);
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

inline int32_t colourToInt(const QColor &colour)
{
    return int32_t(uint32_t(colour.red()) | (uint32_t(colour.green()) << 8) | (uint32_t(colour.blue()) << 16));
}

} // namespace tl
