#include "core/register/typeddate.h"

#include <QRegularExpression>
#include <QStringList>

namespace tl::core {
namespace {

// The lowest date the birth-date field stands for "no date" with.
const QDate kFirstDate(1900, 1, 2);

bool allDigits(const QString &s)
{
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return !s.isEmpty();
}

} // namespace

DateOrder dateOrderOf(const QString &formatDate)
{
    const QString f = formatDate.toLower();
    const qsizetype y = f.indexOf(QLatin1Char('y'));
    const qsizetype m = f.indexOf(QLatin1Char('m'));
    const qsizetype d = f.indexOf(QLatin1Char('d'));
    if (y >= 0 && d >= 0 && d < y)
        return (m >= 0 && m < d) ? DateOrder::MonthDayYear : DateOrder::DayMonthYear;
    return DateOrder::YearMonthDay;
}

TypedDate readTypedDate(const QString &text, DateOrder order)
{
    TypedDate out;
    const QString t = text.trimmed();
    if (t.isEmpty())
        return out;
    out.state = TypedDate::State::Refused;
    static const QRegularExpression separators(QStringLiteral("[\\s/.\\-]+"));
    QStringList parts;
    if (t.contains(separators)) {
        parts = t.split(separators);
        if (parts.size() != 3)
            return out;
    } else if (t.size() == 8) {
        parts = order == DateOrder::YearMonthDay ? QStringList{t.left(4), t.mid(4, 2), t.mid(6, 2)}
                                                 : QStringList{t.left(2), t.mid(2, 2), t.mid(4, 4)};
    } else {
        return out;
    }
    for (const QString &p : parts)
        if (!allDigits(p))
            return out;
    int yi = 2, mi = 1, di = 0;
    if (order == DateOrder::YearMonthDay)
        yi = 0, mi = 1, di = 2;
    else if (order == DateOrder::MonthDayYear)
        mi = 0, di = 1;
    if (parts[yi].size() != 4 || parts[mi].size() > 2 || parts[di].size() > 2)
        return out;
    const QDate date(parts[yi].toInt(), parts[mi].toInt(), parts[di].toInt());
    if (!date.isValid() || date < kFirstDate)
        return out;
    out.state = TypedDate::State::Date;
    out.date = date;
    return out;
}

QString typedDateForm(const QString &formatDate, const QString &yearMonthDayLetters)
{
    const QString letters = yearMonthDayLetters.size() == 3 ? yearMonthDayLetters : QStringLiteral("YMD");
    QString out;
    for (QChar c : formatDate) {
        const QChar l = c.toLower();
        out += l == QLatin1Char('y')   ? letters[0]
               : l == QLatin1Char('m') ? letters[1]
               : l == QLatin1Char('d') ? letters[2]
                                       : c;
    }
    return out;
}

} // namespace tl::core
