#pragma once

#include <QString>

#include <array>

namespace tl::report {

// The six result forms the two report choosers offer, in the order of the
// sleep chooser's radio buttons (and of the preview's report buttons).
enum class ReportKind {
    SleepReport, // Form_Report
    ApnReport,   // Form_apnReport
    ComReport,   // Form_comReport
    ListChart,   // Form_ListChart
    TimeList,    // Form_TimeList
    DesReport,   // Form_desReport
};

inline constexpr std::array<ReportKind, 6> AllReportKinds{ReportKind::SleepReport, ReportKind::ApnReport,
                                                          ReportKind::ComReport,   ReportKind::ListChart,
                                                          ReportKind::TimeList,    ReportKind::DesReport};

// The form's design name (Form_comReport, ...), for logs and test output.
QString reportFormName(ReportKind kind);

} // namespace tl::report
