#pragma once

// The simple display's record: one sample a second into a record buffer of
// its own, stored through the live record keeper (file before row, ModeNo,
// Intv and IDs NULL) by these rules:
//   - a silence of n + 1 whole seconds (n > 3) becomes n empty seconds;
//   - at 10,200 samples one empty sample more is added and the record of
//     10,201 is stored and emptied; the next record begins at its own first
//     sample (no silence is measured into it from the stored one);
//   - after a silence the record is stored above 20 samples, at close above
//     30; shorter ones are dropped.
// Elapsed time is counted in whole milliseconds of the scheduler's clock,
// the stored times are the keeper's wall time on that clock.
//
// Each record takes its start from the wall clock when it begins, and its
// times run on from there on the monotonic clock. About every minute the
// record so far goes to its journal, so a killed program loses at most a
// minute. A record whose store fails is set aside by the keeper (a kept
// file, or memory when nothing can be written) and the next record begins;
// nothing is written past the 10,240 samples a record holds. Without a
// patient (IndexNo below 1) nothing is recorded.

#include "live/records/keptrecord.h"
#include "storage/records/spo2record.h"

#include <tl/datetime.h>

#include <QtGlobal>

namespace tl::live {
class LiveRecordKeeper;
}

namespace tl::live::simple {

class SimpleRecorder
{
public:
    static constexpr int kFullAt = 10'200;
    static constexpr int kKeepAfterSilence = 20; // stored when above
    static constexpr int kKeepAtClose = 30;      // stored when above
    static constexpr int kGapFillAbove = 3;      // empty seconds added when more

    // indexNo: the chosen patient's (below 1: nothing is recorded).
    SimpleRecorder(LiveRecordKeeper &keeper, int indexNo);

    // What a sample meant for the trend lines.
    struct Added {
        // There was no previous sample (a new record): the lines break at t.
        bool lineBreak = false;
        // Milliseconds since the previous sample (0 after a break).
        qint64 sinceLastMs = 0;
    };
    // One accepted sample at ms (scheduler clock) and t, the wall time the
    // display took: a record's times run from its start on the scheduler's
    // clock (its wall clock at the start when it keeps one, else t).
    Added sample(qint64 ms, TDateTime t, int spo2, int pulseRate);
    // Two watchdog ticks without data: stored above 20 samples, emptied.
    void silence();
    // The window closes: stored above 30 samples, emptied.
    void close();
    // ClearWirelessRecord: no last sample, no samples.
    void clear();

    const records::TSpO2RecordFile &record() const { return m_record; }
    // LiveSampleCount: the samples written, empty seconds included; the
    // record's Datacnt catches up with it at each real sample.
    int sampleCount() const { return m_count; }

private:
    void append(int spo2, int pulseRate);
    // Stores (or has the keeper set aside) and empties; false when the
    // store failed.
    bool store();
    TDateTime timeAt(qint64 ms) const;

    LiveRecordKeeper &m_keeper;
    int m_indexNo;
    records::TSpO2RecordFile m_record;
    int m_count = 0;
    bool m_hasLast = false;
    qint64 m_lastMs = 0;
    TDateTime m_lastTime = 0;
    // The current record's start: its wall time and scheduler time.
    TDateTime m_startWall = 0;
    qint64 m_startMs = 0;
    bool m_started = false;
    qint64 m_journalMs = 0;
    RecordJournal m_journal;
};

} // namespace tl::live::simple
