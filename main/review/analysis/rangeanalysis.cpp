/*
 * Computes statistics, pulse and desaturation events for a selected range of a series, or just the
 * events for a record file. Both entry points put their data into Samples, run the detectors,
 * collect the event start times as marks and write CSV traces to the temp folder. Event lists
 * count from slot 1, and their indexes are relative to Samples, not to the series. AnalysisFlag
 * adds the report part: level counts, trace rows and table rows. On a failure the results gathered
 * so far are returned along with the error text.
 */
#include "tl/apppaths.h"
#include "review/analysis/rangeanalysis.h"

#include "storage/records/spo2record.h"
#include "review/analysis/sampletrace.h"
#include "review/analysis/spo2events.h"
#include "review/analysis/tracefile.h"
#include "tl/dateformat.h"
#include "tl/numbers.h"

#include <QFileInfo>

#include <algorithm>
#include <span>

namespace tl::analysis {

namespace {

// The working arrays of one run.
struct Samples {
    // A view that owns nothing: the series or vector behind it must live and stay unchanged for as
    // long as the Samples are used.
    std::span<const MsTime> T; // the series' own times where there is a series

    std::vector<int32_t> SpO2;
    std::vector<int32_t> PR;
};

QString thresholdTail(const EventThresholds &t)
{
    return QStringLiteral(" , ChangeVal = ") + QString::number(t.prchange) + QStringLiteral(" , stime = ")
           + QString::number(t.spo2time) + QStringLiteral(" , Dropval = ") + QString::number(t.spo2drop);
}

QString sumLine(MsTime sum, const QString &FormatDate)
{
    return QStringLiteral("# ") + formatDateTime(FormatDate + QStringLiteral(" HH:MM:SS"), fromMs(sum));
}

void countLevels(RangeAnalysis &r, int32_t s, int32_t p, int eventlevel)
{
    auto &tc = r.ThresholdCounts;
    auto &lc = r.LevelCounts;
    // 0 means no reading and is left out of the SpO2 counts; the pulse value below is judged on
    // its own.
    if (s != 0) {
        if (s <= 100)
            ++tc[kSpo2Any];
        static constexpr int kLevels[] = {95, 90, 85, 80, 75, 70, 65, 60};
        // The counts are cumulative: a value of 84 adds to below 95, below 90 and below 85.
        for (int i = 0; i < 8; ++i) {
            if (s < kLevels[i])
                ++tc[size_t(kBelow95 + i)];
        }
        if (s < eventlevel)
            ++tc[kBelowEventLevel];
        if (s < 50)
            ++tc[kBelow50];
        if (s < 40)
            ++tc[kBelow40];
        if (s < 30)
            ++tc[kBelow30];
        if (s >= 40 && s <= 100) {
            ++lc.spo2Exact[size_t(100 - s)];
            // The first decade takes 90 to 100, eleven values, hence the special case. 84 gives
            // (99 - 84) / 10 = 1 and 40 gives 5; in spo2Exact, 84 lands in slot 16.
            ++lc.spo2Decade[size_t(s >= 90 ? 0 : (99 - s) / 10)];
        } else if (s < 40) {
            ++lc.spo2Below40;
        }
    }
    // Band 0 is 200 and up, bands 1 to 5 are 20 wide and bands 6 to 10 are 10 wide: 199 gives 1,
    // 100 gives 5, 99 gives 6 and 50 gives 10. Band 11 takes 1 to 49, and 0 is not counted.
    if (p > 199)
        ++lc.prBand[0];
    else if (p >= 100)
        ++lc.prBand[size_t(1 + (199 - p) / 20)];
    else if (p >= 50)
        ++lc.prBand[size_t(6 + (99 - p) / 10)];
    else if (p >= 1)
        ++lc.prBand[11];
}

// The report-run part of the desaturations: table rows, low bins and the
// event chart of the list-chart report. Returns the traced total duration.
MsTime collectDesaturations(RangeAnalysis &r, const Samples &s, const EventLists &ev, const AnalysisContext &ctx)
{
    MsTime total = 0;
    for (int e = 1; e <= ev.count; ++e) {
        const size_t st = size_t(ev.EventStart[size_t(e)]);
        // A true end recorded for a long event wins over the ordinary one; 0 means that none was
        // found.
        const size_t f = size_t(ev.EventEndNew[size_t(e)] > 0 ? ev.EventEndNew[size_t(e)] : ev.EventEnd[size_t(e)]);
        EventInfoRow row;
        row.IndexNo = ctx.patient.IndexNo;
        row.Name = ctx.patient.Name;
        row.EventNo = e;
        row.Start = s.T[st];
        row.Finish = s.T[f];
        row.Duration = row.Finish - row.Start;
        // Adds the step that leads to the last sample on top of the duration. With one sample a
        // second, an event from sample 10 to 20 lasts 10 s in its row and adds 11 s to the total.
        // The end index must be at least 1.
        total += row.Duration + (s.T[f] - s.T[f - 1]);
        row.Onset = s.SpO2[st];
        row.Low = s.SpO2[st];
        row.PrLo = row.PrHi = s.PR[st];
        // Zeros are skipped as missing readings, or a single dropout would become the event's low.
        for (size_t m = st; m <= f; ++m) {
            if (s.SpO2[m] > 0 && s.SpO2[m] < row.Low)
                row.Low = s.SpO2[m];
            if (s.PR[m] > 0) {
                row.PrLo = std::min(row.PrLo, s.PR[m]);
                row.PrHi = std::max(row.PrHi, s.PR[m]);
            }
        }
        // Each bin spans five values: 95 to 99 fall into bin 1, 90 to 94 into bin 2, 55 to 59 into
        // bin 9, and 0 to 4 into bin 20. A low of 100 has no bin.
        if (row.Low >= 0 && row.Low <= 99)
            ++r.DesatLowBins[size_t((104 - row.Low) / 5)];
        if (row.Low < ctx.thresholds.eventlevel)
            ++r.EventsBelowLevel;
        // PrLo starts from the first sample, so an event that begins without a pulse reading keeps
        // 0 and gets no row, though the bins above have counted it.
        if (row.PrLo > 0 && row.Low > 0)
            r.eventRows.push_back(std::move(row));
    }
    // Bins 9 to 20 together hold the lows from 59 down to 0.
    for (int j = 9; j <= 20; ++j)
        r.DesatBelow60Count += r.DesatLowBins[size_t(j)];

    ListChartFigures &lc = r.listChart;
    lc.chartTiAxisStart = r.RangeStats.Spo2Min < 60 ? 30 : 60;
    // Bin 0 stays empty by the rule above, so the search starts at bin 1; the 10 added below
    // leaves space over the tallest bar.
    const int largest = *std::max_element(r.DesatLowBins.begin() + 1, r.DesatLowBins.end());
    lc.chartEvLeftMax = largest + 10;
    lc.chartEvAxisStart = 60;
    // Bins 9 to 14 are the lows from 59 down to 30, which an axis starting at 60 would not show.
    if (ev.count > 0
        && std::any_of(r.DesatLowBins.begin() + 9, r.DesatLowBins.begin() + 15, [](int c) { return c > 0; }))
        lc.chartEvAxisStart = 30;
    for (int j = 1; j <= 14; ++j) {
        // A bar stands at the middle of its bin: bin 3, 85 to 89, gives 97.5 - 10 = 87.5, and bin
        // 14 gives 32.5.
        if (r.DesatLowBins[size_t(j)] > 0)
            lc.eventBars.push_back({97.5 - 5.0 * (j - 1), r.DesatLowBins[size_t(j)]});
    }
    return total;
}

} // namespace

QString RangeAnalysis::odiText() const { return formatNumber("%10.2f", OdiValue).trimmed(); }

double RangeAnalysis::spo2Mean() const
{
    if (ValidSampleCount < 1)
        return 0;
    // Divides by the samples that hold a reading, not by all of them: a sum of 287 over 3 gives
    // 95.67, then 956.7, 957 and 95.7.
    return double(roundHalfEven(double(RangeStats.Spo2Sum) / ValidSampleCount * 10)) / 10;
}

double RangeAnalysis::prMean() const
{
    if (PrSampleCount < 1)
        return 0;
    return double(roundHalfEven(double(RangeStats.PrSum) / PrSampleCount * 10)) / 10;
}

RangeIndexes visibleRangeOf(const SampleSeries &spo2)
{
    if (spo2.lastVisible() < spo2.firstVisible())
        return {};
    // AnalyzeSelectedRange() takes the second index as an exclusive end, so the last visible point
    // itself is not part of the run.
    return {spo2.firstVisibleAbove0(), spo2.lastVisible()};
}

RangeAnalysis AnalyzeSelectedRange(const SampleSeries &spo2, const SampleSeries &pr, RangeIndexes range,
                                   bool AnalysisFlag, const AnalysisContext &ctx)
{
    RangeAnalysis r;
    r.AnalysisFlag = AnalysisFlag;
    // The indexes come from window code; the run never leaves the series.
    const int64_t first = std::clamp<int64_t>(range.RangeFirstIndex, 0, spo2.count());
    const int64_t last = std::clamp<int64_t>(range.RangeLastIndex, 0, spo2.count());
    r.RangeFirstIndex = int(first);
    r.RangeLastIndex = int(last);
    // The range is half open: 10 to 70 means the 60 samples 10 to 69. An empty range returns
    // before the event table is touched, with analysed unset.
    const int64_t n = last - first;
    if (n <= 0)
        return r;
    r.analysed = true;
    const EventThresholds &th = ctx.thresholds;

    Samples s;
    s.T = std::span<const MsTime>(spo2.times().data() + first, size_t(n));
    s.SpO2.resize(size_t(n));
    s.PR.resize(size_t(n));
    for (int64_t k = 0; k < n; ++k) {
        const int p = int(first + k);
        s.SpO2[size_t(k)] = spo2.yInt(p);
        // The two series are paired by index, not by time; where the pulse series is shorter, the
        // missing values count as no reading.
        s.PR[size_t(k)] = p < pr.count() ? pr.yInt(p) : 0;
    }

    r.RangeSpanTime = s.T.back() - s.T.front();
    // Starts from the whole span and takes off stretches without readings and jumps of 9 s or
    // more. One jump of 20 s in an otherwise complete hour leaves 3,580 s.
    r.AnalyzedTime = EffectiveRecordTime(s.T, s.SpO2, r.RangeSpanTime, 9);
    r.RangeStartTime = s.T.front();
    r.RangeEndTime = s.T.back();

    Spo2PrStats &st = r.RangeStats;
    // The flags let the first reading set the minimum, so the starting value of the field does not
    // matter.
    bool spo2MinSet = false, prMinSet = false;
    r.ValidSampleCount = int(n);
    for (int64_t k = 0; k < n; ++k) {
        const int32_t v = s.SpO2[size_t(k)];
        const int32_t p = s.PR[size_t(k)];
        if (v != 0) {
            if (!spo2MinSet || v < st.Spo2Min)
                st.Spo2Min = v;
            spo2MinSet = true;
            st.Spo2Sum += v;
        } else {
            // This count starts at n and loses one for each missing reading, while PrSampleCount
            // is counted up.
            --r.ValidSampleCount;
        }
        st.Spo2Max = std::max(st.Spo2Max, v);
        if (p != 0) {
            if (!prMinSet || p < st.PrMin)
                st.PrMin = p;
            prMinSet = true;
            st.PrSum += p;
            ++r.PrSampleCount;
        }
        st.PrMax = std::max(st.PrMax, p);
        if (AnalysisFlag)
            countLevels(r, v, p, th.eventlevel);
    }

    // Used on the failure paths, so that the table does not keep the events of an earlier run. The
    // callers set r.error after it, which makes the original failure win over one from clearing
    // the table.
    auto emptyTable = [&] {
        QString error;
        if (ctx.tables && !ctx.tables->replaceEventInfo({}, &error) && r.error.isEmpty())
            r.error = error;
    };
    QString error;
    // The statistics above are complete by now and go back with the error; the events are not
    // looked for.
    if (!ensureTempFolder(AppPaths::forAppDir(ctx.appDir), ctx.texts.tempCreateFail, &error)) {
        emptyTable();
        r.error = error;
        return r;
    }
    const QString caseId = singleLine(ctx.patient.CaseID);
    const QString name = singleLine(ctx.patient.Name);
    const QString tail = thresholdTail(th);

    EventLists pe;
    TraceWriter trace;
    // A failed open does not end the run here: detection and marks go on, and the outcome is
    // judged at close().
    if (trace.open(ctx.tempFolder() + QStringLiteral("/reportPE.csv"))) {
        trace.writeLine(QStringLiteral(" ID=") + caseId + QStringLiteral(" , name=") + name
                        + QStringLiteral(",ptime = ") + QString::number(th.prtime) + tail);
        trace.writeLine(QStringLiteral("time , Spo2 , Pr , Delta , Event"));
    }
    // Detection has to come before the rest of the trace, since the count line and the rows are
    // written from its result.
    r.PeEventCount = DetectPulseEvents(s.T, s.PR, th.prchange, th.prtime, AnalysisFlag, pe);
    for (int e = 1; e <= pe.count; ++e)
        r.peMarks.push_back(s.T[size_t(pe.EventStart[size_t(e)])]);
    trace.writeLine(QStringLiteral("PeCnt = ") + QString::number(r.PeEventCount));
    if (AnalysisFlag) {
        writeSampleTraceRows(trace, SampleTraceKind::Pulse, s.T, s.SpO2, s.PR, pe, th.prchange);
        MsTime sum = 0;
        for (int e = 1; e <= pe.count; ++e)
            sum += s.T[size_t(pe.EventEnd[size_t(e)])] - s.T[size_t(pe.EventStart[size_t(e)])];
        trace.writeLine(sumLine(sum, ctx.FormatDate));
    }
    if (!trace.close()) {
        emptyTable();
        r.error = trace.error();
        return r;
    }

    EventLists se;
    // The same writer serves both files, so the pulse trace must be closed before this open.
    if (trace.open(ctx.tempFolder() + QStringLiteral("/reportSE.csv"))) {
        trace.writeLine(QStringLiteral(" ID =") + caseId + QStringLiteral(", name =") + name
                        + QStringLiteral(" , ptime = ") + QString::number(th.prtime) + tail);
        trace.writeLine(QStringLiteral("time , Spo2 , Pr , Delta , Event"));
    }
    r.SeEventCount = DetectDesatEvents(s.T, s.SpO2, th.spo2drop, th.spo2time, AnalysisFlag, se);
    trace.writeLine(QStringLiteral(" iSeCnt = ") + QString::number(r.SeEventCount));
    // The test on the time avoids a division by zero when nothing was analysed. 20 events in 7.5 h
    // are 2.667 an hour, then 266.7, 267 and 2.67.
    if (r.SeEventCount > 0 && r.AnalyzedTime > 0) {
        const double hours = double(r.AnalyzedTime) / 3'600'000.0;
        r.OdiValue = double(roundHalfEven(r.SeEventCount / hours * 100)) / 100;
    }
    for (int e = 1; e <= se.count; ++e)
        r.seMarks.push_back(s.T[size_t(se.EventStart[size_t(e)])]);
    if (AnalysisFlag) {
        writeSampleTraceRows(trace, SampleTraceKind::Desat, s.T, s.SpO2, s.PR, se, th.spo2drop);
        const MsTime total = collectDesaturations(r, s, se, ctx);
        trace.writeLine(sumLine(total, ctx.FormatDate));
    }
    if (!trace.close()) {
        // The rows were already collected, so they are dropped to make the result agree with the
        // emptied table.
        r.eventRows.clear();
        emptyTable();
        r.error = trace.error();
        return r;
    }

    // Runs without AnalysisFlag too; no rows were collected then, so the call just empties the
    // table.
    if (ctx.tables && !ctx.tables->replaceEventInfo(r.eventRows, &error))
        r.error = error;
    return r;
}

RecordFileEvents AnalyzeRecordFileEvents(const QString &path, const AnalysisContext &ctx)
{
    RecordFileEvents r;
    // A missing file is not an error: ran stays false and the error text empty. This function does
    // not write to the event tables.
    if (!QFileInfo(path).isFile())
        return r;
    r.ran = true;
    if (!ensureTempFolder(AppPaths::forAppDir(ctx.appDir), ctx.texts.tempCreateFail, &r.error))
        return r;

    // The reader clamps Datacnt to the record's capacity.
    auto record = std::make_unique<records::TSpO2RecordFile>();
    if (!records::readSpO2Record(path, *record, &r.error))
        return r;
    const int n = std::max(record->Datacnt, 0);
    Samples s;
    std::vector<MsTime> times(static_cast<size_t>(n));
    const MsTime start = toMs(record->JH_time);
    // The record holds no time per sample, so times are built from its start and speed, the
    // seconds between samples: at speed 4, sample 3 lies 12 s after the start. The 64-bit index
    // keeps the product from overflowing.
    for (int k = 0; k < n; ++k)
        times[size_t(k)] = start + int64_t(k) * record->speed * 1000;
    // The view points into the local vector, which must not be resized from here on.
    s.T = times;
    s.SpO2.assign(record->spo2.begin(), record->spo2.begin() + n);
    s.PR.assign(record->pr.begin(), record->pr.begin() + n);

    const EventThresholds &th = ctx.thresholds;
    const QString header = QStringLiteral(" ID = ") + singleLine(ctx.patient.CaseID) + QStringLiteral(", name =")
                           + singleLine(ctx.patient.Name) + QStringLiteral(" , ptime = ") + QString::number(th.prtime)
                           + thresholdTail(th);
    const QString columns = QStringLiteral("time , Spo2 , Pr , Delta , Event");

    // One event kind: its trace file, count and marks. False when the trace
    // could not be written.
    auto traceEvents = [&](const QString &file, const QString &countLabel, SampleTraceKind kind, int change,
                           auto detect, int &count, std::vector<MsTime> &marks) {
        TraceWriter trace;
        // Unlike the range analysis, a trace that cannot be opened stops this kind before
        // detection, leaving its count and marks untouched.
        if (!trace.open(ctx.tempFolder() + file)) {
            r.error = trace.error();
            return false;
        }
        trace.writeLine(header);
        trace.writeLine(columns);
        EventLists ev;
        count = detect(ev);
        for (int e = 1; e <= ev.count; ++e)
            marks.push_back(s.T[size_t(ev.EventStart[size_t(e)])]);
        trace.writeLine(countLabel + QString::number(count));
        writeSampleTraceRows(trace, kind, s.T, s.SpO2, s.PR, ev, change);
        if (!trace.close()) {
            r.error = trace.error();
            return false;
        }
        return true;
    };
    const bool pulseTraced = traceEvents(
        QStringLiteral("/record_PE.csv"), QStringLiteral(" pe_cnt = "), SampleTraceKind::Pulse, th.prchange,
        [&](EventLists &ev) { return DetectPulseEvents(s.T, s.PR, th.prchange, th.prtime, true, ev); }, r.peCount,
        r.peMarks);
    // Desaturations are skipped after a failed pulse trace, so the first error stays in r.error.
    // The second result needs no check, because the lambda has already stored its error.
    if (pulseTraced) {
        traceEvents(
            QStringLiteral("/record_SE.csv"), QStringLiteral(" se_cnt = "), SampleTraceKind::Desat, th.spo2drop,
            [&](EventLists &ev) { return DetectDesatEvents(s.T, s.SpO2, th.spo2drop, th.spo2time, true, ev); },
            r.seCount, r.seMarks);
    }
    return r;
}

} // namespace tl::analysis
