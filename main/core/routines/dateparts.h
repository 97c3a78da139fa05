#pragma once

#include "tl/datetime.h"

namespace tl::core {

// Parts of a TDateTime; milliseconds are dropped (the value is first
// rounded to the nearest millisecond, so 23:59:59.9996 is the next day).
int YearOfDate(TDateTime value);
int MonthOfDate(TDateTime value);
int DayOfDate(TDateTime value);
int HourOfTime(TDateTime value);
int MinuteOfTime(TDateTime value);
int SecondOfTime(TDateTime value);

} // namespace tl::core
