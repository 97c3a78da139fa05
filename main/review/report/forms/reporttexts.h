#pragma once

#include "core/texts/languagefile.h"
#include "core/texts/textengine.h"

#include <QHash>
#include <QString>

#include <array>
#include <optional>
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
    QString startMask = QStringLiteral("MM-DD  HH:MM:SS"); // the start column, after eventStartMask
};

// The brief analysis ([Form_ListChart]): QRLabel1 .. QRLabel8 and the ODI word.
struct ListChartTexts {
    HeaderWords header;
    std::array<QString, 8> QRLabel; // [0] is QRLabel1
    QString odi;
};

// The time shares ([Form_timeList]): the head, sum and pulse-rate words by
// their label's name (QRLabel6, QRLabel31, ...).
struct TimeListTexts {
    HeaderWords header;
    QHash<QString, QString> words;
};

// The sleep report ([Form_Report]). The start, end, duration and analysed
// words of the four result rows are the header's RcdTime, RcdEnd, Duration
// and Analyzed; the body-state names and shares are worked out when the
// texts are loaded.
struct SleepReportTexts {
    HeaderWords header;
    QString lblLongestHyp, lblLongestApn, lblStartAt;
    QString lblAwake, lblRestless, lblRestful;
    QString lblAwakeV, lblRestlessV, lblRestfulV;
    // The bold captions of the result rows and of the body-state row.
    QString rowResp, rowSnore, rowRR, rowSpo2Pr, rowBody;
};

// The hypopnea and apnea list: the title from [Form_snuPrint] rdoApnReport,
// the other header words from [Form_desReport], the column heads from the
// sleep event list's columns ([Form_snuEvent]).
struct ApnReportTexts {
    HeaderWords header;
    QString no, start, dur, type, minSpo2, maxPr, minPr, maxDur, body;
    QString startMask = QStringLiteral("MM-DD  HH:MM:SS"); // the start column, after eventStartMask
};

// The words of a form's section; a missing key gives an empty word. Without a
// language file every word is empty.
HeaderWords loadHeaderWords(const tl::core::LanguageFile *file, const QString &section);
ComReportTexts LoadComReportTexts(const tl::core::LanguageFile *file);
// The display mask of an event's start in the lists: day and month in the
// order and with the separator of the date format ("dd.MM.yyyy" gives
// "DD.MM  HH:MM:SS"), then the time of day.
QString eventStartMask(const QString &formatDate);

DesReportTexts LoadDesReportTexts(const tl::core::LanguageFile *file);
ListChartTexts LoadListChartTexts(const tl::core::LanguageFile *file);
TimeListTexts LoadTimeListTexts(const tl::core::LanguageFile *file);
ApnReportTexts LoadApnReportTexts(const tl::core::LanguageFile *file);
// bodyStateNames: [1] restful, [2] restless, [3] awake; bodyStateCounts:
// restful, restless, awake. A share is "%5.2f" and "%" of the total, or "--"
// in all three when the total is 0 or less.
SleepReportTexts LoadSleepReportTexts(const tl::core::LanguageFile *file, const std::array<QString, 4> &bodyStateNames,
                                      const std::array<int, 3> &bodyStateCounts, int bodyStateTotal);

// The label names the time-share loader sets, in the order it reads them.
const std::vector<QString> &timeListWordLabels();

// The hospital lines from para.ini [parameter]; nothing when the file is
// missing, so the caller keeps what it had.
std::optional<HospitalHeader> loadHospitalHeader(const QString &paraIniPath);

// Every key the report-form loaders read.
std::vector<tl::core::TextKey> reportFormTextKeys();

} // namespace tl::report
