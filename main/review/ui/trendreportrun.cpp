/*
 * Carries out a click on the trend's report button, from the first check to the modal chooser.
 * run() checks the printer, the window length, the drawn trend and the visible sample range in
 * that order, and a failed one of these ends it before the analysis starts. The analysis result
 * then supplies the label values, the counts and the chart pictures, and spo2Catalogue builds four
 * reports from them. The services are held as plain pointers and can be replaced between runs,
 * while m_sources keeps what the chooser was given.
 */
#include "review/ui/trendreportrun.h"

#include "review/ui/reviewwidgets.h"
#include "core/database/tdm.h"
#include "core/routines/textnumbers.h"
#include "core/settings/globals.h"
#include "core/texts/coreloaders.h"
#include "review/analysis/dmeventtables.h"
#include "review/analysis/rangeanalysis.h"
#include "review/report/choosers/spo2entries.h"
#include "review/report/forms/rangereport.h"
#include "review/report/forms/reportforms.h"
#include "review/report/providers/reportproviders.h"
#include "review/report/trend/trendreport.h"
#include "review/report/ui/form_print.h"
#include "tl/platform/desktopservices.h"
#include "tl/platform/messages.h"

#include <QApplication>
#include <QLocale>

namespace tl::review {

// The header only forward-declares this struct, which keeps the concrete service classes out of
// it. The three objects live as long as the TrendReportRun that points to them.
struct TrendReportRun::SystemServices {
    platform::SystemPrinters printers;
    platform::FileDialogs files;
    report::SystemPrintDialog printDialog{nullptr};
};

TrendReportRun::TrendReportRun(core::AppGlobals &g, core::TDM &dm, platform::IMessages &messages)
    : m_g(g), m_dm(dm), m_messages(messages), m_system(std::make_unique<SystemServices>())
{
    // Sets the three service pointers, which start as null, so run() can dereference them without
    // a check.
    setServices(m_system->printers, m_system->files, m_system->printDialog);
}

// Defined here because unique_ptr needs the complete SystemServices to delete it.
TrendReportRun::~TrendReportRun() = default;

// Only the addresses are kept, so the objects passed in must outlive every later run, or be
// replaced by another call first.
void TrendReportRun::setServices(platform::IPrinters &printers, platform::IFileDialogs &files,
                                 report::IPrintDialog &printDialog)
{
    m_printers = &printers;
    m_files = &files;
    m_printDialog = &printDialog;
}

void TrendReportRun::run(const Request &request, QWidget *parent)
{
    QString printer;
    // The call is given the message service and the texts to report a printer problem itself, so
    // an empty name ends the run without a second message.
    core::GetDefaultPrinterName(*m_printers, m_messages, m_g.texts, printer);
    if (printer.isEmpty())
        return;
    if (request.windowTooLong) {
        m_messages.show(m_g.texts.scale_sel, m_g.texts.sysWarn, platform::IMessages::Icon::Information);
        return;
    }
    const auto file = core::openLanguageFile(m_g);
    // Without a language file each text is empty and the run goes on.
    const auto reviewText = [&file](const char *key) {
        return file ? file->text(QStringLiteral("Form_Review"), QLatin1String(key)) : QString();
    };
    const auto lackData = [&] {
        m_messages.show(reviewText("lblLackData"), m_g.texts.sysWarn, platform::IMessages::Icon::Information);
    };
    // The order matters: series is tested for null before it is dereferenced, and an empty sample
    // list never reaches visibleRangeOf.
    if (!request.hasTrend || !request.series || request.series->ss_spo2.isEmpty())
        return lackData();
    const analysis::RangeIndexes range = analysis::visibleRangeOf(request.series->ss_spo2);
    if (!report::trendRangeLongEnough(range))
        return lackData();

    analysis::RangeAnalysis r;
    {
        // The block takes down the wait cursor and the tables object before a message box or the
        // chooser can open; r is declared outside because it is needed afterwards.
        const WaitCursor wait;
        // A report run writes the desaturation list's rows into EventInfo_Table.
        analysis::DmEventTables tables(m_dm.absDB_main);
        const analysis::AnalysisContext ctx = analysis::analysisContext(m_g, request.who, &tables);
        r = analysis::AnalyzeSelectedRange(request.series->ss_spo2, request.series->ss_pr, range, true, ctx);
    }
    // An analysis error is only a warning here; whether the run goes on depends on
    // ReportAnalysisOk below.
    if (!r.error.isEmpty())
        m_messages.warning(r.error, m_g.texts.sysWarn);
    const report::ChooserCounts counts = report::trendChooserCounts(r);
    if (!counts.ReportAnalysisOk)
        return lackData();

    const report::LabelValues values =
        report::trendReportValues(r, request.patient, m_g, reviewText("lblDays"), QLocale().decimalPoint().at(0));
    const QImage trend = request.trendPicture ? request.trendPicture(report::ComReportTrendPixels) : QImage();
    // Starts from empty sources so that nothing of the previous run is mixed in. The returns above
    // come before this line and leave the last run's sources as they were.
    m_sources = report::ChooserSources{};
    m_sources.catalogue = spo2Catalogue(r, values, trend, request.who.IndexNo);
    m_sources.counts = counts;
    // The brief analysis' charts, drawn from the run as the hidden page's
    // panels would show them.
    const auto chartTexts = [&](const char *title, const char *left, const char *bottom) {
        return report::ReportChartTexts{reviewText(title), reviewText(left), reviewText(bottom)};
    };
    const report::ListChartPictures pictures = report::listChartPictures(
        r, chartTexts("chartEvTitle", "chartEvL", "chartEvB"), chartTexts("chartTiTitle", "chartTiL", "chartTiB"));
    // The lambda holds its own QImage, so the picture stays available after the local pictures
    // object is gone.
    m_sources.eventChart = [image = pictures.eventChart] { return image; };
    m_sources.timeChart = [image = pictures.timeChart] { return image; };

    report::TForm_Print chooser(m_g, report::PreviewWin::Services{m_messages, *m_files, *m_printers, *m_printDialog},
                                parent);
    chooser.setSources(m_sources);
    chooser.setFileName(request.fileName);
    // Called after the sources and the file name are set but before exec(), which blocks until the
    // chooser closes. Work that needs the open dialog has to be queued from here.
    if (chooserOpening)
        chooserOpening(chooser);
    chooser.exec();
}

report::ReportCatalogue TrendReportRun::spo2Catalogue(const analysis::RangeAnalysis &r,
                                                      const report::LabelValues &values, const QImage &trend,
                                                      int indexNo) const
{
    const auto file = core::openLanguageFile(m_g);
    // Points into the local optional, so it may be used only until this function returns.
    const core::LanguageFile *texts = file ? &*file : nullptr;
    const report::HospitalHeader hospital{m_g.para.hospitalName, m_g.para.hospaddr, m_g.para.hosptel, m_g.para.hospfax};
    report::ReportCatalogue c;
    c.add(report::ReportKind::ComReport,
          report::comReportEntry(report::LoadComReportTexts(texts), hospital, values, trend));
    c.add(report::ReportKind::DesReport, report::desReportEntry(report::LoadDesReportTexts(texts), hospital, values,
                                                                m_dm.absDB_main.connection(), indexNo));
    // The brief analysis and the time shares: the run's values with each
    // form's own figures.
    const QChar decimalPoint = QLocale().decimalPoint().at(0);
    // mergeValues adds to its first argument, so each form works on its own copy; otherwise the
    // brief analysis' figures would also end up in the time shares.
    report::LabelValues list = values;
    report::mergeValues(list, report::listChartValues(r, decimalPoint));
    c.add(report::ReportKind::ListChart, report::listChartEntry(report::LoadListChartTexts(texts), hospital, list));
    report::LabelValues time = values;
    report::mergeValues(time, report::timeListValues(r, decimalPoint));
    c.add(report::ReportKind::TimeList, report::timeListEntry(report::LoadTimeListTexts(texts), hospital, time));
    return c;
}

} // namespace tl::review
