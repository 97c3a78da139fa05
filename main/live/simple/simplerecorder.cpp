#include "simplerecorder.h"

#include "live/records/liverecordkeeper.h"

namespace tl::live::simple {

SimpleRecorder::SimpleRecorder(LiveRecordKeeper &keeper, int indexNo)
    : m_keeper(keeper), m_indexNo(indexNo), m_journal(keeper.recoveryFolder())
{
    clear();
}

void SimpleRecorder::clear()
{
    m_hasLast = false;
    m_lastMs = 0;
    m_lastTime = 0;
    m_started = false;
    m_journal.drop(); // stored, set aside or dropped by now
    m_count = 0;
    m_record = records::TSpO2RecordFile{};
    m_record.speed = 1;
}

void SimpleRecorder::append(int spo2, int pulseRate)
{
    if (m_count >= records::TSpO2RecordFile::kMaxSamples)
        return;
    m_record.spo2[size_t(m_count)] = spo2;
    m_record.pr[size_t(m_count)] = pulseRate;
    ++m_count;
}

bool SimpleRecorder::store()
{
    const bool stored = m_indexNo < 1 || m_keeper.storeAsIs(m_record, &m_journal);
    clear();
    return stored;
}

TDateTime SimpleRecorder::timeAt(qint64 ms) const { return fromMs(toMs(m_startWall) + (ms - m_startMs)); }

SimpleRecorder::Added SimpleRecorder::sample(qint64 ms, TDateTime t, int spo2, int pulseRate)
{
    Added added;
    if (m_indexNo < 1) {
        // Nothing is recorded, but the lines follow the samples as before.
        added.lineBreak = !m_hasLast;
        added.sinceLastMs = m_hasLast ? ms - m_lastMs : 0;
        m_hasLast = true;
        m_lastMs = ms;
        m_lastTime = t;
        return added;
    }
    if (!m_started) {
        m_started = true;
        m_startMs = m_journalMs = ms;
        // The wall clock as the record begins; without one, the time the
        // display took.
        m_startWall = m_keeper.hasWallClock() ? m_keeper.wallNow() : t;
    }
    const TDateTime now = timeAt(ms);
    // A silence is measured only inside a record: after a full record the
    // next one begins at its own first sample, or it would begin with empty
    // seconds before its start.
    if (m_hasLast && m_count > 0) {
        const qint64 n = (ms - m_lastMs) / 1000 - 1;
        if (n > kGapFillAbove) {
            for (qint64 j = 1; j <= n; ++j) {
                append(0, 0);
                m_record.End_time = m_lastTime + double(j) * kOneSecond;
                if (m_count >= kFullAt) {
                    // Stored as it was at its last real sample.
                    m_record.End_time = m_lastTime;
                    store();
                    break;
                }
            }
        }
    }
    if (!m_hasLast) {
        added.lineBreak = true;
        m_hasLast = true;
        m_lastMs = ms;
        m_lastTime = now;
    }
    added.sinceLastMs = ms - m_lastMs;
    m_record.End_time = now;
    if (m_record.JH_time == 0)
        m_record.JH_time = now;
    const bool valid = pulseRate >= 30 && spo2 > 0;
    append(valid ? spo2 : 0, valid ? pulseRate : 0);
    m_record.Datacnt = m_count;
    if (m_count >= kFullAt) {
        append(0, 0);
        m_record.Datacnt = m_count;
        store(); // set aside by the keeper when it fails
    } else if (m_count > kKeepAtClose && ms - m_journalMs >= LiveRecordKeeper::kJournalEveryMs) {
        m_journalMs = ms;
        m_keeper.journalAsIs(m_record, m_journal);
    }
    // The lines go on from this sample (no break); the next record's
    // samples begin at its own first one.
    m_hasLast = true;
    m_lastMs = ms;
    m_lastTime = now;
    if (!m_started) {
        // The next record's clock runs on from this sample.
        m_started = true;
        m_startMs = m_journalMs = ms;
        m_startWall = now;
    }
    return added;
}

void SimpleRecorder::silence()
{
    if (m_count > kKeepAfterSilence)
        store();
    else
        clear();
}

void SimpleRecorder::close()
{
    if (m_count > kKeepAtClose)
        store();
    clear();
}

} // namespace tl::live::simple
