/*
 * Runs the steps of the sleep view one after another and gathers their output in one
 * SleepViewAnalysis. The body, snore and respiration steps write into the same SleepResults, while
 * keep copies only the first error that isn't empty into the overall result.
 */
#include "review/analysis/sleepviewrun.h"

namespace tl::analysis {

namespace {
bool present(const SampleSeries &s) { return s.lastVisible() > s.firstVisible(); }
} // namespace

SleepViewAnalysis runSleepViewAnalyses(const SleepViewSeries &series, bool AnalysisFlag, const AnalysisContext &ctx,
                                       bool &ReportAnalysisOk)
{
    SleepViewAnalysis run;
    auto keep = [&](const QString &error) {
        if (run.error.isEmpty())
            run.error = error;
    };
    // Done before the steps, so rows of an earlier run don't remain when a series below is absent.
    if (ctx.tables) {
        QString error;
        if (!ctx.tables->replaceSnuEvents({}, &error) || !ctx.tables->replaceSnoreEvents({}, &error))
            keep(error);
    }

    if (present(series.ss_snuSpo2A)) {
        const RangeIndexes range = visibleRangeOf(series.ss_snuSpo2A);
        if (range.RangeLastIndex - range.RangeFirstIndex > 0) {
            run.spo2 = AnalyzeSelectedRange(series.ss_snuSpo2A, series.ss_snuPrA, range, AnalysisFlag, ctx);
            keep(run.spo2.error);
        }
    }
    SleepResults &r = run.sleep;
    if (present(series.ss_bodyA))
        BodyStateSummary(series, ctx, r);
    if (present(series.ss_snoreA)) {
        AnalyzeSnoreEvents(series, AnalysisFlag, ctx, r);
        keep(r.error);
    }
    if (present(series.ss_rrA))
        RespRateSummary(series, ctx, r);
    if (present(series.ss_respA)) {
        // The snore step uses the same field; its failure is already kept in run.error and must
        // not pass for one of this step.
        r.error.clear();
        AnalyzeRespEvents(series, AnalysisFlag, ctx, r);
        keep(r.error);
    }
    if (AnalysisFlag)
        ReportAnalysisOk = run.spo2.ValidSampleCount >= 1;
    return run;
}

} // namespace tl::analysis
