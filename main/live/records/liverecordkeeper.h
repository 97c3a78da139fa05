#pragma once

// The records of one live view: the per-second SpO2 and pulse-rate samples
// of the chosen patient, stored as a record file and a CureInfo_Table row
// when the record is full, when the measuring mode or the device's user ID
// changes and when the view closes; and each temperature reading as a
// TempDot_Table row. The beds and the simple display reuse it.
//
// Each keeper has its own record buffer. A record takes its start from the
// wall clock when it begins (the scheduler's wallClock(), or the wall time
// the keeper was given carried on the monotonic clock when the scheduler
// keeps none); its seconds and gaps are counted on the monotonic clock, so
// a clock change never makes a gap or a negative span inside a record.
//
// A save writes the file (temporary name, then rename) before its row and
// count, all three in one transaction: a failed save leaves neither a row
// without its file nor a half-written file. About every minute the record so
// far goes to its journal (keptrecord.h): a killed program loses at most a
// minute, the next start stores the rest. A record whose store fails is set
// aside, never dropped: kept in a file of its own (stored by the next start
// or the next record stored), or, when even that file cannot be written,
// held in memory and tried again every minute. The keeper only answers
// stored or not stored: the display and the alarms never wait on it.
//
// The keeper calls out (message) only once a call has finished changing
// its state: the record stored or set aside, emptied, the next record begun,
// the mode and user ID taken. A message handler may so run the next seconds
// at once (a window's nested event loop would) and finds a whole keeper. A
// second that arrives while a call still runs (from anything the keeper
// calls during its own work) is refused and logged, never run inside it, and
// nothing is ever written past the record's arrays.

#include "live/alarms/alarmtexts.h"

#include "storage/records/spo2record.h"

#include <tl/datetime.h>
#include <tl/platform/scheduler.h>

#include <QString>
#include <QStringList>

#include "live/records/keptrecord.h"

