/*
 * Copies settings and language texts out of the program's globals into the plain values an
 * analysis run takes. analysisContext() gathers them by way of fromPara() and analysisTexts(), and
 * keeps the table sink as a bare pointer, so the sink must outlive the context.
 */
#include "review/analysis/analysiscontext.h"

#include "core/settings/globals.h"
#include "tl/inifile.h"

namespace tl::analysis {

EventThresholds EventThresholds::fromPara(const core::ParaSettings &para)
{
    EventThresholds t;
    t.spo2drop = para.spo2drop;
    t.spo2time = para.spo2time;
    t.prchange = para.prchange;
    t.prtime = para.prtime;
    t.eventlevel = para.eventlevel;
    t.respdur = para.respdur;
    t.apnea = para.apnea;
    t.hypopnea = para.hypopnea;
    t.snore = para.snore;
    t.csvf = para.csvf;
    return t;
}

AnalysisTexts analysisTexts(const core::AppGlobals &g)
{
    AnalysisTexts t;
    t.stYes = g.texts.stYes;
    t.BodyStateNames = g.texts.BodyStateNames;
    // An empty loaded text would wipe out the built-in message and its %1, so the default stays in
    // that case.
    if (!g.texts.tempCreateFail.isEmpty())
        t.tempCreateFail = g.texts.tempCreateFail;
    return t;
}

AnalysisContext analysisContext(const core::AppGlobals &g, const PatientRef &patient, IEventTableSink *tables)
{
    AnalysisContext c;
    c.appDir = g.paths.appDir;
    c.FormatDate = g.para.FormatDate;
    c.thresholds = EventThresholds::fromPara(g.para);
    c.patient = patient;
    c.texts = analysisTexts(g);
    c.tables = tables;
    return c;
}

} // namespace tl::analysis
