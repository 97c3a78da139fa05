#include "core/routines/dateparts.h"

namespace tl::core {

// Each function decodes the whole value again and returns one field, so reading several parts of
// one value repeats the decoding.
int YearOfDate(TDateTime value) { return decodeDateTime(value).year; }
int MonthOfDate(TDateTime value) { return decodeDateTime(value).month; }
int DayOfDate(TDateTime value) { return decodeDateTime(value).day; }
int HourOfTime(TDateTime value) { return decodeDateTime(value).hour; }
int MinuteOfTime(TDateTime value) { return decodeDateTime(value).minute; }
int SecondOfTime(TDateTime value) { return decodeDateTime(value).second; }

} // namespace tl::core
