#pragma once

#include <QDateTime>
#include <cstdint>

namespace tl {

// Every stored date-time is a TDateTime: days since 30 December 1899 00:00,
// the fraction being the time of day. One second is 1/86400.
using TDateTime = double;

// Exact time base for analysis and charts: whole milliseconds since the same
// epoch, so "exactly 3 s" comparisons do not depend on floating-point luck.
using MsTime = int64_t;

inline constexpr int64_t kMsPerDay = 86'400'000;
inline constexpr int64_t kMsPerSecond = 1000;
inline constexpr double kOneSecond = 1.0 / 86400.0;
// Julian day number of 30 December 1899.
inline constexpr int64_t kEpochJulianDay = 2415019;
// Values this far from the epoch (in days, either way) are outside the
// calendar: decodeDateTime gives the epoch's parts for them.
inline constexpr double kMaxDateTimeDays = 1e11;

struct DateTimeParts {
    int year = 1899;
    int month = 12;
    int day = 30;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int msec = 0;
    int dayOfWeek = 6; // 1 = Monday .. 7 = Sunday (30 Dec 1899 was a Saturday)
};

// Splits a date-time after rounding it to the nearest millisecond, so
// 23:59:59.9996 becomes 00:00:00.000 of the next day. Values that are not
// finite or lie kMaxDateTimeDays or more from the epoch give the default
// parts (the epoch), so every field is always in its calendar range.
DateTimeParts decodeDateTime(TDateTime value);

// Builds a date-time from its parts; out-of-range parts are not checked.
TDateTime encodeDateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int msec = 0);
TDateTime encodeDateTime(const DateTimeParts &parts);

MsTime toMs(TDateTime value);
TDateTime fromMs(MsTime ms);

// Conversions to Qt's date-time at the edges (windows, file dialogs). The
// value is taken as local wall-clock time without a zone.
QDateTime toQDateTime(TDateTime value);
TDateTime fromQDateTime(const QDateTime &dateTime);
TDateTime now();

} // namespace tl