#include <deque>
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
    static constexpr qint64 kJournalEveryMs = 60'000; // the record so far goes to its journal
    static constexpr int kMaxWaiting = 8;             // records held in memory when nothing can be written

    // wallNow: the wall time at scheduler.nowMs() as the keeper is made
    // (used when the scheduler keeps no wall clock).
    LiveRecordKeeper(db::Database &db, QString dataDir, platform::IScheduler &scheduler, TDateTime wallNow,
                     LiveTexts texts = {});
    // A record still held (the view did not close) stays in its journal or
    // is written aside for the next start.
    ~LiveRecordKeeper();
    LiveRecordKeeper(const LiveRecordKeeper &) = delete;
    LiveRecordKeeper &operator=(const LiveRecordKeeper &) = delete;

    // The view opens for this patient: seconds one apart, mode 0, no user
    // ID, an empty record. Without a patient the message says so once.
    void open(const RecordPatient &patient);

    // The device's user ID, as it last answered.
    void setUserId(const QString &userId) { m_userId = userId; }

    // A bed's patient changes while its device streams. A record belongs to
    // the patient it began under: a long enough record is stored for the
    // one it began under (set aside when that fails: false then), and the
    // new patient's record begins with the assignment; seconds streamed
    // before it belong to no one.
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
    // The view closes: records held in memory and a long enough record are
    // stored; what cannot be is kept in a file for the next start. Returns
    // what the user must be told (kept, or lost when it could not be kept
    // either), empty when everything was stored; closeProblem() keeps it.
    // lastStores, when given, runs with the records held in memory: the
    // stores a caller makes at its close (storeAsIs) are told the same way.
    QString close(const std::function<void()> &lastStores = {});
    const QString &closeProblem() const { return m_closeProblem; }
    // A bed stops: a long enough record is saved and emptied (set aside
    // when the store fails).
    void stop();
    // Records whose store failed and that no file could keep: held in
    // memory and tried again every minute and at every save.
    bool holdsLeftover() const { return !m_waiting.empty(); }
    int waitingRecords() const { return int(m_waiting.size()); }
    // A temperature report: flags bit 0 Fahrenheit; raw in hundredths.
    TempReading temperature(bool fahrenheit, int raw);

    // Stores a record kept by rules of its own (the simple display's) as it
    // is: its times, count and samples unchanged, ModeNo, Intv and IDs left
    // NULL; file before row, as every save. Without a patient nothing is
    // stored (true, the message once). A store that fails sets the record
    // aside as every other (false then): the caller may let it go. The
    // journal, when given, is the record's own: dropped or kept with it.
    bool storeAsIs(const records::TSpO2RecordFile &record, RecordJournal *journal = nullptr);
    // The record so far of such a record, into its own journal.
    void journalAsIs(const records::TSpO2RecordFile &record, RecordJournal &journal);
    QString recoveryFolder() const { return liveRecoveryFolder(m_dataDir); }

    bool recording() const { return m_recording; }
    // Whether the last second() went into the record (which may have been
    // stored and emptied since, at 10,200 seconds).
    bool lastSecondRecorded() const { return m_lastRecorded; }
    int sampleCount() const { return m_record.Datacnt; }
    const records::TSpO2RecordFile &record() const { return m_record; }
    int recordMode() const { return m_recordMode; }
    // The wall time now on the monotonic clock, from the current record's
    // start (or the keeper's) on.
    TDateTime now() const;
    // The wall clock itself (now() when the scheduler keeps none).
    TDateTime wallNow() const;
    bool hasWallClock() const { return m_scheduler.wallClock().isValid(); }

    // A message for the user, which the window shows: no patient and a
    // journal that cannot be written once (until a save succeeds again); a
    // record set aside (kept in a file, held in memory or given up) and a
    // kept record stored each time. Called after the call that caused it
    // has finished its work, never in the middle of it.
    std::function<void(const QString &)> message;
    // Seconds refused because they arrived while the keeper was busy.
    int refusedSeconds() const { return m_refused; }

    // Holds the messages while a caller's own step runs (a session's
    // report: the patient, the alarms, the record and the view), so that
    // they go out once that step is whole too. Nested holds are fine.
    class MessageHold
    {
    public:
        explicit MessageHold(LiveRecordKeeper &keeper);
        ~MessageHold();
        MessageHold(const MessageHold &) = delete;
        MessageHold &operator=(const MessageHold &) = delete;

    private:
        LiveRecordKeeper &m_keeper;
    };

private:
    // One public call: messages wait until the outermost call is done.
    class Busy;
    friend class Busy;
    struct Waiting {
        KeptRecord kept;
        QString journalPath; // its journal, removed once it is stored
        QString reason;      // why its last store failed
    };
    void reset();
    // Stores the current record (records set aside first); on failure sets
    // it aside. True when stored.
    bool save();
    KeptRecord current() const;
    KeptRecord asIs(const records::TSpO2RecordFile &record) const;
    // A record that could not be stored: into a kept file, else held in
    // memory; the text for the user.
    QString setAside(const KeptRecord &kept, RecordJournal &journal, const QString &reason);
    QString lostText(const KeptRecord &kept, const QString &reason) const;
    bool storeWaiting();
    void storeKeptFiles();
    void checkpoint(qint64 nowMs);
    void writeJournal();
    void anchorAtWallClock();
    void appendSample(int spo2, int pr, TDateTime t);
    void report(const QString &text, bool &shown);
    void say(const QString &text);
    void sendMessages();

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
    bool m_noPatientShown = false;
    bool m_failureShown = false;
    RecordJournal m_journal;
    qint64 m_journalMs = 0;
    std::deque<Waiting> m_waiting;
    QString m_closeProblem;
    bool m_closing = false;
    int m_busy = 0;       // calls under way (nested only through what the keeper calls)
    int m_held = 0;       // MessageHolds of callers
    QStringList m_outbox; // messages of the calls under way
    int m_refused = 0;
};

// The temperature of a report cut to one decimal in its own unit and the
// other unit computed from it, as the device family does.
TempReading temperatureOf(bool fahrenheit, int raw);

} // namespace tl::live
