#pragma once

#include "core/database/schema.h"

#include <QVariant>

namespace tl::db {

// The value a field stores for what a caller assigns, so SQLite never has
// to guess:
//  - null stays null;
//  - Integer: whole numbers as they are, other numbers rounded half to even,
//    text read as a number (C locale, blanks trimmed);
//  - Boolean: 0/1 from a bool or number, "true"/"false" text;
//  - Float, Date, Time, DateTime: the number (a TDateTime for date-times),
//    text read as a number;
//  - String, WideString: the text cut to the field's size.
// Text that reads as no number becomes null, never 0. A QDate, QTime or
// QDateTime throws DbError: convert it to a TDateTime first.
QVariant toStored(const FieldDef &field, const QVariant &value);

// Readers of stored values: null reads as 0, false or empty text.
inline bool asBool(const QVariant &v) { return !v.isNull() && v.toLongLong() != 0; }
inline int asInt(const QVariant &v) { return v.isNull() ? 0 : v.toInt(); }
inline double asDouble(const QVariant &v) { return v.isNull() ? 0.0 : v.toDouble(); }
inline QString asString(const QVariant &v) { return v.isNull() ? QString() : v.toString(); }

} // namespace tl::db
