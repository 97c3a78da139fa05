#include "review/reviewwindow/reviewstate.h"

#include <cmath>

namespace tl::review {

int trendPanelHeight(int pageHeight, double ratio)
{
    const double v = pageHeight * ratio;
    const double f = std::floor(v);
    const double d = v - f;
    // The products of whole pixels and 0.6 / 0.4 are inexact; a tiny tolerance
    // keeps 2.5 at a half.
    if (std::abs(d - 0.5) < 1e-9)
        return int(std::fmod(f, 2.0) == 0 ? f : f + 1);
    return int(std::lround(v));
}

} // namespace tl::review
