#pragma once

#include <QDate>
#include <QString>

namespace tl::core {

// The order of day, month and year in a date format ("yyyy/MM/dd" is
// year-month-day, "dd/MM/yyyy" day-month-year, "MM/dd/yyyy" month-day-year).
enum class DateOrder { YearMonthDay, DayMonthYear, MonthDayYear };
DateOrder dateOrderOf(const QString &formatDate);

// A date as a person types it, read in the program's date order: the three
// parts apart by "/", "-", "." or blanks (day and month one or two digits,
// the year four), or eight digits without separators. Anything else, a date
// that does not exist (31/02), a two-digit year (which century?) and a date
// before 2 January 1900 are refused: a typed date becomes the date meant or
// none, never another one.
struct TypedDate {
    enum class State { Empty, Date, Refused };
    State state = State::Empty;
    QDate date; // valid for State::Date
};
TypedDate readTypedDate(const QString &text, DateOrder order);

// The form to show next to a refused date: the format's year, month and day
// letters replaced by the language's three letters (for "dd/MM/yyyy" and
// "JMT": "TT/MM/JJJJ"). Empty letters give "YYYY", "MM", "DD".
QString typedDateForm(const QString &formatDate, const QString &yearMonthDayLetters);

} // namespace tl::core
