/*
 * Turns a finished sleep analysis into the data behind the printed forms, then runs the chooser
 * dialog over it. A call to open builds the language and database sources, the sleep and SpO2 form
 * values, the event counts and the chart images, gathers them in m_sources and hands them to a
 * dialog that lives only for that call. setServices has to come before open, which dereferences
 * both service pointers without a check. m_sources stays behind after the dialog closes, for
 * lastSources to read.
 */
#include "review/ui/sleepreportchooser.h"

#include "core/database/tdm.h"
#include "core/settings/globals.h"
#include "core/texts/coreloaders.h"
#include "review/backup/backupname.h"
#include "review/reviewwindow/reviewtexts.h"
#include "review/report/forms/rangereport.h"
#include "review/report/providers/reportproviders.h"
#include "review/report/ui/form_snuprint.h"
#include "review/report/ui/previewwin.h"

#include <QLocale>

namespace tl::review {

SleepReportChooser::SleepReportChooser(core::AppGlobals &g, core::TDM &dm, platform::IMessages &messages)
    : m_g(g), m_dm(dm), m_messages(messages)
{ }

// Defined here because the header only forward-declares IPrintDialog, and the unique_ptr needs the
// complete type to delete it.
SleepReportChooser::~SleepReportChooser() = default;

void SleepReportChooser::setServices(platform::IPrinters &printers, platform::IFileDialogs &files)
{
    m_printers = &printers;
    m_files = &files;
}

void SleepReportChooser::open(const report::PatientHeaderRow &patient, int indexNo,
                              const analysis::SleepViewAnalysis &run, const sleepview::SleepReportValues &values,
                              const QImage &picture, QWidget *parent)
{
    auto sources = std::make_shared<report::FormSources>();
    sources->language = core::openLanguageFile(m_g);
    sources->paraIniPath = m_g.paraIniPath();
    sources->connection = m_dm.absDB_main.connection().connectionName();
    // Without a language file the day label is left empty and the report still goes on.
    const QString lblDays = sources->language
                                ? sources->language->text(QStringLiteral("Form_Review"), QStringLiteral("lblDays"))
                                : QString();
    const QChar decimalPoint = QLocale().decimalPoint().at(0);
    const report::LabelValues header =
        report::FillReportHeaders(patient, m_g.para.paraunit, m_g.para.FormatDate, decimalPoint);

    auto sleep = std::make_shared<report::SleepReportData>();
    // Both sheets start from their own copy of one patient header and then take the values of
    // their own form, so neither picks up the other's entries.
    sleep->sleepValues = header;
    report::mergeValues(sleep->sleepValues, values.Form_Report);
    sleep->apnValues = header;
    report::mergeValues(sleep->apnValues, values.Form_apnReport);
    sleep->bodyStateNames = m_g.texts.BodyStateNames;
    sleep->bodyStateCounts = run.sleep.BodyStateCounts;
    sleep->bodyStateTotal = run.sleep.BodyStateTotal;
    auto spo2 = std::make_shared<report::Spo2ReportData>();
    spo2->values = report::spo2FormValues(header, run.spo2, m_g.para.FormatDate, lblDays, decimalPoint);
    // The general summary's picture is the page's SpO2 and pulse-rate charts,
    // stretched onto its image as the printed form has it.
    spo2->trend = picture;
    spo2->indexNo = indexNo;

    // Starts from an empty set, so forms and counts of an earlier open do not pile up in the
    // catalogue.
    m_sources = report::ChooserSources{};
    report::registerSleepReports(m_sources.catalogue, sources, sleep);
    report::registerSpo2Reports(m_sources.catalogue, sources, spo2);
    m_sources.counts.SeEventCount = run.spo2.SeEventCount;
    m_sources.counts.HypEventCount = run.sleep.HypEventCount;
    m_sources.counts.ApnEventCount = run.sleep.ApnEventCount;
    m_sources.counts.RangeSampleCount = run.spo2.ValidSampleCount;
    m_sources.counts.ReportAnalysisOk = values.Spo2ReportReady;
    const auto chartTexts = [&](const char *title, const char *left, const char *bottom) {
        const auto text = [&](const char *key) {
            return sources->language ? sources->language->text(QStringLiteral("Form_Review"), QLatin1String(key))
                                     : QString();
        };
        return report::ReportChartTexts{text(title), text(left), text(bottom)};
    };
    const report::ListChartPictures pictures =
        report::listChartPictures(run.spo2, chartTexts("chartEvTitle", "chartEvL", "chartEvB"),
                                  chartTexts("chartTiTitle", "chartTiL", "chartTiB"));
    // The closures keep their own copies of the images, because m_sources outlives this call and
    // the local pictures do not.
    m_sources.eventChart = [image = pictures.eventChart] { return image; };
    m_sources.timeChart = [image = pictures.timeChart] { return image; };
    m_sources.sleepTrend = [picture] { return picture; };

    // Made only when no dialog has been set, and kept for later calls.
    if (!m_printDialog && !m_systemPrintDialog)
        m_systemPrintDialog = std::make_unique<report::SystemPrintDialog>(parent);
    report::IPrintDialog &printDialog = m_printDialog ? *m_printDialog : *m_systemPrintDialog;
    report::TForm_snuPrint chooser(m_g, report::PreviewWin::Services{m_messages, *m_files, *m_printers, printDialog},
                                   parent);
    chooser.setSources(m_sources);
    // The name carries the date on which the range begins: a night from 22:00 on 5 March to the
    // next morning is filed under 5 March.
    chooser.setFileName(review::backup::proposedFileName(patient.caseID, patient.Name,
                                                         reviewText(m_g, QStringLiteral("Tab_Snore")),
                                                         toQDateTime(fromMs(run.spo2.RangeStartTime)).date()));
    if (chooserOpening)
        chooserOpening(chooser);
    chooser.exec();
}

} // namespace tl::review
