#include "tl/numbers.h"

#include <cfenv>
#include <cmath>

namespace tl {

int64_t roundHalfEven(double value)
{
    if (std::isnan(value))
        return 0;
    // nearbyint follows the current rounding mode; make sure it is the default.
    const int mode = std::fegetround();
    if (mode != FE_TONEAREST)
        std::fesetround(FE_TONEAREST);
    const double r = std::nearbyint(value);
    if (mode != FE_TONEAREST)
        std::fesetround(mode);
    if (r >= 9.2233720368547758e18)
        return INT64_MAX;
    if (r <= -9.2233720368547758e18)
        return INT64_MIN;
    return static_cast<int64_t>(r);
}

QString formatNumber(const char *format, double value)
{
    // QString::asprintf formats with the C locale, never the system's.
    return QString::asprintf(format, value);
}

} // namespace tl
