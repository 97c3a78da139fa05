#pragma once

#include "core/texts/languagefile.h"
#include "core/texts/textengine.h"

#include <QString>

#include <vector>

namespace tl::report {

// The hospital lines of every report header (para.ini [parameter]).
struct HospitalHeader {
    QString hospitalname, hospaddr, hosptel, hospfax;
};

// The words of the header, record and closing blocks shared by the forms.
struct HeaderWords {
    QString Title, Address, Bir, Height, ID, Name, Sex, Weight, Tel;
    QString RcdTime, RcdEnd, Duration, Analyzed;
    QString comment, doctor, hosptel, hospfax;
};

struct ComReportTexts {
    HeaderWords header;
    QString Hipr, Lopr, mappr, Hispo2, LoSpo2, mapspo2;
    QString spo290, spo280, spo270, spo260;
    QString odi; // ODIdesc, or ODIdesc + " = " + ODIdesc2
};

struct DesReportTexts {
    HeaderWords header;
    QString spo2, Pr, Start, End, Dur, Onset, Low, Prlo, PrHi;
};

// The words of a form's section; a missing key gives an empty word. Without a
// language file every word is empty.
HeaderWords loadHeaderWords(const tl::core::LanguageFile *file, const QString &section);
ComReportTexts LoadComReportTexts(const tl::core::LanguageFile *file);
DesReportTexts LoadDesReportTexts(const tl::core::LanguageFile *file);

// Every key the report-form loaders read.
std::vector<tl::core::TextKey> reportFormTextKeys();

} // namespace tl::report
