#pragma once

#include "core/settings/languagetexts.h"

#include <QDate>
#include <QString>
#include <QStringList>

namespace tl::core {

// The edit panel of the patient register as typed.
struct PatientEntry {
    QString caseId, name;
    int sexIdx = 0;
    QDate birthday;
    // A typed birth date that reads as no date: refused at the birth-date
    // step, with the form the date is typed in shown in brackets.
    bool birthdayRefused = false;
    QString birthdayForm;
    QString height, weight; // in the unit the window shows
    QString telephone, address, erethism, diag;
};

// What a save stores: both unit pairs as their shortest one-decimal texts
// (empty when nothing was entered).
struct PatientRecord {
    QString caseId, name, sexName;
    int sexIdx = 0;
    QDate birthday;
    QString heightCm, heightIn, weightKg, weightLb;
    QString telephone, address, erethism, diag;
};

// A refused entry: the box to show and the field to put the focus on.
struct PatientRefusal {
    enum class Field { None, ID, Name, Height, Weight, Birth };
    Field field = Field::None;
    QString text;
    QString caption;
};

struct PatientCheck {
    PatientRefusal refusal; // field None: the entry passed
    PatientEntry shown;     // the entry as the panel shows it afterwards (trimmed, upper-cased ID, joined memos)
    PatientRecord record;   // valid when the entry passed
};

// The register's checks and normalisation in their order: ID, name, height,
// weight (each against its limit in the unit shown; a decimal comma is
// taken as the decimal point), birth date readable and not after today; then the trimming and the unit conversions
// (2.54 cm per inch, 0.4536 kg per pound).
PatientCheck checkPatientEntry(const PatientEntry &entry, bool inches, const LanguageTexts &texts,
                               const QString &birthCaption, const QString &formatDate, QDate today);

// "%5.1f" made as short as it goes: 170.0 -> "170", 66.93 -> "66.9".
QString shortOneDecimal(double value);

// A memo as one line: trimmed, each line break a blank, trimmed again.
QString joinMemo(const QString &text);

// The register's list order: a title click sorts by that column ascending,
// the same column again descending, then ascending again. Columns outside
// the sortable list leave the order as it was.
struct PatientSortOrder {
    QString column = QStringLiteral("INDEXNO");
    bool descending = false;
};
PatientSortOrder sortAfterTitleClick(const PatientSortOrder &current, const QString &column);

// The patient list as CSV: "# " and every title followed by ",", a blank
// line, then one line per row with each value followed by ","; lines end in
// CR LF. A value holding a comma, a quote, CR or LF is quoted (RFC 4180) so
// it stays one column; every other value is written as it is.
QByteArray patientListCsv(const QStringList &titles, const QList<QStringList> &rows);
QString csvField(const QString &value);

} // namespace tl::core
