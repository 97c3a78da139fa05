#pragma once

#include "charts/model/sampleseries.h"
#include "tl/datetime.h"

#include <QString>

#include <functional>
#include <vector>

namespace tl::sleepview {

using charts::SampleSeries;
using charts::SleepViewSeries;

// Every series of the sleep page: the six the loader fills (shared with the
// analyses) and the marker series the analyses fill.
struct SleepPageSeries {
    SleepViewSeries data;              // ss_snuSpo2A, ss_snuPrA, ss_bodyA, ss_respA, ss_snoreA, ss_rrA
    SampleSeries ss_snuSeA, ss_snuPeA; // desaturation and pulse-rate event marks
    SampleSeries ss_snoreEA, ss_HYP, ss_APN;
    void clear();
};

// One selected sleep file, in the selection's order (StartTi ascending).
struct SleepFileRef {
    int CureNo = 0;
    QString path;         // checked plain name inside the patient folder
    bool Snuffle = false; // 166-byte records with respiration and snore; else 868-byte
};

enum class LoadStatus {
    Loaded,
    NothingSelected,
    SpanTooLong, // the selection spans more than the allowed span: nothing read
    Overlap,     // two recordings overlap in time: nothing loaded
    FileError,   // a sleep file or the load log cannot be read or written: nothing kept
};

struct LoadOutcome {
    LoadStatus status = LoadStatus::NothingSelected;
    QString file; // the file of a FileError or the later file of an Overlap
    int filesRead = 0;
};

struct LoadOptions {
    TDateTime SleepSelStart = 0;
    TDateTime SleepSelEnd = 0;
    TDateTime SleepMaxSpan = 1.0;
    QString appDir;                                    // the log goes to <appDir>/temp/SnoreChart<n>.txt
    QString FormatDate = QStringLiteral("yyyy/MM/dd"); // date pattern of the log lines
    std::function<TDateTime()> now;                    // clock of the log lines (default: the wall clock)
    std::function<void(int)> fileDone;                 // after each file, with the number read so far
};

// Record sizes of the two kinds of sleep file.
inline constexpr int kSnuRecordSize = 166;
inline constexpr int kPpgRecordSize = 868;
// Gaps that break a line: more than 3 s between seconds, more than 2 s
// between samples of the 25 Hz series.
inline constexpr MsTime kSecondGapMs = 3000;
inline constexpr MsTime kSampleGapMs = 2000;
inline constexpr MsTime kSampleStepMs = 40; // 25 per second

// Whether the selection spans more than the allowed span (exact to the ms).
bool selectionTooLong(TDateTime selStart, TDateTime selEnd, TDateTime maxSpan);

// The load log of this load: the first free <temp>/SnoreChart<n>.txt of
// n = 0..3; when all four exist the older ones move down (1 over 0, 2 over
// 1, 3 over 2) and number 3 is used. Empty when the folder cannot be used.
QString rotateLoadLog(const QString &appDir);

// Reads the selected sleep files into the series (emptied first). Every
// series keeps the time of its last point or gap; a gap point comes first
// when a series' next point lies too far after it, and one at a file's start
// when the file begins more than 3 s after the previous file's last second.
// On any refusal or error the series are left empty.
LoadOutcome LoadSleepCharts(const std::vector<SleepFileRef> &files, const LoadOptions &options, SleepPageSeries &out);

// The series a stream of sleep records gives, starting at startMs: the
// record-by-record part of the load (the fuzz target and the loader share it).
class SleepRecordReader
{
public:
    SleepRecordReader(SleepViewSeries &out, int recordSize) : m_out(out), m_size(recordSize) { }

    // A new file: its first second is startMs.
    void beginFile(MsTime startMs, bool gapBefore);
    // Second j of the current file (j = 0 is the record after the header).
    void addRecord(const uint8_t *record, int64_t j);
    void setRecordSize(int recordSize) { m_size = recordSize; }

private:
    void threeSecondRule(SampleSeries &s, MsTime &last, MsTime t, int64_t j, SampleSeries *partner = nullptr);
    void addSample(SampleSeries &s, MsTime &last, MsTime t, int k, int value);

    SleepViewSeries &m_out;
    int m_size;
    MsTime m_start = 0;
    MsTime m_lastSpo2 = 0, m_lastBody = 0, m_lastResp = 0, m_lastSnore = 0, m_lastRr = 0;
};

} // namespace tl::sleepview
