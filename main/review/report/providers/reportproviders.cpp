/*
 * Fills a report catalogue with entries that build their pages when asked. Each entry holds the
 * shared sources and data, and on a request loads the texts and hospital header, merges the
 * captions from the inputs into the values, and passes the result to a build function and the
 * layout. Since nothing is loaded at registration, a change of language or settings reaches the
 * next request. The desaturation and apnoea reports also supply a row count taken from the
 * database.
 */
#include "review/report/providers/reportproviders.h"

#include "review/report/choosers/spo2entries.h"
#include "review/report/forms/reportforms.h"
#include "review/report/forms/resultforms.h"
#include "review/report/forms/sleepreports.h"
#include "review/report/forms/sqlrowsource.h"

namespace tl::report {

namespace {

// Null when no language is loaded. Otherwise the pointer leads into what s holds, so it must not
// be kept longer than s.
const tl::core::LanguageFile *file(const FormSources &s) { return s.language ? &*s.language : nullptr; }

// A hospital name changed in the settings shows on the next preview.
HospitalHeader hospital(const FormSources &s) { return loadHospitalHeader(s.paraIniPath).value_or(HospitalHeader{}); }

// Runs the query anew at each call. The result is never null: after a failed query it is a source
// with no rows.
std::unique_ptr<SqlRowSource> apnRows(const FormSources &s)
{
    auto rows = std::make_unique<SqlRowSource>();
    rows->setDateTimeFields(apnReportDateTimeFields());
    rows->open(s.database(), QString::fromLatin1(ApnReportQuery));
    return rows;
}

} // namespace

ReportEntry listChartEntry(const ListChartTexts &texts, const HospitalHeader &hospital, const LabelValues &values)
{
    // The texts, header and values are captured as copies, so the entry may outlive the arguments;
    // captions and charts come from each request. The row count is left empty.
    return {[=](const ReportInputs &in) {
                return layoutReport(buildListChartReport(texts, hospital, withCaptions(values, in.captions),
                                                         in.eventChart, in.timeChart));
            },
            {}};
}

ReportEntry timeListEntry(const TimeListTexts &texts, const HospitalHeader &hospital, const LabelValues &values)
{
    return {[=](const ReportInputs &in) {
                return layoutReport(buildTimeListReport(texts, hospital, withCaptions(values, in.captions)));
            },
            {}};
}

void registerSpo2Reports(ReportCatalogue &catalogue, std::shared_ptr<const FormSources> sources,
                         std::shared_ptr<const Spo2ReportData> data)
{
    // The summary and the desaturation list are the review window's entries,
    // made afresh at each ask so the texts and the hospital are current.
    const auto comEntry = [sources, data] {
        return comReportEntry(LoadComReportTexts(file(*sources)), hospital(*sources), data->values.com, data->trend);
    };
    // Asks comEntry for a new entry inside the call; storing the entry itself would freeze the
    // texts and header at registration.
    catalogue.add(ReportKind::ComReport, {[comEntry](const ReportInputs &in) { return comEntry().pages(in); }, {}});
    catalogue.add(
        ReportKind::ListChart,
        {[sources, data](const ReportInputs &in) {
             return listChartEntry(LoadListChartTexts(file(*sources)), hospital(*sources), data->values.list).pages(in);
         },
         {}});
    catalogue.add(
        ReportKind::TimeList,
        {[sources, data](const ReportInputs &in) {
             return timeListEntry(LoadTimeListTexts(file(*sources)), hospital(*sources), data->values.time).pages(in);
         },
         {}});
    const auto desEntry = [sources, data] {
        return desReportEntry(LoadDesReportTexts(file(*sources)), hospital(*sources), data->values.des,
                              sources->database(), data->indexNo);
    };
    // The count needs just the database and the index number, so its entry is made with empty
    // texts, header and values, and the language and settings are not read for it.
    catalogue.add(
        ReportKind::DesReport,
        {[desEntry](const ReportInputs &in) { return desEntry().pages(in); },
         [sources, data] { return desReportEntry({}, {}, {}, sources->database(), data->indexNo).rowCount(); }});
}

void registerSleepReports(ReportCatalogue &catalogue, std::shared_ptr<const FormSources> sources,
                          std::shared_ptr<const SleepReportData> data)
{
    catalogue.add(ReportKind::SleepReport,
                  {[sources, data](const ReportInputs &in) {
                       // The body state names, counts and total go in while the texts are loaded,
                       // separately from the values that receive the captions.
                       const SleepReportTexts t = LoadSleepReportTexts(file(*sources), data->bodyStateNames,
                                                                       data->bodyStateCounts, data->bodyStateTotal);
                       return layoutReport(buildSleepReport(
                           t, hospital(*sources), withCaptions(data->sleepValues, in.captions), in.sleepTrend));
                   },
                   {}});
    // Counting and building each run the query for themselves, so the two can differ if the table
    // changes in between.
    catalogue.add(ReportKind::ApnReport,
                  {[sources, data](const ReportInputs &in) {
                       const ApnReportTexts t = LoadApnReportTexts(file(*sources));
                       // Owns the rows for the rest of the call, because buildApnReport gets just
                       // a plain pointer to them.
                       const auto rows = apnRows(*sources);
                       return layoutReport(buildApnReport(t, hospital(*sources),
                                                          withCaptions(data->apnValues, in.captions), rows.get()));
                   },
                   [sources] { return apnRows(*sources)->rowCount(); }});
}

} // namespace tl::report
