#pragma once

#include <QString>
#include <cstdint>

namespace tl {

// Nearest integer with halves going to the even neighbour ("Round" and
// "nearest integer" throughout the program). NaN gives 0.
int64_t roundHalfEven(double value);

// printf-style number text that always uses "." as the decimal point,
// whatever the system locale (files must read the same on every machine).
// Example: formatNumber("%5.1f", 97.25) == " 97.2".
QString formatNumber(const char *format, double value);

} // namespace tl
