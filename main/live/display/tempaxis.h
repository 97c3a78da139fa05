#pragma once

// The live temperature chart's axis, which widens to a reading outside it.

#include <cmath>

namespace tl::live {

// A temperature axis: 32..44 degrees Celsius or 89..111 Fahrenheit, each
// cut in six steps.
struct TempAxis {
    double min = 0;
    double max = 0;
    double step() const { return (max - min) / 6; }

    static TempAxis celsius() { return {32, 44}; }
    static TempAxis fahrenheit() { return {89, 111}; }

    // A reading above the top makes the top the reading rounded + 1; one
    // below the bottom the rounded reading - 1. Whether the axis changed.
    bool widenTo(double value)
    {
        if (value > max) {
            max = std::nearbyint(value) + 1;
            return true;
        }
        if (value < min) {
            min = std::nearbyint(value) - 1;
            return true;
        }
        return false;
    }
};

} // namespace tl::live
