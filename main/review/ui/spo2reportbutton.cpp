/*
 * Carries one press of the report button from its checks to the chooser dialog. The printer and
 * the window length are tested first, before any analysis or database work, and a refusal there
 * gives back no value. The visible range is then analysed, and that single result supplies the
 * form values, the list charts and the counts, so all of them agree. The desktop services come
 * from setDesktop, which the constructor already calls once, so click can dereference them at any
 * time.
 */
#include "review/ui/spo2reportbutton.h"

#include "core/database/database.h"
#include "core/database/tdm.h"
#include "core/routines/textnumbers.h"
#include "core/settings/globals.h"
#include "core/texts/coreloaders.h"
#include "review/analysis/analysiscontext.h"
#include "review/analysis/dmeventtables.h"
#include "review/report/forms/rangereport.h"
#include "review/report/forms/reportforms.h"
#include "review/report/forms/resultforms.h"
#include "review/report/providers/reportproviders.h"
#include "review/report/ui/form_print.h"
#include "review/reviewwindow/reviewtexts.h"
#include "tl/platform/desktopservices.h"
#include "tl/platform/messages.h"

#include <QApplication>
#include <QCursor>

namespace tl::review {

namespace {

// The hourglass while the range is analysed and the forms are filled.
class BusyCursor
{
public:
    // Qt keeps override cursors on a stack, so each set needs exactly one restore; the destructor
    // does it on early returns and exceptions too.
    BusyCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

Spo2ReportButton::Spo2ReportButton(core::AppGlobals &g, core::TDM &dm, platform::IMessages &messages, QWidget &owner)
    : m_g(g), m_dm(dm), m_messages(messages), m_owner(owner)
{
    setDesktop(nullptr, nullptr, nullptr);
    showChooser = [](report::TForm_Print &chooser) { chooser.exec(); };
}

// The header only forward-declares the types held by the unique_ptrs, so their deletion has to be
// compiled here.
Spo2ReportButton::~Spo2ReportButton() = default;

// Each service is chosen on its own: a pointer given here is used but not owned, so it must
// outlive its use by click, while null goes back to the system's, which is created at first need
// and then kept.
void Spo2ReportButton::setDesktop(platform::IFileDialogs *files, platform::IPrinters *printers,
                                  report::IPrintDialog *printDialog)
{
    if (!files && !m_systemFiles)
        m_systemFiles = std::make_unique<platform::FileDialogs>();
    if (!printers && !m_systemPrinters)
        m_systemPrinters = std::make_unique<platform::SystemPrinters>();
    if (!printDialog && !m_systemPrintDialog)
        m_systemPrintDialog = std::make_unique<report::SystemPrintDialog>(&m_owner);
    m_files = files ? files : m_systemFiles.get();
    m_printers = printers ? printers : m_systemPrinters.get();
    m_printDialog = printDialog ? printDialog : m_systemPrintDialog.get();
}

std::optional<analysis::RangeAnalysis> Spo2ReportButton::click(const Trend &trend)
{
    QString printer;
    core::GetDefaultPrinterName(*m_printers, m_messages, m_g.texts, printer);
    if (printer.isEmpty())
        return std::nullopt; // the printer routine has told the user
    using platform::IMessages;
    // A window of two days and a minute, for example, is turned away here with the message to
    // choose a shorter one.
    if (report::trendWindowRefusal(trend.window) != report::TrendReportRefusal::None) {
        m_messages.show(m_g.texts.scale_sel, m_g.texts.sysWarn, IMessages::Icon::Information);
        return std::nullopt;
    }

    // Held in an optional so that it can end before a modal window opens. It is built in place
    // because a temporary would restore the cursor when it died.
    std::optional<BusyCursor> busy(std::in_place);
    // The context points at these tables, so they have to live until the analysis has returned.
    analysis::DmEventTables tables(m_dm.absDB_main);
    const analysis::AnalysisContext ctx = analysis::analysisContext(m_g, trend.patient, &tables);
    analysis::RangeAnalysis r =
        analysis::AnalyzeSelectedRange(trend.spo2, trend.pr, analysis::visibleRangeOf(trend.spo2), true, ctx);
    // Too little data still gives back the analysis: eleven samples, ten after the first, end here
    // with a message and a value but no chooser.
    if (report::analysisRefusal(r) != report::TrendReportRefusal::None) {
        busy.reset();
        m_messages.show(reviewText(m_g, QStringLiteral("lblLackData")), m_g.texts.sysWarn,
                        IMessages::Icon::Information);
        return r;
    }
    if (!r.error.isEmpty())
        m_messages.show(r.error, m_g.texts.sysWarn, IMessages::Icon::Warning);

    const QString dateFormat = m_g.para.FormatDate;
    const QChar decimalPoint = QLocale().decimalPoint().at(0);
    auto data = std::make_shared<report::Spo2ReportData>();
    data->values = report::spo2FormValues(report::FillReportHeaders(trend.header, m_g.para.paraunit, dateFormat), r,
                                          dateFormat, reviewText(m_g, QStringLiteral("lblDays")), decimalPoint);
    data->trend = report::renderTrendPicture(trend.charts, report::ComReportTrendPixels);
    data->indexNo = trend.patient.IndexNo;
    const auto chartTexts = [this](const char *title, const char *left, const char *bottom) {
        return report::ReportChartTexts{reviewText(m_g, QLatin1String(title)), reviewText(m_g, QLatin1String(left)),
                                        reviewText(m_g, QLatin1String(bottom))};
    };
    const report::ListChartPictures pictures = report::listChartPictures(
        r, chartTexts("chartEvTitle", "chartEvL", "chartEvB"), chartTexts("chartTiTitle", "chartTiL", "chartTiB"));

    auto sources = std::make_shared<report::FormSources>();
    sources->language = core::openLanguageFile(m_g);
    sources->paraIniPath = m_g.paraIniPath();
    sources->db = m_dm.absDB_main.connection();

    report::ChooserSources chooser;
    report::registerSpo2Reports(chooser.catalogue, sources, data);
    chooser.counts.SeEventCount = r.SeEventCount;
    chooser.counts.RangeSampleCount = r.ValidSampleCount;
    // Simply true, since a run that failed the check above has already returned.
    chooser.counts.ReportAnalysisOk = true;
    chooser.eventChart = [image = pictures.eventChart] { return image; };
    chooser.timeChart = [image = pictures.timeChart] { return image; };
    busy.reset();

    report::TForm_Print form(m_g, report::PreviewWin::Services{m_messages, *m_files, *m_printers, *m_printDialog},
                             &m_owner);
    // The chooser's sources are moved into the form and must not be read afterwards.
    form.setSources(std::move(chooser));
    showChooser(form);
    return r;
}

} // namespace tl::review
