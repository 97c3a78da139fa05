#pragma once

#include "review/analysis/thresholds.h"

#include <QString>

#include <array>

namespace tl::core {
struct AppGlobals;
}

namespace tl::analysis {

class IEventTableSink;

// The patient the analysed data belongs to (the review window's current
// patient row): IndexNo and Name go into EventInfo_Table, CaseID and Name
// into the trace headers.
struct PatientRef {
    int IndexNo = 0;
    QString CaseID;
    QString Name;
};

// The language texts the analyses put into tables and labels.
struct AnalysisTexts {
    QString stYes = QStringLiteral("Y");
    std::array<QString, 4> BodyStateNames; // 0 none, 1 restful, 2 restless, 3 awake
    // "%1" stands for the folder that cannot be created.
    QString tempCreateFail = QStringLiteral("Create %1 fail!");
};

// Everything an analysis run needs besides its data.
struct AnalysisContext {
    QString appDir;                                    // trace files go to <appDir>/temp
    QString FormatDate = QStringLiteral("yyyy/MM/dd"); // date pattern before every time pattern
    EventThresholds thresholds;
    PatientRef patient;
    AnalysisTexts texts;
    IEventTableSink *tables = nullptr; // event tables; none: rows only in the results

    QString tempFolder() const { return appDir + QStringLiteral("/temp"); }
};

// The texts of the current language: stYes and the body-state names from the
// loaded texts, the temp-folder error from the language file's [Var_def].
AnalysisTexts analysisTexts(const core::AppGlobals &g);

// A context from the program's state: thresholds and date pattern of the
// settings as they are now.
AnalysisContext analysisContext(const core::AppGlobals &g, const PatientRef &patient, IEventTableSink *tables);

} // namespace tl::analysis
