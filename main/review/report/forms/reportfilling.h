#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>

namespace tl::report {

// The texts of a form's value labels, by the label's name.
using LabelValues = QHash<QString, QString>;

// The fields of the selected patient row the report header shows.
struct PatientHeaderRow {
    QString Name, caseID, telephone, Address, sexName;
    QDate birthday;
    QString Height, Weight;       // centimetres and kilograms, as stored
    QString Height_in, Weight_in; // inches and pounds, as stored
};

// The header values of the six result forms: QRLab_TName, QRLab_TID,
// QRLab_TBir, QRLab_TTel, QRLab_TAddr, QRLab_TSex, QRLab_THeight,
// QRLab_TWeight and lblBMI. The name is cut to its first 40 characters
// (characters, not bytes or UTF-16 units); the BMI line is "BMI =" and the BMI
// as "%5.1f" when height and weight are numbers above 0, else empty; with
// paraunit the inch and pound values are rounded to whole numbers, halves to
// the even one. dateFormat is the program's FormatDate as a Qt date format.
LabelValues FillReportHeaders(const PatientHeaderRow &patient, bool paraunit, const QString &dateFormat,
                              QChar decimalPoint = QLatin1Char('.'));

// The results of one analysed range a report shows (times in days).
struct Spo2RangeResults {
    bool ReportAnalysisOk = false;
    QDateTime rangeStart, rangeEnd; // times of the first and the last analysed point
    double RangeDuration = 0;
    double AnalyzedTime = 0;
    int SeEventCount = 0;
    double OdiValue = 0;
    int RangeSampleCount = 0;
    int SamplesBelow90 = 0, SamplesBelow80 = 0, SamplesBelow70 = 0, SamplesBelow60 = 0;
    int SamplesBelowEventLevel = 0;
};

// A span of days as the reports write it: the whole days, a blank, the word
// for days, two blanks and the time of day "HH:MM:SS".
QString spanText(double days, const QString &lblDays);
// A time below a threshold: its share of the samples with SpO2 times the
// analysed time (gaps between records count for nothing), as the whole days
// and " HH:MM:SS".
QString thresholdTimeText(int samples, int rangeSampleCount, double analyzedTime);
// "ODI = n / hours = odi", or "ODI = 0.00" without events or analysed time.
QString odiLine(int seEventCount, double analyzedDays, double odiValue, QChar decimalPoint = QLatin1Char('.'));

// The record block, ODI line and threshold times of the SpO2 result forms:
// QRLab_TRcdDate, QRLab_TRcdEnd, QRLab_TDuration, QRLab_AnalyzedV,
// QRLab_ODIVal, QRLab90, QRLab80, QRLab70, QRLab60 and QRLab88. Nothing
// when the analysis is not usable for a report (too few points or no sample
// with SpO2 above 0).
LabelValues FillSpo2Results(const Spo2RangeResults &results, const QString &dateFormat, const QString &lblDays,
                            QChar decimalPoint = QLatin1Char('.'));

} // namespace tl::report
