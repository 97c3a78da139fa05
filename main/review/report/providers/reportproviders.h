#pragma once

#include "core/texts/languagefile.h"
#include "review/report/choosers/reportcatalogue.h"
#include "review/report/forms/rangereport.h"
#include "review/report/forms/reporttexts.h"

#include <QSqlDatabase>

#include <array>
#include <memory>
#include <optional>

namespace tl::report {

// What every provider of one chooser run reads.
struct FormSources {
    std::optional<tl::core::LanguageFile> language; // none: the forms keep empty words
    QString paraIniPath;                            // the hospital header, read at each preview
    // The connection of EventInfo_Table and SnuEvent_Table, by name: a kept
    // copy of the connection would hold it open past the database's close.
    QString connection;
    QSqlDatabase database() const { return QSqlDatabase::database(connection, false); }
};

// The SpO2 report run of the records page or the sleep view.
struct Spo2ReportData {
    Spo2FormValues values;
    QImage trend;    // the summary's picture, 736 x 450
    int indexNo = 0; // the patient whose desaturation rows are listed
};

// The sleep report run of the sleep view.
struct SleepReportData {
    LabelValues sleepValues; // Form_Report: the patient header and the sleep analysis's labels
    LabelValues apnValues;   // Form_apnReport: the patient header, the record block and lblAH
    std::array<QString, 4> bodyStateNames;
    std::array<int, 3> bodyStateCounts{}; // restful, restless, awake
    int bodyStateTotal = 0;
};

// The brief analysis and the time shares as single entries, for a catalogue
// whose other forms come from elsewhere: the values of the report run, the
// chooser's captions over them, the brief analysis' two charts from the
// chooser's inputs.
ReportEntry listChartEntry(const ListChartTexts &texts, const HospitalHeader &hospital, const LabelValues &values);
ReportEntry timeListEntry(const TimeListTexts &texts, const HospitalHeader &hospital, const LabelValues &values);

// Registers the general summary, the brief analysis, the time shares and
// the desaturation list (its rows: the patient's EventInfo_Table rows).
void registerSpo2Reports(ReportCatalogue &catalogue, std::shared_ptr<const FormSources> sources,
                         std::shared_ptr<const Spo2ReportData> data);
// Registers the sleep report and the hypopnea/apnea list (its rows: the
// SnuEvent_Table rows).
void registerSleepReports(ReportCatalogue &catalogue, std::shared_ptr<const FormSources> sources,
                          std::shared_ptr<const SleepReportData> data);

} // namespace tl::report
