/*
 * Checks the rounding, number formatting, date-time conversion and pattern formatting that build
 * on one another. Dates are built with encodeDateTime and read back as parts, milliseconds or
 * text. Much of the weight is on boundaries: halves, the last half millisecond of a day,
 * impossible dates and values outside the calendar.
 */
#include "tl/dateformat.h"
#include "tl/datetime.h"
#include "tl/numbers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tl {
namespace {

TEST(RoundHalfEven, HalvesGoToTheEvenNeighbour)
{
    // 2.5 gives 2, where rounding halves away from zero would give 3. The last three cases are not
    // halves and go to the nearest whole number.
    struct Case {
        double in;
        int64_t out;
    } cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {184.8, 185}, {184.49, 184}, {-2.6, -3}};
    for (const auto &c : cases)
        EXPECT_EQ(roundHalfEven(c.in), c.out) << c.in;
}

TEST(FormatNumber, AlwaysUsesAPoint)
{
    setlocale(LC_ALL, "de_DE.UTF-8"); // harmless when the locale is not installed
    EXPECT_EQ(formatNumber("%5.1f", 97.26), QStringLiteral(" 97.3"));
    EXPECT_EQ(formatNumber("%.2f", 3.14159), QStringLiteral("3.14"));
    // The locale belongs to the whole process, so it is put back for the tests that follow.
    setlocale(LC_ALL, "C");
}

TEST(DateTime, EpochAndRoundTrip)
{
    EXPECT_DOUBLE_EQ(encodeDateTime(1899, 12, 30), 0.0);
    // 1 January is two days after the epoch and noon adds half a day.
    EXPECT_DOUBLE_EQ(encodeDateTime(1900, 1, 1, 12), 2.5);
    const TDateTime t = encodeDateTime(2024, 2, 29, 23, 15, 7, 250);
    const DateTimeParts p = decodeDateTime(t);
    EXPECT_EQ(p.year, 2024);
    EXPECT_EQ(p.month, 2);
    EXPECT_EQ(p.day, 29);
    EXPECT_EQ(p.hour, 23);
    EXPECT_EQ(p.minute, 15);
    EXPECT_EQ(p.second, 7);
    EXPECT_EQ(p.msec, 250);
    EXPECT_EQ(toQDateTime(t), QDateTime(QDate(2024, 2, 29), QTime(23, 15, 7, 250)));
    EXPECT_DOUBLE_EQ(fromQDateTime(toQDateTime(t)), t);
}

TEST(DateTime, ImpossibleDatesEncodeAsTheEpoch)
{
    // Fields of a damaged device file: month 13, day 0, February 30.
    EXPECT_EQ(encodeDateTime(2024, 13, 1), 0.0);
    // The hour is dropped with the bad date: 0.0, not 0.5.
    EXPECT_EQ(encodeDateTime(2024, 5, 0, 12), 0.0);
    EXPECT_EQ(encodeDateTime(2023, 2, 30), 0.0);
}

TEST(DateTime, MillisecondTimeBaseIsExact)
{
    const TDateTime start = encodeDateTime(2023, 5, 1, 22, 0, 0);
    const MsTime ms = toMs(start);
    EXPECT_EQ(toMs(fromMs(ms + 3000)) - ms, 3000);
    // 3 * kOneSecond is not exact in binary, but the error is far below half a millisecond and
    // toMs rounds it away.
    EXPECT_EQ(toMs(start + 3 * kOneSecond) - ms, 3000);
    // Holds to the last bit, because fromMs and encodeDateTime both add the whole days to the same
    // quotient of milliseconds by kMsPerDay.
    EXPECT_EQ(fromMs(ms), start);
}

TEST(DateTime, RoundsToTheMillisecondBeforeSplitting)
{
    // 86399.9996 s is 86,399,999.6 ms and rounds to 86,400,000, a full day, so the carry runs
    // through day, month and year.
    const TDateTime almostMidnight = encodeDateTime(2023, 12, 31) + (86399.9996 / 86400.0);
    const DateTimeParts p = decodeDateTime(almostMidnight);
    EXPECT_EQ(p.year, 2024);
    EXPECT_EQ(p.month, 1);
    EXPECT_EQ(p.day, 1);
    EXPECT_EQ(p.hour, 0);
    EXPECT_EQ(p.minute, 0);
    EXPECT_EQ(p.second, 0);
    EXPECT_EQ(p.msec, 0);
}

TEST(FormatDateTime, PatternTable)
{
    // Month, day, hour, minute and second are five different single digits, so a swapped part or a
    // lost zero shows: m is 4 as a month and 8 as minutes.
    const TDateTime t = encodeDateTime(2023, 4, 5, 7, 8, 9, 45);
    struct Case {
        const char *pattern;
        const char *expected;
    } cases[] = {
        {"yyyy/MM/dd", "2023/04/05"},
        {"yyyy-mm-dd", "2023-04-05"},
        {" HH:MM:SS", " 07:08:09"},
        {"hh:mm:ss", "07:08:09"},
        {"MM-DD  HH:MM:SS", "04-05  07:08:09"},
        {"yyyy-mm-dd hh:mm:ss:zzz", "2023-04-05 07:08:09:045"},
        {"dd/mm/yyyy", "05/04/2023"},
        {"m/d/yy", "4/5/23"},
        {"hh:nn", "07:08"},
        {"h:mm am/pm", "7:08 am"},
        {"dd-mmm-yyyy", "05-Apr-2023"},
        {"'at' hh\"h\"", "at 07h"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(formatDateTime(QString::fromLatin1(c.pattern), t), QString::fromLatin1(c.expected)) << c.pattern;
}

TEST(FormatDateTime, RoundsBeforeFormatting)
{
    const TDateTime almostMidnight = encodeDateTime(2023, 12, 31) + (86399.9996 / 86400.0);
    EXPECT_EQ(formatDateTime(QStringLiteral("yyyy/MM/dd hh:mm:ss"), almostMidnight),
              QStringLiteral("2024/01/01 00:00:00"));
    // 86,399,999.4 ms rounds down and stays on the same day.
    const TDateTime justBefore = encodeDateTime(2023, 12, 31) + (86399.9994 / 86400.0);
    EXPECT_EQ(formatDateTime(QStringLiteral("hh:mm:ss:zzz"), justBefore), QStringLiteral("23:59:59:999"));
}

TEST(FormatDateTime, ValuesOutsideTheCalendarPrintTheEpoch)
{
    // A damaged record's start time: beyond the calendar's range, past a
    // 64-bit whole number of days, and not a number at all.
    for (const double value : {8e11, -8e11, 1e19, -1e19, 1e300, std::nan(""), HUGE_VAL}) {
        const DateTimeParts p = decodeDateTime(value);
        EXPECT_EQ(p.year, 1899) << value;
        EXPECT_EQ(p.month, 12) << value;
        EXPECT_EQ(p.dayOfWeek, 6) << value;
        EXPECT_EQ(formatDateTime(QStringLiteral("dddd dd-mmm-yyyy mmmm ddd"), value),
                  QStringLiteral("Saturday 30-Dec-1899 December Sat"))
            << value;
    }
    // The last values inside the range still decode.
    EXPECT_GT(decodeDateTime(kMaxDateTimeDays - 1).year, 200'000'000);
}

} // namespace
} // namespace tl
