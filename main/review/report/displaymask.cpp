/*
 * Turns a field value into the text a report prints, guided by a display mask. The value is first
 * split into a date and a time; whatever can't be split falls back to its plain text. The mask is
 * then read left to right in runs of one repeated letter, and each run writes one number or is
 * copied. One flag carried between runs decides whether an M means minutes or month.
 */
#include "review/report/displaymask.h"

#include <QDateTime>

namespace tl::report {

namespace {

// Pads with zeros but never cuts: 7 at width 2 gives "07", and 12 at width 1 gives "12".
QString padded(int value, int width) { return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0')); }

// How many times the letter repeats from position i (case-insensitive).
qsizetype runLength(const QString &mask, qsizetype i)
{
    const QChar c = mask.at(i).toUpper();
    qsizetype n = 1;
    while (i + n < mask.size() && mask.at(i + n).toUpper() == c)
        ++n;
    return n;
}

} // namespace

QString formatMasked(const QVariant &value, const QString &mask)
{
    if (mask.isEmpty() || value.isNull())
        return value.toString();
    QDate date;
    QTime time;
    // The stored type decides, so a string that looks like a date is not parsed.
    switch (value.metaType().id()) {
    case QMetaType::QDateTime:
        date = value.toDateTime().date();
        time = value.toDateTime().time();
        break;
    case QMetaType::QDate:
        date = value.toDate();
        // A bare date counts as midnight, so time tokens in its mask print zeros.
        time = QTime(0, 0);
        break;
    case QMetaType::QTime:
        // A bare time needs a valid date too, or the check below would turn it away.
        date = QDate(1899, 12, 30);
        time = value.toTime();
        break;
    default:
        return value.toString();
    }
    if (!date.isValid() || !time.isValid())
        return value.toString();

    QString out;
    bool afterHour = false; // an "M" run right after an hour token means minutes
    for (qsizetype i = 0; i < mask.size();) {
        const QChar c = mask.at(i).toUpper();
        if (c == QLatin1Char('"')) {
            const qsizetype end = mask.indexOf(QLatin1Char('"'), i + 1);
            // Without a closing quote the rest of the mask is copied, and i then lies past the
            // end, which stops the loop.
            const qsizetype stop = end < 0 ? mask.size() : end;
            out += mask.mid(i + 1, stop - i - 1);
            i = stop + 1;
            continue;
        }
        const qsizetype n = runLength(mask, i);
        // A longer run still prints one number: "DDD" on the 7th gives "07".
        const int width = n >= 2 ? 2 : 1;
        if (c == QLatin1Char('Y')) {
            // For 2024, three or more letters give "2024", and one or two give "24".
            out += n >= 3 ? padded(date.year(), 4) : padded(date.year() % 100, 2);
            afterHour = false;
        } else if (c == QLatin1Char('M')) {
            // In "hh:mm mm" at 22:06 in March the colon keeps the flag, so the first mm gives
            // "06". That clears it, and the second gives "03".
            out += padded(afterHour ? time.minute() : date.month(), width);
            afterHour = false;
        } else if (c == QLatin1Char('D')) {
            out += padded(date.day(), width);
            afterHour = false;
        } else if (c == QLatin1Char('H')) {
            out += padded(time.hour(), width);
            afterHour = true;
        } else if (c == QLatin1Char('N')) {
            out += padded(time.minute(), width);
            afterHour = false;
        } else if (c == QLatin1Char('S')) {
            out += padded(time.second(), width);
            afterHour = false;
        } else {
            out += mask.mid(i, n); // separators keep the hour context
        }
        i += n;
    }
    return out;
}

} // namespace tl::report
