/*
 * Turns a patient row and the results of an analysed range into the label texts of the SpO2 report
 * forms. FillReportHeaders and FillSpo2Results each return a map from label name to text, and the
 * small helpers do the formatting. Times come in as days and are split into whole days and a clock
 * time. Numbers are formatted with a point first, which is then replaced by the decimal point of
 * the page.
 */
#include "review/report/forms/reportfilling.h"

#include "core/routines/textnumbers.h"

#include <cmath>
#include <optional>

namespace tl::report {

namespace {

constexpr int NameLength = 40;

// Counts whole code points, so a character that takes two UTF-16 units is never cut in half. Text
// that is short enough is returned as it is.
QString firstCharacters(const QString &text, int count)
{
    const QList<uint> codePoints = text.toUcs4();
    if (codePoints.size() <= count)
        return text;
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(codePoints.constData()), count);
}

// A stored number as text; nothing when the text is empty or no number.
std::optional<double> storedNumber(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// Gives an empty text instead of a bare unit when nothing usable is stored. With halves going to
// the even neighbour, 66.5 gives 66 and 67.5 gives 68.
QString roundedWithUnit(const QString &stored, const char *unit)
{
    const auto v = storedNumber(stored);
    if (!v)
        return {};
    // nearbyint rounds halves to the even neighbour in the default mode.
    return QString::number(static_cast<long long>(std::nearbyint(*v))) + QLatin1String(unit);
}

QString bmiLine(const PatientHeaderRow &p, QChar decimalPoint)
{
    const auto h = storedNumber(p.Height);
    const auto w = storedNumber(p.Weight);
    // The height is a divisor in the BMI, so 0 must not get through, and negative values make no
    // sense for either figure.
    if (!h || !w || *h <= 0 || *w <= 0)
        return {};
    double bmi = 0;
    int bmiClass = 0;
    tl::core::ComputeBmiClass(*h, *w, bmi, bmiClass);
    return tl::core::bmiText(bmi, decimalPoint);
}

// The time of day of a span of days as "HH:MM:SS" (to the nearest second).
QString clockText(double days)
{
    const double fraction = days - std::floor(days);
    // Rounding is needed because most clock times have no exact value as a fraction of a day, and
    // cutting off could show one second too few.
    long long seconds = std::llround(fraction * 86400.0);
    // The callers print the whole days from floor, so a carry into the next day would be lost
    // here. For 0.999999 days the 86399.9 s round to 86400, which would read 24:00:00. The cap
    // makes it 23:59:59.
    if (seconds >= 86400)
        seconds = 86399;
    return QString::asprintf("%02lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
}

QString dateTimeText(const QDateTime &t, const QString &dateFormat)
{
    return t.toString(dateFormat) + QLatin1Char(' ') + t.toString(QStringLiteral("HH:mm:ss"));
}

} // namespace

// Sets all nine labels on each call, with an empty text where there is nothing to show. The BMI is
// always worked out from the metric fields, also when paraunit selects inches and pounds for
// display.
LabelValues FillReportHeaders(const PatientHeaderRow &p, bool paraunit, const QString &dateFormat, QChar decimalPoint)
{
    LabelValues v;
    v[QStringLiteral("lblBMI")] = bmiLine(p, decimalPoint);
    v[QStringLiteral("QRLab_TName")] = firstCharacters(p.Name, NameLength);
    v[QStringLiteral("QRLab_TID")] = p.caseID;
    v[QStringLiteral("QRLab_TBir")] = p.birthday.isValid() ? p.birthday.toString(dateFormat) : QString();
    v[QStringLiteral("QRLab_TTel")] = p.telephone;
    v[QStringLiteral("QRLab_TAddr")] = p.Address;
    v[QStringLiteral("QRLab_TSex")] = p.sexName;
    if (paraunit) {
        v[QStringLiteral("QRLab_THeight")] = roundedWithUnit(p.Height_in, " in");
        v[QStringLiteral("QRLab_TWeight")] = roundedWithUnit(p.Weight_in, " lb");
    } else {
        // Stored with a decimal point; printed as every number of the page.
        const auto withUnit = [decimalPoint](QString stored, const char *unit) {
            // The stored digits are kept without rounding, so 165.5 is printed as "165,5 cm" on a
            // page with a decimal comma. The parameter is a copy because replace changes the text
            // in place.
            return stored.isEmpty() ? QString() : stored.replace(QLatin1Char('.'), decimalPoint) + QLatin1String(unit);
        };
        v[QStringLiteral("QRLab_THeight")] = withUnit(p.Height, " cm");
        v[QStringLiteral("QRLab_TWeight")] = withUnit(p.Weight, " kg");
    }
    return v;
}

QString spanText(double days, const QString &lblDays)
{
    // A negative span is shown as zero, here and for the clock time, so that floor cannot give -1
    // days.
    const double whole = std::floor(std::max(days, 0.0));
    return QString::number(static_cast<long long>(whole)) + QLatin1Char(' ') + lblDays + QStringLiteral("  ")
           + clockText(std::max(days, 0.0));
}

QString thresholdTimeText(int samples, int rangeSampleCount, double analyzedTime)
{
    // The conversion to double comes before the division, as whole numbers would give 0 for every
    // share below 1. For example 360 of 3600 samples over 10 hours give one hour. Without samples
    // the time is zero.
    const double t = rangeSampleCount > 0 ? double(samples) / rangeSampleCount * analyzedTime : 0.0;
    const double safe = std::max(t, 0.0);
    return QString::number(static_cast<long long>(std::floor(safe))) + QLatin1Char(' ') + clockText(safe);
}

QString odiLine(int seEventCount, double analyzedDays, double odiValue, QChar decimalPoint)
{
    // The figures with the decimal point of the rest of the page.
    const auto number = [decimalPoint](const char *format, double value) {
        // The widths in the formats pad short numbers with blanks, which trimmed removes again.
        return QString::asprintf(format, value).trimmed().replace(QLatin1Char('.'), decimalPoint);
    };
    // Without events or time there is no quotient to show, so the line shrinks to the zero result.
    if (seEventCount <= 0 || analyzedDays <= 0)
        return QStringLiteral("ODI = ") + number("%.2f", 0.0);
    // The index is printed as passed in and not worked out again from the two figures before it.
    // The days become hours here: 0.3125 days print as 7.50000.
    return QStringLiteral("ODI = ") + QString::number(seEventCount) + QStringLiteral(" / ")
           + number("%8.5f", analyzedDays * 24.0) + QStringLiteral(" = ") + number("%10.2f", odiValue);
}

LabelValues FillSpo2Results(const Spo2RangeResults &r, const QString &dateFormat, const QString &lblDays,
                            QChar decimalPoint)
{
    LabelValues v;
    // Returns no labels at all, not empty ones, so merging this result into other values changes
    // nothing.
    if (!r.ReportAnalysisOk || r.RangeSampleCount < 1)
        return v;
    v[QStringLiteral("QRLab_TRcdDate")] = dateTimeText(r.rangeStart, dateFormat);
    v[QStringLiteral("QRLab_TRcdEnd")] = dateTimeText(r.rangeEnd, dateFormat);
    v[QStringLiteral("QRLab_TDuration")] = spanText(r.RangeDuration, lblDays);
    v[QStringLiteral("QRLab_AnalyzedV")] = spanText(r.AnalyzedTime, lblDays);
    v[QStringLiteral("QRLab_ODIVal")] = odiLine(r.SeEventCount, r.AnalyzedTime, r.OdiValue, decimalPoint);
    // The counts become times through the same share of AnalyzedTime, not of RangeDuration.
    // QRLab88 is fed from the count below the event level, while the other four use fixed
    // thresholds.
    const std::pair<const char *, int> below[] = {{"QRLab90", r.SamplesBelow90},
                                                  {"QRLab80", r.SamplesBelow80},
                                                  {"QRLab70", r.SamplesBelow70},
                                                  {"QRLab60", r.SamplesBelow60},
                                                  {"QRLab88", r.SamplesBelowEventLevel}};
    for (const auto &[label, count] : below)
        v[QString::fromLatin1(label)] = thresholdTimeText(count, r.RangeSampleCount, r.AnalyzedTime);
    return v;
}

} // namespace tl::report
