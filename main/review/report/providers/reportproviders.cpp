#include "review/report/providers/reportproviders.h"

#include "review/report/forms/reportforms.h"
#include "review/report/forms/resultforms.h"
#include "review/report/forms/sleepreports.h"
#include "review/report/forms/sqlrowsource.h"

namespace tl::report {

namespace {

const tl::core::LanguageFile *file(const FormSources &s) { return s.language ? &*s.language : nullptr; }

// A hospital name changed in the settings shows on the next preview.
HospitalHeader hospital(const FormSources &s) { return loadHospitalHeader(s.paraIniPath).value_or(HospitalHeader{}); }

LabelValues withCaptions(LabelValues values, const ReportInputs &in)
{
    for (auto it = in.captions.cbegin(); it != in.captions.cend(); ++it)
        values[it.key()] = it.value();
    return values;
}

// The desaturation rows of the patient; a failed query gives none.
std::unique_ptr<SqlRowSource> desRows(const FormSources &s, int indexNo)
{
    auto rows = std::make_unique<SqlRowSource>();
    rows->setDateTimeFields(desReportDateTimeFields());
    rows->open(s.db, QString::fromLatin1(DesReportQuery), {{QStringLiteral("indexno"), indexNo}});
    return rows;
}

std::unique_ptr<SqlRowSource> apnRows(const FormSources &s)
{
    auto rows = std::make_unique<SqlRowSource>();
    rows->setDateTimeFields(apnReportDateTimeFields());
    rows->open(s.db, QString::fromLatin1(ApnReportQuery));
    return rows;
}

} // namespace

ReportEntry listChartEntry(const ListChartTexts &texts, const HospitalHeader &hospital, const LabelValues &values)
{
    return {[=](const ReportInputs &in) {
                return layoutReport(
                    buildListChartReport(texts, hospital, withCaptions(values, in), in.eventChart, in.timeChart));
            },
            {}};
}

ReportEntry timeListEntry(const TimeListTexts &texts, const HospitalHeader &hospital, const LabelValues &values)
{
    return {[=](const ReportInputs &in) {
                return layoutReport(buildTimeListReport(texts, hospital, withCaptions(values, in)));
            },
            {}};
}

void registerSpo2Reports(ReportCatalogue &catalogue, std::shared_ptr<const FormSources> sources,
                         std::shared_ptr<const Spo2ReportData> data)
{
    catalogue.add(ReportKind::ComReport,
                  {[sources, data](const ReportInputs &in) {
                       const ComReportTexts t = LoadComReportTexts(file(*sources));
                       return layoutReport(
                           buildComReport(t, hospital(*sources), withCaptions(data->values.com, in), data->trend));
                   },
                   {}});
    catalogue.add(ReportKind::ListChart,
                  {[sources, data](const ReportInputs &in) {
                       const ListChartTexts t = LoadListChartTexts(file(*sources));
                       return layoutReport(buildListChartReport(
                           t, hospital(*sources), withCaptions(data->values.list, in), in.eventChart, in.timeChart));
                   },
                   {}});
    catalogue.add(ReportKind::TimeList, {[sources, data](const ReportInputs &in) {
                                             const TimeListTexts t = LoadTimeListTexts(file(*sources));
                                             return layoutReport(buildTimeListReport(
                                                 t, hospital(*sources), withCaptions(data->values.time, in)));
                                         },
                                         {}});
    catalogue.add(ReportKind::DesReport,
                  {[sources, data](const ReportInputs &in) {
                       const DesReportTexts t = LoadDesReportTexts(file(*sources));
                       const auto rows = desRows(*sources, data->indexNo);
                       return layoutReport(
                           buildDesReport(t, hospital(*sources), withCaptions(data->values.des, in), rows.get()));
                   },
                   [sources, data] { return desRows(*sources, data->indexNo)->rowCount(); }});
}

void registerSleepReports(ReportCatalogue &catalogue, std::shared_ptr<const FormSources> sources,
                          std::shared_ptr<const SleepReportData> data)
{
    catalogue.add(ReportKind::SleepReport,
                  {[sources, data](const ReportInputs &in) {
                       const SleepReportTexts t = LoadSleepReportTexts(file(*sources), data->bodyStateNames,
                                                                       data->bodyStateCounts, data->bodyStateTotal);
                       return layoutReport(
                           buildSleepReport(t, hospital(*sources), withCaptions(data->sleepValues, in), in.sleepTrend));
                   },
                   {}});
    catalogue.add(ReportKind::ApnReport,
                  {[sources, data](const ReportInputs &in) {
                       const ApnReportTexts t = LoadApnReportTexts(file(*sources));
                       const auto rows = apnRows(*sources);
                       return layoutReport(
                           buildApnReport(t, hospital(*sources), withCaptions(data->apnValues, in), rows.get()));
                   },
                   [sources] { return apnRows(*sources)->rowCount(); }});
}

} // namespace tl::report
