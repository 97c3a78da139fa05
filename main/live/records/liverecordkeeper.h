#pragma once

// The records of one live view: the per-second SpO2 and pulse-rate samples
// of the chosen patient, stored as a record file and a CureInfo_Table row
// when the record is full, when the measuring mode or the device's user ID
// changes and when the view closes; and each temperature reading as a
// TempDot_Table row. The beds and the simple display reuse it.
//
// Each keeper has its own record buffer. Elapsed seconds come from the
// scheduler's monotonic clock; the stored date-times are the wall time the
// keeper was given at its start carried forward on that clock, so a clock
// change of the computer never makes a gap or a negative span.
//
// A save writes the file (temporary name, then rename) before its row and
// count, all three in one transaction: a failed save leaves neither a row
// without its file nor a half-written file. A failed save keeps the record
// and is tried again with the next second; its message is shown once.

#include "live/alarms/alarmtexts.h"

#include "storage/records/spo2record.h"

#include <tl/datetime.h>
#include <tl/platform/scheduler.h>

#include <QString>

#include <functional>
#include <memory>

namespace tl::db {
class Database;
}

namespace tl::live {

struct RecordPatient {
    int indexNo = 0; // below 1: no patient, nothing is stored
    QString name;
};

// One temperature reading as shown and stored.
struct TempReading {
    TDateTime time = 0;
    double celsius = 0;
    double fahrenheit = 0;
    bool stored = false;
};

class LiveRecordKeeper
{
public:
    static constexpr int kSaveAt = 10'200; // a record is saved when it holds this many seconds
    static constexpr int kMinSamples = 31; // a shorter record is discarded
    static constexpr int kGapSeconds = 5;  // a silence this long is filled with empty seconds
    static constexpr int kMaxSamples = records::TSpO2RecordFile::kMaxSamples;

    // wallNow: the wall time at scheduler.nowMs() as the keeper is made.
    LiveRecordKeeper(db::Database &db, QString dataDir, platform::IScheduler &scheduler, TDateTime wallNow,
                     LiveTexts texts = {});
    ~LiveRecordKeeper();

    // The view opens for this patient: seconds one apart, mode 0, no user
    // ID, an empty record. Without a patient the message says so once.
    void open(const RecordPatient &patient);

    // The device's user ID, as it last answered.
    void setUserId(const QString &userId) { m_userId = userId; }

    // A bed's patient changes while its device streams. A record belongs to
    // the patient it began under: when another patient (or none) takes the
    // bed, a long enough record is stored for the one it began under and a
    // new record begins; from no patient to one, the record is kept for the
    // new one. A store that fails keeps the record and its patient (the
    // change is tried again at the next call). False then.
    bool setPatient(const RecordPatient &patient);
    const RecordPatient &patient() const { return m_patient; }
    // The record is emptied unsaved.
    void discard() { reset(); }

    // One parameter report while streaming (measuring mode 0..2). Returns
    // true when this second started the record.
    bool second(int spo2, int pulseRate, int mode);
    // A streaming run of the parser begins: a record that holds samples but
    // has not started is saved when long enough, then emptied.
    void streamingRun();
    // The view closes: a long enough record is saved; the record is emptied.
    void close();
    // A bed stops: a long enough record is saved and emptied. One that
    // cannot be stored now is kept, no longer running, and the next
    // streamingRun() stores it (for the patient it began under).
    void stop();
    // A stopped record kept for the next run.
    bool holdsLeftover() const { return !m_recording && m_record.Datacnt >= kMinSamples; }
    // A temperature report: flags bit 0 Fahrenheit; raw in hundredths.
    TempReading temperature(bool fahrenheit, int raw);

    // Stores a record kept by rules of its own (the simple display's) as it
    // is: its times, count and samples unchanged, ModeNo, Intv and IDs left
    // NULL; file before row, as every save. Without a patient nothing is
    // stored (true, the message once). False when the store failed (the
    // message once): the caller keeps the record for another try.
    bool storeAsIs(const records::TSpO2RecordFile &record);

    bool recording() const { return m_recording; }
    // Whether the last second() went into the record (which may have been
    // stored and emptied since, at 10,200 seconds).
    bool lastSecondRecorded() const { return m_lastRecorded; }
    int sampleCount() const { return m_record.Datacnt; }
    const records::TSpO2RecordFile &record() const { return m_record; }
    int recordMode() const { return m_recordMode; }
    // The wall time now, on the scheduler's clock.
    TDateTime now() const;

    // A message for the user (no patient, a save that failed): the window
    // shows it. Each kind is given once until a save succeeds again.
    std::function<void(const QString &)> message;

private:
    enum class Pending { None, Full, Change };
    void reset();
    bool save();
    bool storeRecord(QString &reason);
    bool storeFile(const records::TSpO2RecordFile &r, bool liveColumns, QString &reason);
    bool retryPending();
    void appendSample(int spo2, int pr, TDateTime t);
    void report(const QString &text, bool &shown);

    db::Database &m_db;
    QString m_dataDir;
    platform::IScheduler &m_scheduler;
    TDateTime m_wallAnchor;
    qint64 m_msAnchor;
    LiveTexts m_texts;

    RecordPatient m_patient;
    records::TSpO2RecordFile m_record;
    bool m_recording = false;
    bool m_lastRecorded = false;
    bool m_hasLast = false;
    qint64 m_lastMs = 0;
    TDateTime m_lastTime = 0;
    int m_sampleInterval = 1;
    int m_currentMode = 0;
    int m_recordMode = 0;
    QString m_userId;
    QString m_recordIds;
    Pending m_pending = Pending::None;
    bool m_noPatientShown = false;
    bool m_failureShown = false;
};

// The temperature of a report cut to one decimal in its own unit and the
// other unit computed from it, as the device family does.
TempReading temperatureOf(bool fahrenheit, int raw);

} // namespace tl::live
