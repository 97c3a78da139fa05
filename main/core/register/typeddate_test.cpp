#include "core/register/typeddate.h"

#include <gtest/gtest.h>

using namespace tl::core;

TEST(TypedDate, ReadInTheProgramsDateOrder)
{
    using O = DateOrder;
    const QDate meant(1958, 3, 14);
    struct Case {
        const char *typed;
        O order;
        QDate date; // null: refused
    } cases[] = {
        // Year first (English, Chinese): every separator, or none.
        {"1958/03/14", O::YearMonthDay, meant},
        {"1958-03-14", O::YearMonthDay, meant},
        {"1958.03.14", O::YearMonthDay, meant},
        {"1958 3 14", O::YearMonthDay, meant},
        {"19580314", O::YearMonthDay, meant},
        {" 1958/3/14 ", O::YearMonthDay, meant},
        // Day first (German, Portuguese, French, Italian).
        {"14/03/1958", O::DayMonthYear, meant},
        {"14.03.1958", O::DayMonthYear, meant},
        {"14-3-1958", O::DayMonthYear, meant},
        {"14031958", O::DayMonthYear, meant},
        {"14.3.1958", O::DayMonthYear, meant},
        // Month first.
        {"03/14/1958", O::MonthDayYear, meant},
        {"03141958", O::MonthDayYear, meant},
        // Typed in another order than the program's: refused, never swapped.
        {"14/03/1958", O::YearMonthDay, {}},
        {"1958/03/14", O::DayMonthYear, {}},
        {"14/03/1958", O::MonthDayYear, {}},
        // Dates that do not exist, unclear centuries, stray text.
        {"31/02/1958", O::DayMonthYear, {}},
        {"14.03.58", O::DayMonthYear, {}},
        {"140358", O::DayMonthYear, {}},
        {"1403195", O::DayMonthYear, {}},
        {"14/03", O::DayMonthYear, {}},
        {"14/03/1958/1", O::DayMonthYear, {}},
        {"/14/03/1958", O::DayMonthYear, {}},
        {"14/o3/1958", O::DayMonthYear, {}},
        {"014/03/1958", O::DayMonthYear, {}},
        {"01/01/1900", O::DayMonthYear, {}}, // the picker's "no date"
        {"02/01/1900", O::DayMonthYear, QDate(1900, 1, 2)},
    };
    for (const Case &c : cases) {
        const TypedDate t = readTypedDate(QLatin1String(c.typed), c.order);
        if (c.date.isNull()) {
            EXPECT_EQ(t.state, TypedDate::State::Refused) << c.typed;
        } else {
            EXPECT_EQ(t.state, TypedDate::State::Date) << c.typed;
            EXPECT_EQ(t.date, c.date) << c.typed;
        }
    }
    EXPECT_EQ(readTypedDate(QStringLiteral("  "), O::DayMonthYear).state, TypedDate::State::Empty);
}

TEST(TypedDate, OrderAndFormOfTheLanguagesFormat)
{
    EXPECT_EQ(dateOrderOf(QStringLiteral("yyyy/MM/dd")), DateOrder::YearMonthDay);
    EXPECT_EQ(dateOrderOf(QStringLiteral("dd/MM/yyyy")), DateOrder::DayMonthYear);
    EXPECT_EQ(dateOrderOf(QStringLiteral("dd/mm/yyyy")), DateOrder::DayMonthYear);
    EXPECT_EQ(dateOrderOf(QStringLiteral("MM/dd/yyyy")), DateOrder::MonthDayYear);
    EXPECT_EQ(typedDateForm(QStringLiteral("dd/MM/yyyy"), QStringLiteral("JMT")), QStringLiteral("TT/MM/JJJJ"));
    EXPECT_EQ(typedDateForm(QStringLiteral("yyyy/MM/dd"), QString()), QStringLiteral("YYYY/MM/DD"));
}
