#pragma once

#include "review/analysis/sleepviewrun.h"
#include "review/report/forms/reportfilling.h"
#include "review/report/ui/chooserpreview.h"
#include "review/sleepview/sleepreport.h"

#include <QImage>

#include <functional>
#include <memory>

class QWidget;

namespace tl::core {
struct AppGlobals;
class TDM;
} // namespace tl::core
namespace tl::platform {
class IFileDialogs;
class IMessages;
class IPrinters;
} // namespace tl::platform
namespace tl::report {
class IPrintDialog;
class TForm_snuPrint;
} // namespace tl::report

namespace tl::review {

// The sleep page's report chooser (Form_snuPrint) after a report run: the
// sleep report and the hypopnea/apnea list, and the four SpO2 reports of the
// same window, filled from the run and shown modally.
class SleepReportChooser
{
public:
    SleepReportChooser(core::AppGlobals &g, core::TDM &dm, platform::IMessages &messages);
    ~SleepReportChooser();

    void setServices(platform::IPrinters &printers, platform::IFileDialogs &files);
    // The print set-up and print dialogs; the system's until set.
    void setPrintDialog(report::IPrintDialog *printDialog) { m_printDialog = printDialog; }
    // Runs with the chooser just before it is shown modally.
    std::function<void(report::TForm_snuPrint &)> chooserOpening;

    // The patient's header, the report run with the values it left in the
    // report forms, and the page's chart picture (SpO2, events and pulse
    // rate without the cursor).
    void open(const report::PatientHeaderRow &patient, int indexNo, const analysis::SleepViewAnalysis &run,
              const sleepview::SleepReportValues &values, const QImage &picture, QWidget *parent);

    const report::ChooserSources &lastSources() const { return m_sources; }

private:
    core::AppGlobals &m_g;
    core::TDM &m_dm;
    platform::IMessages &m_messages;
    platform::IPrinters *m_printers = nullptr;
    platform::IFileDialogs *m_files = nullptr;
    report::IPrintDialog *m_printDialog = nullptr;
    std::unique_ptr<report::IPrintDialog> m_systemPrintDialog;
    report::ChooserSources m_sources;
};

} // namespace tl::review
