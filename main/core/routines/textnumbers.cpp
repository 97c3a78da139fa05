/*
 * Checks and formats numbers typed or shown as text, computes the BMI class, and picks alarm
 * ranges and the printer name. CheckNumericEdit adds a message box to the scan done by
 * numericErrorPosition. The helpers keep no state between calls: results go back by return value
 * or output parameter, and the user is told through the message interface passed in.
 */
#include "core/routines/textnumbers.h"

#include "core/settings/languagetexts.h"
#include "tl/numbers.h"
#include "tl/platform/desktop.h"
#include "tl/platform/messages.h"

#include <QLocale>

namespace tl::core {

// Scans once from left to right; i is the index of the next unread character, so i + 1 is the
// 1-based position to report when the scan stops.
int numericErrorPosition(const QString &text)
{
    const int n = int(text.size());
    int i = 0;
    // The bound is tested before the character is read, so a call at the end of the text simply
    // yields false.
    auto isDigit = [&](int k) { return k < n && text[k] >= QLatin1Char('0') && text[k] <= QLatin1Char('9'); };
    while (i < n && text[i] == QLatin1Char(' '))
        ++i;
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        ++i;
    // Digits on both sides of the point share one count: ".5" and "5." pass, while "+" stops with
    // none and reports position 2.
    int digits = 0;
    while (isDigit(i)) {
        ++i;
        ++digits;
    }
    if (i < n && text[i] == QLatin1Char('.')) {
        ++i;
        while (isDigit(i)) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return i + 1;
    // Once an "e" is read, at least one digit must follow: "1e" reports 3.
    if (i < n && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
        ++i;
        if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
            ++i;
        if (!isDigit(i))
            return i + 1;
        while (isDigit(i))
            ++i;
    }
    // Whatever is left over is an error, even a trailing blank: "12 " reports 3.
    return i < n ? i + 1 : 0;
}

int CheckNumericEdit(const QString &text, platform::IMessages &messages)
{
    const int position = numericErrorPosition(text);
    if (position != 0)
        messages.warning(QStringLiteral("Error at position ") + QString::number(position), QStringLiteral("Warning"));
    return position;
}

QString FloatOrDashes(double value)
{
    // Written as a negation so that NaN, which fails every comparison, also gives dashes.
    if (!(value > 0))
        return QStringLiteral("--");
    // The shortest form, with the system's decimal sign (no group marks).
    QString text = QLocale::c().toString(value, 'g', 15);
    return text.replace(QLatin1Char('.'), QLocale().decimalPoint());
}

void ComputeBmiClass(double heightCm, double weightKg, double &bmi, int &bmiClass)
{
    // Leaves before the division by the squared height, which would be zero.
    if (heightCm == 0)
        return;
    const double h = heightCm / 100.0;
    // The class is chosen from whole tenths, so it agrees with the rounded value shown: 18.478
    // becomes 185, which is not below 185 and so is class 4.
    const int64_t t = roundHalfEven(weightKg / (h * h) * 10.0);
    bmi = double(t) / 10.0;
    static const struct {
        int64_t below;
        int cls;
    } bands[] = {{160, 1}, {170, 2}, {185, 3}, {250, 4}, {300, 5}, {350, 6}, {400, 7}};
    // Class 8 stands when no band matches, from 400 tenths up. The limits ascend, so the first
    // match is the right one.
    bmiClass = 8;
    for (const auto &b : bands) {
        if (t < b.below) {
            bmiClass = b.cls;
            break;
        }
    }
}

QString bmiText(double bmi, QChar decimalPoint)
{
    return QStringLiteral("BMI =") + QString::asprintf("%5.1f", bmi).replace(QLatin1Char('.'), decimalPoint);
}

QString StripTrailing(const QString &suffix, const QString &text)
{
    QString result = text;
    // An empty suffix would match at every pass and remove nothing, so the loop below would not
    // end.
    if (suffix.isEmpty())
        return result;
    while (result.size() >= suffix.size() && result.right(suffix.size()).toUpper() == suffix.toUpper())
        result.chop(suffix.size());
    return result;
}

void GetModelAlarmRanges(const QString &modelName, int32_t &spo2LowMin, int32_t &spo2LowMax, int32_t &prLowMin,
                         int32_t &prLowMax, int32_t &prHighMin, int32_t &prHighMax)
{
    static const struct {
        const char *prefix;
        int32_t r[6];
    } models[] = {
        {"TZ-93E", {85, 99, 25, 99, 100, 250}},
        {"RM-44", {50, 99, 30, 99, 100, 240}},
        {"KV-71", {85, 99, 30, 99, 100, 250}},
    };
    const int32_t *r = nullptr;
    static const int32_t defaults[6] = {50, 99, 30, 99, 100, 240};
    // These ranges stay in force when the name begins with none of the listed prefixes.
    r = defaults;
    for (const auto &m : models) {
        if (modelName.startsWith(QLatin1String(m.prefix), Qt::CaseSensitive)) {
            r = m.r;
            break;
        }
    }
    spo2LowMin = r[0];
    spo2LowMax = r[1];
    prLowMin = r[2];
    prLowMax = r[3];
    prHighMin = r[4];
    prHighMax = r[5];
}

void GetModelAlarmRanges(const QString &modelName, std::array<int32_t, 6> &ranges)
{
    GetModelAlarmRanges(modelName, ranges[0], ranges[1], ranges[2], ranges[3], ranges[4], ranges[5]);
}

void GetDefaultPrinterName(const platform::IPrinters &printers, platform::IMessages &messages,
                           const LanguageTexts &texts, QString &name)
{
    // Cleared first, so that the return after the box leaves an empty name.
    name.clear();
    const QString chosen = printers.defaultName().trimmed();
    // With no printer or no default the PDF name is returned without a box.
    if (printers.names().isEmpty() || chosen.isEmpty()) {
        name = kPdfPrinterName;
        return;
    }
    if (!printers.canOpen(chosen)) {
        messages.information(texts.noDefPrt, texts.sysInfo);
        return;
    }
    name = chosen;
}

} // namespace tl::core
