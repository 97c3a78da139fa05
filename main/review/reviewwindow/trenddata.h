#pragma once

#include "charts/model/sampleseries.h"
#include "review/reviewwindow/reviewrepository.h"
#include "tl/datetime.h"

#include <QList>
#include <QPair>
#include <QStringList>
#include <limits>
#include <vector>

namespace tl::records {
struct TSpO2RecordFile;
}

namespace tl::review {

using charts::SampleSeries;

// The series of page 1, named after its chart series. The charts and the
// range analysis read these objects; nothing copies them.
struct Spo2PageSeries {
    SampleSeries ss_spo2, ss_pr, ss_se, ss_pe;     // trend
    SampleSeries spo2line, prline, seline, peline; // one record
    void clearTrend();
    void clearRecord();
};

// Left-axis limits that the loaders widen to the data.
struct AxisLimits {
    double spo2Min = 50;
    double prMin = 40;
    double prMax = 210;
};

// Appends the samples of one record: a sample is drawn when SpO2 is 1..100
// (pulse rate above 0), otherwise it is a null point; a value at or below the
// axis minimum lowers it to value - 5, a rate at or above the maximum raises
// it to rate + 5.
// Samples at or before `after` (ms) are left out: the part of a record that
// overlaps the one drawn before it.
void appendRecordSamples(const records::TSpO2RecordFile &rec, SampleSeries &spo2, SampleSeries &pr, AxisLimits &axis,
                         MsTime after = std::numeric_limits<MsTime>::min());

// What a record file load reports. A missing file is skipped silently (the
// trend shows a gap); a file that cannot be read (shorter than one record,
// an I/O error) is listed in `unreadable` and the other files still load.
struct LoadReport {
    int loaded = 0;
    int missing = 0;
    QStringList unreadable;
    // Records that start before the previous record (in start order) ends:
    // the trend shows each from the previous one's end. Pairs of (previous,
    // overlapping) rows.
    QList<QPair<RecordRow, RecordRow>> overlaps;
};

// The trend over all records: files in start order, the line broken by a
// null point one second before a record that starts 9 s or more after the
// previous record's last sample. A record that starts at or before the last
// sample drawn so far continues the line after that sample, so the times of
// the trend never go back.
class TrendLoader
{
public:
    static constexpr MsTime kBreakMs = 9'000;
    explicit TrendLoader(Spo2PageSeries &series) : m_series(series) { }
    // False when the file is missing or unreadable (counted in the report).
    bool appendFile(const QString &path, LoadReport &report);
    // True when the record overlaps what was drawn before it.
    bool appendRecord(const records::TSpO2RecordFile &rec);
    MsTime previousRecordEnd() const { return m_previousEnd; }
    bool lastOverlapped() const { return m_lastOverlapped; }
    AxisLimits &axis() { return m_axis; }

private:
    Spo2PageSeries &m_series;
    MsTime m_previousEnd = 0;
    bool m_lastOverlapped = false;
    AxisLimits m_axis;
};

// Loads every record row's file of the patient folder onto the trend, in
// start order whatever the order of `rows` (the grid may be sorted by any
// column).
LoadReport loadTrend(const QString &dataDir, const QList<RecordRow> &rows, Spo2PageSeries &series, AxisLimits &axis);

// The one-record chart: axes reset to 40..210 and 50, the mode (1..3; 0 or
// above 3 reads as 1) and the sample interval for the read-out row.
struct RecordChartInfo {
    bool loaded = false;
    QString error; // set when the file exists but cannot be read
    int mode = 1;
    int speed = 0;
    AxisLimits axis;
};
RecordChartInfo loadRecordChart(const QString &path, Spo2PageSeries &series);

// Event marks: one point of y 2.5 per event start.
void setEventMarks(SampleSeries &marks, const std::vector<MsTime> &starts);

} // namespace tl::review
