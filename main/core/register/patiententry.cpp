/*
 * Checks a typed patient entry and turns it into the texts a save stores, and also works out the
 * list's sort order and its CSV form. checkPatientEntry cleans a copy of the entry field by field
 * and returns at the first refusal, so the record is filled only after the last check has passed.
 * The small text and number helpers serve that path. Nothing here keeps state between calls:
 * sorting takes the current order and returns the next one.
 */
#include "core/register/patiententry.h"

#include "core/database/patientlist.h"

#include "tl/dateformat.h"
#include "tl/datetime.h"
#include "tl/numbers.h"

namespace tl::core {
namespace {

constexpr double kCmPerInch = 2.54;
constexpr double kKgPerPound = 0.4536;

// On failure *value is overwritten with 0, so callers must go by the returned flag.
bool toNumber(const QString &text, double *value)
{
    bool ok = false;
    *value = text.toDouble(&ok); // C locale: "." is the decimal point
    return ok;
}

// Four of the languages write a decimal comma: "6,5" is 6.5, never 65.
QString withDecimalPoint(const QString &text)
{
    // Every comma is replaced, so "1,2,3" becomes "1.2.3", which toNumber then rejects.
    QString out = text;
    out.replace(QLatin1Char(','), QLatin1Char('.'));
    return out;
}

// Changes a to z only, where toUpper() would also change accented letters and can lengthen a text
// ("ß" to "SS").
QString upperAscii(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 32);
    }
    return out;
}

} // namespace

QString shortOneDecimal(double value)
{
    const double rounded = formatNumber("%5.1f", value).trimmed().toDouble();
    return QString::number(rounded, 'g', 15);
}

QString joinMemo(const QString &text)
{
    QString t = text.trimmed();
    // The pair has to go first; replaced singly, CR and LF would leave two blanks for one line
    // break.
    t.replace(QLatin1String("\r\n"), QLatin1String(" "));
    t.replace(QLatin1Char('\n'), QLatin1Char(' '));
    t.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return t.trimmed();
}

