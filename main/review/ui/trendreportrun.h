#pragma once

#include "review/analysis/analysiscontext.h"
#include "review/analysis/rangeanalysis.h"
#include "review/report/forms/reportfilling.h"
#include "review/report/ui/chooserpreview.h"
#include "review/reviewwindow/trenddata.h"

#include <functional>
#include <memory>

class QWidget;

namespace tl::core {
struct AppGlobals;
class TDM;
} // namespace tl::core
namespace tl::platform {
class IMessages;
class IPrinters;
class IFileDialogs;
} // namespace tl::platform
namespace tl::report {
class TForm_Print;
}

namespace tl::review {

// The trend's report button (SBtn_Spo2APrt): checks the printer and the
// trend window, analyses the visible range for a report, fills the SpO2
// reports and opens the SpO2 report chooser modally.
class TrendReportRun
{
public:
    TrendReportRun(core::AppGlobals &g, core::TDM &dm, platform::IMessages &messages);
    ~TrendReportRun();

    // The printing services; the system's until set (tests set fakes).
    void setServices(platform::IPrinters &printers, platform::IFileDialogs &files, report::IPrintDialog &printDialog);
    // Runs with the chooser just before it is shown modally (tests drive and
    // close it there).
    std::function<void(report::TForm_Print &)> chooserOpening;

    // What the review window knows at the click.
    struct Request {
        const Spo2PageSeries *series = nullptr;
        bool hasTrend = false;      // the trend was drawn for the current patient
        bool windowTooLong = false; // the trend window is longer than 2 days
        analysis::PatientRef who;
        report::PatientHeaderRow patient;
        // The trend charts without their cursor, drawn at the given size.
        std::function<QImage(const QSize &)> trendPicture;
        QString fileName; // proposed by the preview's save dialogs
    };
    void run(const Request &request, QWidget *parent);

    // The reports of the last run, as the chooser got them.
    const report::ChooserSources &lastSources() const { return m_sources; }

private:
    report::ReportCatalogue spo2Catalogue(const analysis::RangeAnalysis &r, const report::LabelValues &values,
                                          const QImage &trend, int indexNo) const;

    core::AppGlobals &m_g;
    core::TDM &m_dm;
    platform::IMessages &m_messages;
    struct SystemServices;
    std::unique_ptr<SystemServices> m_system;
    platform::IPrinters *m_printers = nullptr;
    platform::IFileDialogs *m_files = nullptr;
    report::IPrintDialog *m_printDialog = nullptr;
    report::ChooserSources m_sources;
};

} // namespace tl::review
