#pragma once

#include <QString>
#include <QVariant>

namespace tl::report {

// The text of a data field under its display mask. Date and time values take
// the date-time mask tokens, compared without regard to case: "YYYY", "YY",
// "MM"/"M" (month, or minutes right after an hour token), "DD"/"D", "HH"/"H",
// "NN"/"N" (minutes), "SS"/"S"; any other character is copied. Text in double
// quotes is copied without the quotes. An empty mask, a null value or a value
// that is no date or time gives the value's plain text.
QString formatMasked(const QVariant &value, const QString &mask);

} // namespace tl::report
