#include "tl/datetime.h"

#include "tl/numbers.h"

#include <cmath>

namespace tl {

DateTimeParts decodeDateTime(TDateTime value)
{
    DateTimeParts p;
    // Outside the calendar's range (a damaged file's start time, a NaN) the
    // value has no parts; it reads as the epoch. The bound also keeps the
    // conversion to a whole number of days defined.
    if (!std::isfinite(value) || std::fabs(value) >= kMaxDateTimeDays)
        return p;
    // The day part counts whole days; the time of day is the absolute value
    // of the fraction (also for dates before the epoch).
    int64_t days = static_cast<int64_t>(std::trunc(value));
    int64_t ms = roundHalfEven(std::fabs(value - double(days)) * double(kMsPerDay));
    if (ms >= kMsPerDay) {
        ms -= kMsPerDay;
        days += value < 0 ? -1 : 1;
    }
    const QDate date = QDate::fromJulianDay(kEpochJulianDay + days);
    if (!date.isValid())
        return p;
    p.year = date.year();
    p.month = date.month();
    p.day = date.day();
    p.dayOfWeek = date.dayOfWeek();
    p.hour = int(ms / 3'600'000);
    p.minute = int(ms / 60'000 % 60);
    p.second = int(ms / 1000 % 60);
    p.msec = int(ms % 1000);
    return p;
}

TDateTime encodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec)
{
    // An impossible date (a damaged device file's fields) has no day number;
    // it encodes as the epoch, as such values decode.
    const QDate date(year, month, day);
    if (!date.isValid())
        return 0.0;
    const int64_t days = date.toJulianDay() - kEpochJulianDay;
    const double time = (double(hour) * 3'600'000.0 + minute * 60'000.0 + second * 1000.0 + msec) / double(kMsPerDay);
    return days >= 0 ? double(days) + time : double(days) - time;
}

TDateTime encodeDateTime(const DateTimeParts &p)
{
    return encodeDateTime(p.year, p.month, p.day, p.hour, p.minute, p.second, p.msec);
}

MsTime toMs(TDateTime value) { return roundHalfEven(value * double(kMsPerDay)); }

TDateTime fromMs(MsTime ms)
{
    // Whole days and the remainder apart keep the fraction exact to the bit
    // for every millisecond of a day.
    const int64_t days = ms >= 0 ? ms / kMsPerDay : -((-ms + kMsPerDay - 1) / kMsPerDay);
    const int64_t rest = ms - days * kMsPerDay;
    return double(days) + double(rest) / double(kMsPerDay);
}

QDateTime toQDateTime(TDateTime value)
{
    const DateTimeParts p = decodeDateTime(value);
    return QDateTime(QDate(p.year, p.month, p.day), QTime(p.hour, p.minute, p.second, p.msec));
}

TDateTime fromQDateTime(const QDateTime &dt)
{
    const QDate d = dt.date();
    const QTime t = dt.time();
    return encodeDateTime(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec());
}

TDateTime now() { return fromQDateTime(QDateTime::currentDateTime()); }

} // namespace tl
