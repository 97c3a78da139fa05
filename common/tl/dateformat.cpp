/*
 * Turns a date-time into text by walking a pattern from left to right. The value is split into
 * calendar parts once; runs of a pattern letter are then replaced by a part, the run's length
 * choosing digits or a name. Quoted text and the am/pm markers are taken out before letters are
 * looked at. The last letter handled is carried along the loop, as it decides whether an m means
 * month or minutes.
 */
#include "tl/dateformat.h"

#include <algorithm>
#include <array>

namespace tl {
namespace {

constexpr std::array<const char *, 12> kShortMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array<const char *, 12> kLongMonths{"January",   "February", "March",    "April",
                                                   "May",       "June",     "July",     "August",
                                                   "September", "October",  "November", "December"};
constexpr std::array<const char *, 7> kShortDays{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
constexpr std::array<const char *, 7> kLongDays{"Monday", "Tuesday",  "Wednesday", "Thursday",
                                                "Friday", "Saturday", "Sunday"};

QString padded(int value, int width) { return QString::number(value).rightJustified(width, QLatin1Char('0')); }

// Counts from at, ignoring case, so Mm is one run of two. upper must be upper case already.
int runLength(const QString &s, int at, QChar upper)
{
    int n = 0;
    while (at + n < s.size() && s.at(at + n).toUpper() == upper)
        ++n;
    return n;
}

// Name tables are indexed from the parts; the clamp keeps a value out of
// range (never produced by decodeDateTime) inside the table.
template <size_t N> QLatin1String nameAt(const std::array<const char *, N> &names, int oneBased)
{
    return QLatin1String(names[size_t(std::clamp(oneBased, 1, int(N)) - 1)]);
}

bool startsWithNoCase(const QString &s, int at, const char *word)
{
    return s.mid(at).startsWith(QLatin1String(word), Qt::CaseInsensitive);
}

} // namespace

QString formatDateTime(const QString &pattern, TDateTime value)
{
    const DateTimeParts p = decodeDateTime(value);
    // Searched over the whole pattern first, because the marker can follow the hour it changes: in
    // "h:mm am/pm" the h is written before the marker is reached.
    const bool twelveHour = pattern.contains(QLatin1String("am/pm"), Qt::CaseInsensitive)
                            || pattern.contains(QLatin1String("a/p"), Qt::CaseInsensitive);
    QString out;
    QChar lastLetter;
    int i = 0;
    while (i < pattern.size()) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            const int end = pattern.indexOf(c, i + 1);
            // An unclosed quote takes the rest of the pattern; i then lands past the end and the
            // loop stops.
            const int stop = end < 0 ? pattern.size() : end;
            out += pattern.mid(i + 1, stop - i - 1);
            i = stop + 1;
            continue;
        }
        // Has to come before the letter runs, which would copy the a and read the m as a month.
        if (startsWithNoCase(pattern, i, "am/pm")) {
            out += p.hour < 12 ? QStringLiteral("am") : QStringLiteral("pm");
            i += 5;
            continue;
        }
        if (startsWithNoCase(pattern, i, "a/p")) {
            out += p.hour < 12 ? QStringLiteral("a") : QStringLiteral("p");
            i += 3;
            continue;
        }
        QChar token = c.toUpper();
        if (token < QLatin1Char('A') || token > QLatin1Char('Z')) {
            out += c;
            ++i;
            continue;
        }
        // At least 1, since the character at i gave the token, so the loop moves on.
        const int n = runLength(pattern, i, token);
        // In hh:mm the colon leaves lastLetter at H, so mm gives minutes. N is stored afterwards,
        // which makes a further mm the month again.
        if (token == QLatin1Char('M') && lastLetter == QLatin1Char('H'))
            token = QLatin1Char('N');
        switch (token.unicode()) {
        case 'Y':
            out += n <= 2 ? padded(p.year % 100, 2) : padded(p.year, 4);
            break;
        case 'M':
            if (n <= 2)
                out += padded(p.month, n);
            else
                out += (n == 3 ? nameAt(kShortMonths, p.month) : nameAt(kLongMonths, p.month));
            break;
        case 'D':
            if (n <= 2)
                out += padded(p.day, n);
            else
                out += (n == 3 ? nameAt(kShortDays, p.dayOfWeek) : nameAt(kLongDays, p.dayOfWeek));
            break;
        case 'H': {
            int h = p.hour;
            if (twelveHour) {
                // Hours 0 and 12 both show as 12, and 13 as 1.
                h %= 12;
                if (h == 0)
                    h = 12;
            }
            out += padded(h, qMin(n, 2));
            break;
        }
        case 'N':
            out += padded(p.minute, qMin(n, 2));
            break;
        case 'S':
            out += padded(p.second, qMin(n, 2));
            break;
        case 'Z':
            // 45 ms is 045 for zzz but 45 for z.
            out += n >= 3 ? padded(p.msec, 3) : QString::number(p.msec);
            break;
        default:
            out += pattern.mid(i, n);
            break;
        }
        lastLetter = token;
        i += n;
    }
    return out;
}

} // namespace tl
