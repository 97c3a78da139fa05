#pragma once

#include "tl/datetime.h"

#include <QString>

namespace tl {

// Formats a date-time with the classic desktop pattern letters used by our
// settings and file formats ("yyyy/MM/dd", "hh:mm:ss", "MM-DD  HH:MM:SS",
// "yyyy-mm-dd hh:mm:ss:zzz"):
//   y yy yyyy   year (two or four digits)
//   m mm        month, or minutes when it follows an hour letter
//   mmm mmmm    short / long month name (English)
//   d dd        day; ddd dddd short / long day name (English)
//   h hh        hour (24-hour unless am/pm or a/p appears)
//   n nn        minutes
//   s ss        seconds
//   z zzz       milliseconds
//   am/pm a/p   12-hour clock marker
//   "..." '...' literal text
// Letters are case-insensitive. "/" and ":" are written as they stand, never
// replaced by the locale's separators. The value is rounded to the
// millisecond before it is split into parts.
QString formatDateTime(const QString &pattern, TDateTime value);

} // namespace tl
