/*
 * Turns whatever a caller assigns into the one form its field type stores. Nulls and Qt dates are
 * settled first, then text fields; for the remaining types the value is either returned as an
 * exact integer or brought to a double, which the field type finally shapes.
 */
#include "core/database/values.h"

#include "core/database/dberror.h"
#include "tl/numbers.h"

#include <QLocale>

#include <cmath>

namespace tl::db {

namespace {

bool isDateLike(int type)
{
    return type == QMetaType::QDate || type == QMetaType::QTime || type == QMetaType::QDateTime;
}

// Bool counts as a number, so true assigned to an integer field is stored as 1.
bool isNumber(int type)
{
    switch (type) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

// A number from text in the C locale; false when the text is none.
bool readNumber(const QString &text, double *out)
{
    bool ok = false;
    const double d = QLocale::c().toDouble(text.trimmed(), &ok);
    // The C locale also reads words such as "inf" and "nan", which must not reach a field as
    // numbers.
    if (ok && std::isfinite(d)) {
        *out = d;
        return true;
    }
    return false;
}

QVariant integerFrom(double d) { return QVariant(qlonglong(tl::roundHalfEven(d))); }

} // namespace

QVariant toStored(const FieldDef &field, const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return {};
    const int type = value.metaType().id();
    // Tested before the text branch, so a date is refused for a text field too instead of being
    // stored as its string form.
    if (isDateLike(type))
        throw DbError(QStringLiteral("field %1 takes a TDateTime number, not a Qt date-time").arg(field.name));

    if (field.isText()) {
        QString text = value.toString();
        // A size of 0 means no limit.
        if (field.size > 0 && text.size() > field.size)
            text.truncate(field.size);
        return text;
    }

    double d = 0;
    if (isNumber(type)) {
        if (type == QMetaType::Double || type == QMetaType::Float) {
            d = value.toDouble();
            if (!std::isfinite(d))
                return {};
        } else if (field.isReal()) {
            d = value.toDouble();
        } else {
            // Kept out of the double, which cannot hold every whole number above 2^53 exactly.
            const qlonglong n = value.toLongLong();
            return field.type == FieldType::Boolean ? QVariant(qlonglong(n != 0)) : QVariant(n);
        }
    } else if (type == QMetaType::QString || type == QMetaType::QByteArray) {
        const QString text = value.toString().trimmed();
        // Other text falls through to the number reading: "2" becomes 1, "yes" becomes null.
        if (field.type == FieldType::Boolean) {
            if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
                return QVariant(qlonglong(1));
            if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
                return QVariant(qlonglong(0));
        }
        if (!readNumber(text, &d))
            return {};
    } else {
        return {};
    }

    if (field.isReal())
        return QVariant(d);
    if (field.type == FieldType::Boolean)
        return QVariant(qlonglong(d != 0.0));
    return integerFrom(d);
}

} // namespace tl::db
