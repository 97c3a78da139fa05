/*
 * Turns the visible part of the sleep series into counts, shares, hourly indexes, label texts,
 * marker series, trace files and table rows. The analysis routines each narrow their series to an
 * analysed range, leave early when it is empty, and put what they find into the SleepResults
 * passed in. The two event routines open a trace before they detect and close it before they hand
 * rows to the tables, so a trace failure ends them with r.error set and the range labels already
 * filled. Only some results are reset here, so each run needs a fresh SleepResults to keep old
 * values from showing through.
 */
#include "tl/apppaths.h"
#include "review/analysis/sleepanalysis.h"

#include "review/analysis/effectivetime.h"
#include "review/analysis/sampletrace.h"
#include "review/analysis/sleepevents.h"
#include "review/analysis/tracefile.h"
#include "tl/dateformat.h"
#include "tl/numbers.h"

#include <cmath>

namespace tl::analysis {

namespace {

constexpr MsTime kMarkerGapMs = 20; // keeps the next event's bar from joining this one

// The analysed part of a series: from the first visible point above 0 to
// the last visible point, which is not itself analysed.
struct SeriesRange {
    bool ok = false; // at least one point to analyse
    int first = 0;
    int last = 0;
    RangeTimes times;
};

SeriesRange seriesRange(const SampleSeries &s)
{
    SeriesRange r;
    if (s.lastVisible() < s.firstVisible())
        return r;
    // Leading points at 0 are skipped, and last - first is the number of analysed points. With
    // visible indexes 0 to 100 and the first value above 0 at 10, that is 90 points, 10 to 99.
    r.first = s.firstVisibleAbove0();
    r.last = s.lastVisible();
    // The times are set before the size check, so a caller can still use them when ok stays false,
    // as BodyStateSummary does. A single usable point ends that way, since it is also the last
    // one.
    r.times.start = s.ms(r.first);
    if (r.last >= 1)
        r.times.end = s.ms(r.last - 1);
    if (r.last - r.first <= 0)
        return r;
    r.ok = true;
    r.times.span = r.times.end - r.times.start;
    // effectiveTime gets a pointer to the first analysed point and counts k from 0, so the
    // callback adds r.first to reach the matching value. Without that shift it would test the
    // wrong points.
    r.times.analyzed = effectiveTime(
        s.times().data() + r.first, r.last - r.first, [&](int64_t k) { return s.yInt(int(r.first + k)) > 0; },
        r.times.span, 2);
    return r;
}

QString rowName(const AnalysisContext &ctx, const SampleSeries &body, MsTime t)
{
    // The state number is used directly as the index, with 1 restful, 2 restless and 3 awake.
    return ctx.texts.BodyStateNames[size_t(bodyStateAt(body, t))];
}

// Opens the next rotating trace of an event kind and writes its header:
// patient, least duration and the kind's own thresholds, then the columns.
bool openEventTrace(TraceWriter &trace, const AnalysisContext &ctx, const QString &prefix, const QString &thresholds,
                    const QString &columns, SleepResults &r)
{
    // The folder must exist before a trace can be opened in it. Both failures leave their text in
    // r.error, so the caller only has to return.
    if (!ensureTempFolder(AppPaths::forAppDir(ctx.appDir), ctx.texts.tempCreateFail, &r.error))
        return false;
    if (!trace.open(rotatingTraceFile(ctx.tempFolder(), prefix))) {
        r.error = trace.error();
        return false;
    }
    trace.writeLine(QStringLiteral(" ID=") + singleLine(ctx.patient.CaseID) + QStringLiteral(" , name=")
                    + singleLine(ctx.patient.Name) + QStringLiteral(" , stime = ")
                    + QString::number(ctx.thresholds.respdur) + thresholds);
    trace.writeLine(columns);
    return true;
}

// One row per point first .. last: time with milliseconds, value, and the
// tags of each tag group in turn (apneas before hypopneas).
struct TagGroup {
    std::vector<TraceTag> tags;
    const char *const *names;
    // Index of the first tag not yet written. It only moves forward, so the tags must be sorted by
    // row.
    size_t next = 0;
};

void writeSeriesRows(TraceWriter &out, const SampleSeries &s, int first, int last, std::vector<TagGroup> &groups)
{
    for (int p = first; p <= last; ++p) {
        QByteArray &line = out.line();
        appendTraceTime(line, s.ms(p), true);
        line += " , ";
        appendShortest(line, s.y(p));
        for (TagGroup &g : groups) {
            // Passes over tags of rows before the current one. One left standing would block the
            // cursor and hide every later tag of its group.
            while (g.next < g.tags.size() && g.tags[g.next].row < p)
                ++g.next;
            // Tags on the same row are written together, so a second one of the group is not lost.
            while (g.next < g.tags.size() && g.tags[g.next].row == p) {
                line += " , ";
                out.number(g.tags[g.next].event);
                line += g.names[g.tags[g.next].kind];
                ++g.next;
            }
        }
        out.endLine();
    }
}

// Adds one row per event of a type; returns the index of the longest row
// (the first of equally long ones) or -1.
int addRespRows(SleepResults &r, const SleepViewSeries &series, const EventLists &ev, const QString &type,
                int itemOffset, const AnalysisContext &ctx)
{
    const SampleSeries &resp = series.ss_respA;
    const bool withSpo2 = !series.ss_snuSpo2A.isEmpty();
    int longest = -1;
    MsTime longestDuration = 0;
    // Events sit in slots 1 to count, so e is both the slot and the event's number within its
    // type.
    for (int e = 1; e <= ev.count; ++e) {
        SnuEventRow row;
        // ItemNo runs on through the whole table, while EventNo restarts with each type. After 6
        // hypopneas the first apnea gets ItemNo 7 and EventNo 1.
        row.ItemNo = itemOffset + e;
        row.EventNo = e;
        row.StartTi = resp.ms(ev.EventStart[size_t(e)]);
        row.EndTi = resp.ms(ev.EventEnd[size_t(e)]);
        row.Duration = row.EndTi - row.StartTi;
        row.EType = type;
        if (withSpo2) {
            // An extreme of 0 means that the window held no usable reading. The field then stays
            // unset, so a missing value cannot pass for a measured 0.
            const WindowExtremes w = EventWindowExtremes(series.ss_snuSpo2A, series.ss_snuPrA, row.StartTi, row.EndTi);
            if (w.minSpo2 > 0)
                row.MinSpo2 = w.minSpo2;
            if (w.maxPr > 0)
                row.MaxPr = w.maxPr;
            if (w.minPr > 0)
                row.MinPr = w.minPr;
        }
        row.Body2 = rowName(ctx, series.ss_bodyA, row.StartTi);
        if (row.Duration > longestDuration) {
            longestDuration = row.Duration;
            // The row is not in the list yet, so the present size is the index it will get. That
            // index also counts the rows of a type added earlier. An event of 0 ms never gets
            // here.
            longest = int(r.snuEventRows.size());
        }
        r.snuEventRows.push_back(std::move(row));
    }
    // The mark waits until all rows are in, because a later one may prove longer. It carries the
    // type, since hypopneas and apneas each have their own longest row in the same table.
    if (longest >= 0)
        r.snuEventRows[size_t(longest)].MaxDur = type + QLatin1Char(' ') + ctx.texts.stYes;
    return longest;
}

void addRespMarkers(SampleSeries &marks, const SampleSeries &resp, const EventLists &ev, double height)
{
    for (int e = 1; e <= ev.count; ++e) {
        const MsTime start = resp.ms(ev.EventStart[size_t(e)]);
        const MsTime end = resp.ms(ev.EventEnd[size_t(e)]);
        // Two points at one height make a level bar over the event. With the null point that is
        // three points an event.
        marks.addPoint(start, height);
        marks.addPoint(end, height);
        marks.addNull(end + kMarkerGapMs);
    }
}

} // namespace

QString SleepResults::ahiText() const { return indexText(ApneaIndexValue + HypopneaIndexValue); }

void BodyStateSummary(const SleepViewSeries &series, const AnalysisContext &ctx, SleepResults &r)
{
    const auto &names = ctx.texts.BodyStateNames;
    SleepEventLabels &l = r.labels;
    // The dashes go in first, so an early return leaves them standing.
    l.lblAwake = names[3] + QStringLiteral(" --");
    l.lblRestless = names[2] + QStringLiteral(" --");
    l.lblRestful = names[1] + QStringLiteral(" --");

    const SampleSeries &body = series.ss_bodyA;
    const SeriesRange range = seriesRange(body);
    r.BodyStartTime = range.times.start;
    r.BodyEndTime = range.times.end;
    if (!range.ok)
        return;
    const BlockLabels b = blockLabels(range.times, ctx.FormatDate);
    l.lblBodyStEnd = b.start + QStringLiteral(" - ") + b.end;
    r.BodySpanTime = range.times.span;
    r.BodyAnalyzedTime = range.times.analyzed;
    l.lblDurationV0 = b.duration;
    l.lblAnalyzedV0 = b.analyzed;

    r.BodyStateCounts = {};
    // Counts through the last visible point, which the analysed range leaves out. Points at 0 are
    // dropped by the test on y.
    for (int i = body.firstVisible(); i <= body.lastVisible(); ++i) {
        // Whole states only: a stray fractional value has no counter.
        const double y = body.y(i);
        const int state = body.yInt(i);
        // The test on state guards the index: a value of 0.5 passes y > 0 but becomes state 0,
        // which would index below the array.
        if (y > 0 && y < 4 && state >= 1 && state <= 3)
            ++r.BodyStateCounts[size_t(state - 1)];
    }
    r.BodyStateTotal = r.BodyStateCounts[0] + r.BodyStateCounts[1] + r.BodyStateCounts[2];
    auto share = [&](int state) {
        if (r.BodyStateTotal < 1)
            return names[size_t(state)] + QStringLiteral(" --");
        // Divides by the counted points, not by all visible ones, so the three shares add up to
        // 100. Counts of 3, 0 and 1 give 75, 0 and 25 percent.
        const double pct = double(r.BodyStateCounts[size_t(state - 1)]) / r.BodyStateTotal * 100;
        return names[size_t(state)] + QLatin1Char(' ') + formatNumber("%5.2f", pct) + QLatin1Char('%');
    };
    l.lblAwake = share(3);
    l.lblRestless = share(2);
    l.lblRestful = share(1);
}

void AnalyzeSnoreEvents(const SleepViewSeries &series, bool AnalysisFlag, const AnalysisContext &ctx, SleepResults &r)
{
    // Cleared ahead of every return, so a run without a usable range shows no markers from an
    // earlier one.
    r.ss_snoreEA.clear();
    const SampleSeries &snore = series.ss_snoreA;
    const SeriesRange range = seriesRange(snore);
    if (!range.ok)
        return;
    r.labels.block2 = blockLabels(range.times, ctx.FormatDate);

    const EventThresholds &th = ctx.thresholds;
    TraceWriter trace;
    if (!openEventTrace(trace, ctx, QStringLiteral("snEv"),
                        QStringLiteral(" , snoreVal = ") + QString::number(th.snore),
                        QStringLiteral("time , Snore , Event"), r))
        return;

    EventLists ev;
    // The count leaves out the last visible point, in step with the analysed time. The positions
    // that come back are indexes into the whole series, not offsets from range.first, so they can
    // be passed to snore.ms as they are.
    r.SnoreEventCount = DetectSnoreEvents(snore, range.first, range.last - range.first, th.snore, th.respdur, ev);
    // The rate is per hour of analysed time, not of the whole span.
    r.SnoreIndexValue = perHourIndex(r.SnoreEventCount, range.times.analyzed);
    trace.writeLine(QStringLiteral("snoreEvCnt = ") + QString::number(r.SnoreEventCount));
    r.labels.lblSnoreCntV = QString::number(r.SnoreEventCount);
    r.labels.lblSnoreIV = indexText(r.SnoreIndexValue);
    for (int e = 1; e <= ev.count; ++e)
        r.ss_snoreEA.addPoint(snore.ms(ev.EventStart[size_t(e)]), 1000.0);

    // Decides both whether the trace gets a row for each point and whether the event table is
    // built afterwards.
    const bool detail = AnalysisFlag && th.csvf == -1;
    if (detail) {
        static const char *const names[] = {" snEvent_Start", " snEvent_end"};
        std::vector<TagGroup> groups{{collectTags({&ev.EventStart, &ev.EventEnd}, ev.count, true), names}};
        writeSeriesRows(trace, snore, range.first, range.last, groups);
    }
    if (!trace.close()) {
        r.error = trace.error();
        return;
    }
    if (!detail)
        return;

    // Only detailed runs get here; after other runs the rows and the table keep what they held.
    r.snoreEventRows.clear();
    int longest = -1;
    MsTime longestDuration = 0;
    for (int e = 1; e <= ev.count; ++e) {
        SnoreEventRow row;
        row.EventNo = e;
        row.PosSt = ev.EventStart[size_t(e)];
        row.PosEnd = ev.EventEnd[size_t(e)];
        row.StartTi = snore.ms(row.PosSt);
        row.EndTi = snore.ms(row.PosEnd);
        row.Duration = row.EndTi - row.StartTi;
        row.Body2 = rowName(ctx, series.ss_bodyA, row.StartTi);
        if (row.Duration > longestDuration) {
            longestDuration = row.Duration;
            // The list started empty, so event e lies at index e - 1.
            longest = e - 1;
        }
        r.snoreEventRows.push_back(std::move(row));
    }
    if (longest >= 0)
        r.snoreEventRows[size_t(longest)].MaxDur = ctx.texts.stYes;
    QString error;
    // Without tables only the rows in r are filled. r.error is touched on failure alone, so a
    // successful write does not wipe an earlier message.
    if (ctx.tables && !ctx.tables->replaceSnoreEvents(r.snoreEventRows, &error))
        r.error = error;
}

void RespRateSummary(const SleepViewSeries &series, const AnalysisContext &ctx, SleepResults &r)
{
    const SampleSeries &rr = series.ss_rrA;
    const SeriesRange range = seriesRange(rr);
    if (!range.ok)
        return;
    int64_t sum = 0;
    int number = 0;
    r.RrMin = r.RrMax = 0;
    // Includes the last visible point, unlike event detection, so the final rate counts as well.
    for (int p = range.first; p <= range.last; ++p) {
        const int v = rr.yInt(p);
        if (v > 0) {
            // A minimum of 0 means none found yet, so the first positive rate is taken whatever
            // its size.
            if (r.RrMin == 0 || v < r.RrMin)
                r.RrMin = v;
            sum += v;
            ++number;
        }
        r.RrMax = std::max(r.RrMax, v);
    }
    if (number > 0) {
        // Rates of 0 are in neither sum nor number, so gaps do not pull the mean down. Halves go
        // to the even neighbour: 12.5 becomes 12 and 13.5 becomes 14.
        r.RrMean = int(roundHalfEven(double(sum) / number));
        r.labels.lblRrMinV = QString::number(r.RrMin);
        r.labels.lblRrMaxV = QString::number(r.RrMax);
        r.labels.lblRrAveV = QString::number(r.RrMean);
        r.lblLrr = QStringLiteral("L: ") + QString::number(r.RrMin);
        r.lblHrr = QStringLiteral("H: ") + QString::number(r.RrMax);
        r.lblMrr = QStringLiteral("M: ") + QString::number(r.RrMean);
    }
    r.labels.block4 = blockLabels(range.times, ctx.FormatDate);
}

void AnalyzeRespEvents(const SleepViewSeries &series, bool AnalysisFlag, const AnalysisContext &ctx, SleepResults &r)
{
    r.ss_HYP.clear();
    r.ss_APN.clear();
    const SampleSeries &resp = series.ss_respA;
    const SeriesRange range = seriesRange(resp);
    if (!range.ok)
        return;
    r.labels.block = blockLabels(range.times, ctx.FormatDate);

    const EventThresholds &th = ctx.thresholds;
    TraceWriter trace;
    if (!openEventTrace(trace, ctx, QStringLiteral("hypEv"),
                        QStringLiteral(" , apnVal = ") + QString::number(th.apnea) + QStringLiteral(" , hypVal = ")
                            + QString::number(th.hypopnea),
                        QStringLiteral("time , Resp , Event"), r))
        return;

    const int count = range.last - range.first;
    EventLists apn, hyp;
    // Apneas must be found first. The hypopnea detector reads the finished list and accepts no
    // start or inner point that lies in an apnea, so the same stretch is not counted as both. In
    // the other order it would see an empty list.
    r.ApnEventCount = DetectApneaEvents(resp, range.first, count, th.apnea, th.respdur, apn);
    trace.writeLine(QStringLiteral("apnEvCnt = ") + QString::number(r.ApnEventCount));
    r.HypEventCount = DetectHypopneaEvents(resp, range.first, count, th.hypopnea, th.respdur, apn, hyp);
    trace.writeLine(QStringLiteral("hypEvCnt = ") + QString::number(r.HypEventCount));

    r.ApneaIndexValue = perHourIndex(r.ApnEventCount, range.times.analyzed);
    r.HypopneaIndexValue = perHourIndex(r.HypEventCount, range.times.analyzed);
    SleepEventLabels &l = r.labels;
    l.lblAPNiV = indexText(r.ApneaIndexValue);
    l.lblHYPiV = indexText(r.HypopneaIndexValue);
    l.lblAHIv = r.ahiText();
    l.lblHYPcntV = QString::number(r.HypEventCount);
    l.lblAPNcntV = QString::number(r.ApnEventCount);

    if (AnalysisFlag && th.csvf == -1) {
        static const char *const apnNames[] = {" apnEvent_Start", " apnEvent_end"};
        static const char *const hypNames[] = {" hypEvent_Start", " hypEvent_end"};
        // Each kind keeps its own cursor and names, because the events of the two kinds can
        // alternate through the night.
        std::vector<TagGroup> groups{{collectTags({&apn.EventStart, &apn.EventEnd}, apn.count, true), apnNames},
                                     {collectTags({&hyp.EventStart, &hyp.EventEnd}, hyp.count, true), hypNames}};
        writeSeriesRows(trace, resp, range.first, range.last, groups);
    }
    if (!trace.close()) {
        r.error = trace.error();
        return;
    }

    // Unlike the snore rows, these are rebuilt whatever AnalysisFlag and csvf say.
    r.snuEventRows.clear();
    // Hypopneas go in first with offset 0, and their count is then the offset of the apneas. A
    // change of order needs a change of offsets too.
    const int longestHyp = addRespRows(r, series, hyp, QStringLiteral("HYP"), 0, ctx);
    if (longestHyp >= 0) {
        r.LongestHypStart = r.snuEventRows[size_t(longestHyp)].StartTi;
        r.LongestHypDuration = r.snuEventRows[size_t(longestHyp)].Duration;
    }
    const int longestApn = addRespRows(r, series, apn, QStringLiteral("APN"), r.HypEventCount, ctx);
    if (longestApn >= 0) {
        r.LongestApnStart = r.snuEventRows[size_t(longestApn)].StartTi;
        r.LongestApnDuration = r.snuEventRows[size_t(longestApn)].Duration;
    }
    QString error;
    if (ctx.tables && !ctx.tables->replaceSnuEvents(r.snuEventRows, &error))
        r.error = error;

    // A failed table write does not stop the markers, which need only the event lists. The two
    // heights keep the kinds apart when drawn together.
    addRespMarkers(r.ss_HYP, resp, hyp, 2548.0);
    addRespMarkers(r.ss_APN, resp, apn, 2248.0);
}

} // namespace tl::analysis
