#pragma once

#include "review/analysis/rangeanalysis.h"
#include "review/report/forms/reportfilling.h"
#include "review/report/forms/reportpictures.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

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
class TForm_Print;
} // namespace tl::report

namespace tl::review {

// The report button of the records page (SBtn_Spo2APrt): checks the printer
// and the trend window, analyses the visible trend for a report, fills the
// four SpO2 result forms, draws their pictures and opens the report chooser
// Form_Print modally over them.
class Spo2ReportButton
{
public:
    // What the records page shows when the button is pressed.
    struct Trend {
        const analysis::SampleSeries &spo2;
        const analysis::SampleSeries &pr;
        MsTime window = 0; // the trend window's length
        // The trend charts top to bottom (SpO2, the two mark rows, pulse rate).
        std::vector<report::TrendPictureRow> charts;
        analysis::PatientRef patient;
        report::PatientHeaderRow header;
    };

    Spo2ReportButton(core::AppGlobals &g, core::TDM &dm, platform::IMessages &messages, QWidget &owner);
    ~Spo2ReportButton();

    // Printers, file dialogs and the print set-up; null: the system's.
    void setDesktop(platform::IFileDialogs *files, platform::IPrinters *printers, report::IPrintDialog *printDialog);
    // How the chooser is shown; the default runs it modally. Tests drive it.
    std::function<void(report::TForm_Print &)> showChooser;

    // The click. Gives back the report run's analysis when one ran, so the
    // page can show its counts and marks.
    std::optional<analysis::RangeAnalysis> click(const Trend &trend);

private:
    core::AppGlobals &m_g;
    core::TDM &m_dm;
    platform::IMessages &m_messages;
    QWidget &m_owner;
    std::unique_ptr<platform::IFileDialogs> m_systemFiles;
    std::unique_ptr<platform::IPrinters> m_systemPrinters;
    std::unique_ptr<report::IPrintDialog> m_systemPrintDialog;
    platform::IFileDialogs *m_files = nullptr;
    platform::IPrinters *m_printers = nullptr;
    report::IPrintDialog *m_printDialog = nullptr;
};

} // namespace tl::review
