/*
 * Turns record files into timed SpO2 and pulse-rate points, for a trend over many records or a
 * chart of one. Both ways end in appendRecordSamples, which gives both series a point or a null
 * for each sample it keeps, so they grow in step. For the trend, loadTrend sorts the rows and
 * feeds them to one TrendLoader, whose m_previousEnd decides between a break, a plain join and an
 * overlap. Records must therefore reach the loader in start order.
 */
#include "review/reviewwindow/trenddata.h"

#include "spo2record.h"

#include <QFile>

#include <algorithm>
#include <limits>

namespace tl::review {

void Spo2PageSeries::clearTrend()
{
    ss_spo2.clear();
    ss_pr.clear();
    ss_se.clear();
    ss_pe.clear();
}

void Spo2PageSeries::clearRecord()
{
    spo2line.clear();
    prline.clear();
    seline.clear();
    peline.clear();
}

void appendRecordSamples(const records::TSpO2RecordFile &rec, SampleSeries &spo2, SampleSeries &pr, AxisLimits &axis,
                         MsTime after)
{
    // readFrom clamps Datacnt; a record built in memory is clamped here too.
    const int count = std::clamp(rec.Datacnt, 0, records::TSpO2RecordFile::kMaxSamples);
    const MsTime start = toMs(rec.JH_time);
    // speed is the sample interval in seconds: at speed 2, sample 3 lies 6000 ms after the start.
    const MsTime step = MsTime(rec.speed) * 1000;
    spo2.reserve(spo2.count() + count);
    pr.reserve(pr.count() + count);
    for (int k = 0; k < count; ++k) {
        const MsTime t = start + k * step;
        if (t <= after)
            continue;
        const int s = rec.spo2[size_t(k)];
        if (s >= 1 && s <= 100) {
            spo2.addPoint(t, s);
            if (s <= axis.spo2Min)
                axis.spo2Min = s - 5;
        } else
            spo2.addNull(t);
        const int p = rec.pr[size_t(k)];
        if (p > 0) {
            pr.addPoint(t, p);
            if (p <= axis.prMin)
                axis.prMin = p - 5;
            else if (p >= axis.prMax)
                axis.prMax = p + 5;
        } else
            pr.addNull(t);
    }
}

bool TrendLoader::appendRecord(const records::TSpO2RecordFile &rec)
{
    const MsTime start = toMs(rec.JH_time);
    const bool drawn = m_previousEnd != 0;
    // A start equal to the previous end counts as an overlap, since that moment already has its
    // sample.
    const bool overlaps = drawn && start <= m_previousEnd;
    if (drawn && start - m_previousEnd >= kBreakMs) {
        // The gap is at least 9 s here, so a null 1 s before the start still falls after the last
        // drawn sample.
        m_series.ss_pr.addNull(start - 1000);
        m_series.ss_spo2.addNull(start - 1000);
    }
    const int count = std::clamp(rec.Datacnt, 0, records::TSpO2RecordFile::kMaxSamples);
    // The first sample sits at the start itself, hence count - 1: 9600 samples at 1 s from
    // 22:00:00 end at 00:39:59.
    const MsTime end = start + MsTime(count - 1) * rec.speed * 1000;
    if (overlaps)
        appendRecordSamples(rec, m_series.ss_spo2, m_series.ss_pr, m_axis, m_previousEnd);
    else
        appendRecordSamples(rec, m_series.ss_spo2, m_series.ss_pr, m_axis);
    // A record lying wholly inside the drawn span must not pull the end back, or the next one
    // could repeat times.
    m_previousEnd = overlaps ? std::max(m_previousEnd, end) : end;
    return overlaps;
}

bool TrendLoader::appendFile(const QString &path, LoadReport &report)
{
    if (path.isEmpty() || !QFile::exists(path)) {
        ++report.missing;
        return false;
    }
    static records::TSpO2RecordFile rec; // 80 kB: not on the stack
    rec = {};
    if (!records::readSpO2Record(path, rec)) {
        report.unreadable.append(path);
        return false;
    }
    // Set only after a good read, so lastOverlapped() speaks for this file only when true is
    // returned.
    m_lastOverlapped = appendRecord(rec);
    ++report.loaded;
    return true;
}

LoadReport loadTrend(const QString &dataDir, const QList<RecordRow> &rows, Spo2PageSeries &series, AxisLimits &axis)
{
    series.clearTrend();
    // One reservation for the whole trend: a record holds at most one sample
    // per second of its listed span (and no more than a record can), plus the
    // break before it. A span listed too short only means the series grows.
    qint64 bound = 0;
    for (const RecordRow &row : rows) {
        const double seconds = (row.Finish - row.Start) * 86'400.0;
        // Both ends hold a sample, hence + 1: a span of 9599 s needs 9600. A finish before the
        // start counts as none.
        const double samples = std::clamp(seconds + 1.0, 0.0, double(records::TSpO2RecordFile::kMaxSamples));
        bound += qint64(samples) + 1;
    }
    const int reserve = int(std::min<qint64>(bound, std::numeric_limits<int>::max()));
    series.ss_spo2.reserve(reserve);
    series.ss_pr.reserve(reserve);
    TrendLoader loader(series);
    LoadReport report;
    QList<RecordRow> byStart = rows;
    std::stable_sort(byStart.begin(), byStart.end(),
                     [](const RecordRow &a, const RecordRow &b) { return toMs(a.Start) < toMs(b.Start); });
    const RecordRow *previous = nullptr;
    for (const RecordRow &row : byStart) {
        if (!loader.appendFile(recordFilePath(dataDir, row.IndexNo, row.TFileName), report))
            continue;
        if (loader.lastOverlapped() && previous)
            report.overlaps.append({*previous, row});
        // A skipped file does not get here, so an overlap is paired with the last row that loaded.
        previous = &row;
    }
    axis = loader.axis();
    series.ss_spo2.showAll();
    series.ss_pr.showAll();
    return report;
}

// Appends to spo2line and prline without emptying them; clearRecord() does that. A missing file
// leaves info.error empty.
RecordChartInfo loadRecordChart(const QString &path, Spo2PageSeries &series)
{
    RecordChartInfo info;
    if (path.isEmpty() || !QFile::exists(path))
        return info;
    static records::TSpO2RecordFile rec;
    rec = {};
    if (!records::readSpO2Record(path, rec, &info.error))
        return info;
    info.loaded = true;
    info.mode = rec.mode == 0 || rec.mode > 3 ? 1 : rec.mode;
    info.speed = rec.speed;
    appendRecordSamples(rec, series.spo2line, series.prline, info.axis);
    return info;
}

void setEventMarks(SampleSeries &marks, const std::vector<MsTime> &starts)
{
    marks.clear();
    marks.reserve(int(starts.size()));
    for (MsTime t : starts)
        marks.addPoint(t, 2.5);
}

} // namespace tl::review