PatientCheck checkPatientEntry(const PatientEntry &entry, bool inches, const LanguageTexts &t,
                               const QString &birthCaption, const QString &formatDate, QDate today)
{
    using F = PatientRefusal::Field;
    PatientCheck out;
    // e is a reference into the result, so on a refusal the caller gets the fields cleaned so far
    // and the later ones as typed.
    PatientEntry &e = out.shown;
    e = entry;
    e.caseId = upperAscii(entry.caseId.trimmed());
    if (e.caseId.isEmpty()) {
        out.refusal = {F::ID, t.enterId, t.sysWarn};
        return out;
    }
    e.name = entry.name.trimmed();
    if (e.name.isEmpty()) {
        out.refusal = {F::Name, t.enterName, t.sysWarn};
        return out;
    }
    // text points into out.shown, so the loop's cleaning also reaches the panel. The limits are
    // separate whole numbers for each unit, not conversions: 118 in is 299.7 cm, not 300.
    struct Measure {
        QString *text;
        F field;
        double limit;
        QString over;
    } measures[2] = {
        {&e.height, F::Height, inches ? 118.0 : 300.0,
         t.heightOver + (inches ? QStringLiteral(" 118 in !") : QStringLiteral(" 300 cm !"))},
        {&e.weight, F::Weight, inches ? 1102.0 : 500.0,
         t.weightOver + (inches ? QStringLiteral(" 1102 lb !") : QStringLiteral(" 500 kg !"))},
    };
    double values[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        Measure &m = measures[i];
        *m.text = withDecimalPoint(m.text->trimmed());
        // An empty measure is allowed. Its value stays 0, and the emptiness test further down
        // keeps that 0 out of the record.
        if (m.text->isEmpty())
            continue;
        if (!toNumber(*m.text, &values[i])) {
            out.refusal = {m.field, t.errVal, t.sysInfo};
            return out;
        }
        // The limit itself passes: 300 cm is accepted, 300.1 cm refused.
        if (values[i] > m.limit) {
            out.refusal = {m.field, m.over, t.sysWarn};
            return out;
        }
    }
    // A date that cannot be taken is a warning that names its field.
    const auto birthRefused = [&](const QString &why) {
        // Falls back to "%1: %2" when the language has no form of its own. Both texts go into one
        // arg() call, so a "%2" inside the caption would not be replaced.
        const QString form = t.fieldRefused.isEmpty() ? QStringLiteral("%1: %2") : t.fieldRefused;
        return PatientRefusal{F::Birth, form.arg(birthCaption, t.errVal + why), t.sysWarn};
    };
    if (e.birthdayRefused) {
        out.refusal = birthRefused(QStringLiteral(" ( ") + e.birthdayForm + QStringLiteral(" )"));
        return out;
    }
    // A missing birth date is accepted, and so is today's.
    if (e.birthday.isValid() && e.birthday > today) {
        out.refusal =
            birthRefused(QStringLiteral(" ( > ") + formatDateTime(formatDate, fromQDateTime(today.startOfDay()))
                         + QStringLiteral(" )"));
        return out;
    }
    e.telephone = entry.telephone.trimmed();
    e.address = entry.address.trimmed();
    e.erethism = joinMemo(entry.erethism);
    e.diag = joinMemo(entry.diag);

    PatientRecord &r = out.record;
    r.caseId = e.caseId;
    r.name = e.name;
    // Keeps the index within the three names read on the next line. Only the record is corrected;
    // the shown copy keeps the index it came with.
    r.sexIdx = (e.sexIdx >= 0 && e.sexIdx <= 2) ? e.sexIdx : 0;
    r.sexName = t.SexNames[size_t(r.sexIdx)];
    r.birthday = e.birthday;
    if (!e.height.isEmpty()) {
        // Both units are worked out from the typed value, not from each other's rounded text: 170
        // cm is stored as "170" and 66.929 in as "66.9".
        r.heightCm = shortOneDecimal(inches ? values[0] * kCmPerInch : values[0]);
        r.heightIn = shortOneDecimal(inches ? values[0] : values[0] / kCmPerInch);
    }
    if (!e.weight.isEmpty()) {
        r.weightKg = shortOneDecimal(inches ? values[1] * kKgPerPound : values[1]);
        // The pounds text is cut to five characters before its last rounding: 500 kg is 1102.29
        // lb, printed "1102.3", cut to "1102." and stored as "1102".
        QString lb = inches ? shortOneDecimal(values[1]) : formatNumber("%5.1f", values[1] / kKgPerPound).trimmed();
        if (lb.size() > 5)
            lb = lb.left(5);
        r.weightLb = shortOneDecimal(lb.toDouble());
    }
    r.telephone = e.telephone;
    r.address = e.address;
    r.erethism = e.erethism;
    r.diag = e.diag;
    return out;
}

PatientSortOrder sortAfterTitleClick(const PatientSortOrder &current, const QString &column)
{
    const QString field = column.toUpper();
    // The column name is compared in upper case, and an unknown one returns the current order with
    // its direction.
    if (!db::PatientListRepository::sortableColumns().contains(field))
        return current;
    PatientSortOrder next;
    next.column = field;
    // Descending needs the same column in ascending order beforehand; any other column starts
    // ascending.
    next.descending = current.column.toUpper() == field && !current.descending;
    return next;
}

QString csvField(const QString &value)
{
    if (!value.contains(QLatin1Char(',')) && !value.contains(QLatin1Char('"')) && !value.contains(QLatin1Char('\r'))
        && !value.contains(QLatin1Char('\n')))
        return value;
    QString quoted = value;
    // Inner quotes are doubled before the outer pair is added, so the outer pair is not doubled
    // too: Bo "B" becomes "Bo ""B""".
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QByteArray patientListCsv(const QStringList &titles, const QList<QStringList> &rows)
{
    QString out = QStringLiteral("# ");
    for (const QString &title : titles)
        out += csvField(title) + QLatin1Char(',');
    out += QLatin1String("\r\n\r\n");
    for (const QStringList &row : rows) {
        for (const QString &value : row)
            out += csvField(value) + QLatin1Char(',');
        out += QLatin1String("\r\n");
    }
    return out.toUtf8();
}

} // namespace tl::core
