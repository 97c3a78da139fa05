#include "live/records/liverecordkeeper.h"

#include "core/database/counts.h"
#include "core/database/database.h"
#include "core/database/records.h"
#include "storage/records/recordpaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <tl/storedfile.h>

#include <cstring>

namespace tl::live {

namespace {

Q_LOGGING_CATEGORY(lcRecords, "tessaloom.liverecords", QtWarningMsg)

TDateTime wholeSeconds(TDateTime t)
{
    const MsTime ms = toMs(t);
    return fromMs(ms - ((ms % kMsPerSecond) + kMsPerSecond) % kMsPerSecond);
}

} // namespace

// Marks a public call under way; the outermost one sends the messages its
// work left once the keeper's state is whole again.
class LiveRecordKeeper::Busy
{
public:
    explicit Busy(LiveRecordKeeper &keeper) : m_keeper(keeper) { ++m_keeper.m_busy; }
    ~Busy()
    {
        if (--m_keeper.m_busy == 0 && m_keeper.m_held == 0)
            m_keeper.sendMessages();
    }
    Busy(const Busy &) = delete;
    Busy &operator=(const Busy &) = delete;

private:
    LiveRecordKeeper &m_keeper;
};

LiveRecordKeeper::MessageHold::MessageHold(LiveRecordKeeper &keeper) : m_keeper(keeper) { ++m_keeper.m_held; }

LiveRecordKeeper::MessageHold::~MessageHold()
{
    if (--m_keeper.m_held == 0 && m_keeper.m_busy == 0)
        m_keeper.sendMessages();
}

TempReading temperatureOf(bool fahrenheit, int raw)
{
    TempReading r;
    const double value = (raw / 100) + ((raw % 100) / 10) / 10.0;
    if (fahrenheit) {
        r.fahrenheit = value;
        r.celsius = ((5 * raw - 16000) / 90) / 10.0;
    } else {
        r.celsius = value;
        r.fahrenheit = (9 * raw / 50) / 10.0 + 32;
    }
    return r;
}

LiveRecordKeeper::LiveRecordKeeper(db::Database &db, QString dataDir, platform::IScheduler &scheduler,
                                   TDateTime wallNow, LiveTexts texts)
    : m_db(db), m_dataDir(std::move(dataDir)), m_scheduler(scheduler), m_wallAnchor(wallNow),
      m_msAnchor(scheduler.nowMs()), m_texts(std::move(texts)), m_journal(liveRecoveryFolder(m_dataDir))
{
    reset();
}

LiveRecordKeeper::~LiveRecordKeeper()
{
    // The current record stays in its journal for the next start; records
    // held in memory get a file of their own if they can.
    for (Waiting &w : m_waiting) {
        RecordJournal journal(recoveryFolder());
        QString reason;
        if (journal.keep(w.kept, reason) && !w.journalPath.isEmpty())
            removeStoredFile(w.journalPath); // an older, shorter copy
    }
}

TDateTime LiveRecordKeeper::now() const { return fromMs(toMs(m_wallAnchor) + (m_scheduler.nowMs() - m_msAnchor)); }

TDateTime LiveRecordKeeper::wallNow() const
{
    const QDateTime wall = m_scheduler.wallClock();
    return wall.isValid() ? fromQDateTime(wall) : now();
}

void LiveRecordKeeper::anchorAtWallClock()
{
    const TDateTime wall = wallNow();
    m_msAnchor = m_scheduler.nowMs();
    m_wallAnchor = wall;
}

void LiveRecordKeeper::open(const RecordPatient &patient)
{
    Busy busy(*this);
    m_patient = patient;
    m_sampleInterval = 1;
    m_currentMode = m_recordMode = 0;
    m_userId.clear();
    m_recordIds.clear();
    m_noPatientShown = m_failureShown = false;
    m_closeProblem.clear();
    anchorAtWallClock();
    reset();
    if (m_patient.indexNo < 1)
        report(m_texts.noPatientNoRecord, m_noPatientShown);
}

bool LiveRecordKeeper::setPatient(const RecordPatient &patient)
{
    Busy busy(*this);
    if (patient.indexNo == m_patient.indexNo) {
        m_patient.name = patient.name;
        return true;
    }
    bool stored = true;
    if (m_patient.indexNo >= 1 && m_record.Datacnt >= kMinSamples)
        stored = save();
    // The next patient's record begins with the assignment: seconds before
    // it may still be the previous patient's.
    reset();
    m_patient = patient;
    return stored;
}

void LiveRecordKeeper::reset()
{
    m_journal.drop();
    m_hasLast = false;
    m_recording = false;
    m_record = records::TSpO2RecordFile{};
    m_record.speed = uint8_t(m_sampleInterval);
    m_record.mode = uint8_t(m_recordMode + 1);
}

void LiveRecordKeeper::report(const QString &text, bool &shown)
{
    if (shown)
        return;
    shown = true;
    say(text);
}

void LiveRecordKeeper::say(const QString &text)
{
    if (m_busy > 0 || m_held > 0)
        m_outbox << text;
    else if (message)
        message(text);
}

void LiveRecordKeeper::sendMessages()
{
    // The handler may run further seconds, or end the keeper: nothing of
    // the keeper is read once the first message is out.
    const QStringList out = std::exchange(m_outbox, {});
    const auto send = message;
    if (!send)
        return;
    for (const QString &text : out)
        send(text);
}

void LiveRecordKeeper::appendSample(int spo2, int pr, TDateTime t)
{
    const int i = m_record.Datacnt;
    if (i >= kMaxSamples) {
        // Never reached while each full record is stored and emptied at
        // once; the arrays end here whatever happens.
        qCWarning(lcRecords) << "A sample past the record's end was refused";
        return;
    }
    m_record.spo2[size_t(i)] = spo2;
    m_record.pr[size_t(i)] = pr;
    m_record.Datacnt = i + 1;
    m_record.End_time = t;
}

bool LiveRecordKeeper::second(int spo2, int pulseRate, int mode)
{
    if (m_busy > 0) {
        ++m_refused;
        qCWarning(lcRecords) << "A second arrived while the record keeper was still busy with another: refused";
        return false;
    }
    Busy busy(*this);
    const qint64 nowMs = m_scheduler.nowMs();
    m_currentMode = mode;
    m_lastRecorded = false;

    if (m_currentMode != m_recordMode || m_userId != m_recordIds) {
        if (m_recording && m_record.Datacnt >= kMinSamples)
            save(); // set aside when it fails: the next record begins all the same
        m_recordMode = m_currentMode;
        m_recordIds = m_userId;
        reset();
    }

    bool started = false;
    if (spo2 != 0 && pulseRate >= 30 && !m_recording) {
        m_recording = true;
        started = true;
        anchorAtWallClock();
        m_journalMs = nowMs;
    }
    if (!m_recording) {
        checkpoint(nowMs);
        return false;
    }
    m_lastRecorded = true;

    // A silence of five seconds or more becomes empty seconds, two short of
    // its length.
    if (m_hasLast) {
        const qint64 gap = (nowMs - m_lastMs) / 1000;
        if (gap >= kGapSeconds) {
            for (qint64 k = 1; k <= gap - 2; ++k) {
                appendSample(0, 0, m_lastTime + double(k) * kOneSecond);
                if (m_record.Datacnt >= kSaveAt) {
                    m_record.End_time = m_lastTime;
                    save();
                    reset();
                    m_recording = true; // this second goes on in the next record
                    anchorAtWallClock();
                    m_journalMs = nowMs;
                    break;
                }
            }
        }
    }
    const TDateTime at = now();
    m_record.End_time = at;
    if (m_record.JH_time == 0)
        m_record.JH_time = at;
    const bool valid = pulseRate >= 30 && spo2 > 0;
    appendSample(valid ? spo2 : 0, valid ? pulseRate : 0, at);
    if (m_record.Datacnt >= kSaveAt) {
        save();
        // The next record begins at its own first valid second: no silence
        // is measured into it from this one, or it would begin with empty
        // seconds before its start.
        reset();
    } else {
        m_hasLast = true;
        m_lastMs = nowMs;
        m_lastTime = at;
    }
    checkpoint(nowMs);
    return started;
}

void LiveRecordKeeper::checkpoint(qint64 nowMs)
{
    if (nowMs - m_journalMs < kJournalEveryMs)
        return;
    m_journalMs = nowMs;
    storeWaiting();
    if (m_recording && m_patient.indexNo >= 1 && m_record.Datacnt >= kMinSamples)
        writeJournal();
}

void LiveRecordKeeper::writeJournal()
{
    QString reason;
    if (!m_journal.write(current(), reason))
        report(m_texts.recordSaveFailed.arg(reason), m_failureShown);
}

void LiveRecordKeeper::streamingRun()
{
    Busy busy(*this);
    if (!m_recording && m_record.Datacnt >= kMinSamples)
        save();
    if (!m_recording && m_record.Datacnt > 0)
        reset();
}

QString LiveRecordKeeper::close(const std::function<void()> &lastStores)
{
    Busy busy(*this);
    QStringList problems;
    // Held records may be a bed's earlier patient's.
    if (m_patient.indexNo >= 1 || !m_waiting.empty()) {
        // What closing says goes into one text for a box, not to the window
        // that is closing.
        const qsizetype before = m_outbox.size();
        m_closing = true;
        // Records held in memory: stored now, else a file of their own, else lost.
        while (!m_waiting.empty()) {
            const Waiting w = std::move(m_waiting.front());
            m_waiting.pop_front();
            QString reason;
            const bool stored = storeKeptRecord(m_db, m_dataDir, w.kept, m_texts, reason);
            RecordJournal journal(recoveryFolder());
            QString why;
            const bool keptNow = !stored && journal.keep(w.kept, why);
            if ((stored || keptNow) && !w.journalPath.isEmpty())
                removeStoredFile(w.journalPath); // an older, shorter copy
            if (!stored)
                say(keptNow ? m_texts.recordKept.arg(reason) : lostText(w.kept, reason + QStringLiteral("; ") + why));
        }
        if (lastStores)
            lastStores();
        if (m_record.Datacnt >= kMinSamples)
            save();
        m_closing = false;
        for (qsizetype i = before; i < m_outbox.size(); ++i) {
            const QString &text = m_outbox[i];
            if (!text.isEmpty() && !problems.contains(text))
                problems << text;
        }
        m_outbox.resize(before);
    } else {
        if (lastStores)
            lastStores(); // nothing is stored for no one
        if (m_record.Datacnt >= kMinSamples)
            report(m_texts.noPatientNoRecord, m_noPatientShown);
    }
    reset();
    m_closeProblem = problems.join(QLatin1Char('\n'));
    return m_closeProblem;
}

QString LiveRecordKeeper::lostText(const KeptRecord &kept, const QString &reason) const
{
    return m_texts.recordLost.arg(
        kept.name, toQDateTime(kept.record.JH_time).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")), reason);
}

void LiveRecordKeeper::stop()
{
    Busy busy(*this);
    if (m_record.Datacnt >= kMinSamples)
        save();
    reset();
}

KeptRecord LiveRecordKeeper::current() const
{
    // Trailing empty seconds are cut down to one.
    records::TSpO2RecordFile r = m_record;
    int last = r.Datacnt - 1;
    while (last >= 0 && r.spo2[size_t(last)] <= 0 && r.pr[size_t(last)] <= 0)
        --last;
    if (last >= 0 && last + 1 < r.Datacnt)
        r.Datacnt = last + 2;
    r.JH_time = wholeSeconds(r.JH_time);
    r.End_time = wholeSeconds(r.JH_time + double(r.Datacnt) * m_sampleInterval * kOneSecond);
    r.mode = uint8_t(m_recordMode + 1);
    r.speed = uint8_t(m_sampleInterval);
    // Samples past Datacnt are never read; stored as 0 so the file says
    // only what the record holds.
    std::fill(r.spo2.begin() + r.Datacnt, r.spo2.end(), 0);
    std::fill(r.pr.begin() + r.Datacnt, r.pr.end(), 0);
    KeptRecord k;
    k.indexNo = m_patient.indexNo;
    k.name = m_patient.name;
    k.modeNo = m_recordMode + 1;
    k.intv = m_sampleInterval;
    k.ids = m_recordIds;
    k.record = r;
    return k;
}

KeptRecord LiveRecordKeeper::asIs(const records::TSpO2RecordFile &record) const
{
    KeptRecord k;
    k.indexNo = m_patient.indexNo;
    k.name = m_patient.name;
    k.asIs = true;
    k.record = record;
    return k;
}

bool LiveRecordKeeper::save()
{
    if (m_patient.indexNo < 1) {
        report(m_texts.noPatientNoRecord, m_noPatientShown);
        return true; // nothing to store for no one
    }
    // Records set aside before go first, so the numbers follow the times.
    storeWaiting();
    storeKeptFiles();
    const KeptRecord kept = current();
    QString reason;
    if (storeKeptRecord(m_db, m_dataDir, kept, m_texts, reason)) {
        m_failureShown = false;
        return true;
    }
    say(setAside(kept, m_journal, reason));
    return false;
}

QString LiveRecordKeeper::setAside(const KeptRecord &kept, RecordJournal &journal, const QString &reason)
{
    QString why;
    if (journal.keep(kept, why))
        return m_texts.recordKept.arg(reason);
    if (m_closing) {
        // Its journal, as far as it got, stays for the next start.
        journal = RecordJournal(recoveryFolder());
        return lostText(kept, reason + QStringLiteral("; ") + why);
    }
    // Nothing can be written: held here, its journal (if any) left as it
    // is for a start after a crash, and tried again every minute.
    m_waiting.push_back({kept, journal.path(), reason});
    QString text = m_texts.recordSaveFailed.arg(reason);
    if (m_waiting.size() > size_t(kMaxWaiting)) {
        text = lostText(m_waiting.front().kept, reason);
        m_waiting.pop_front();
    }
    // The journal is the waiting record's now; the next record starts its own.
    journal = RecordJournal(recoveryFolder());
    return text;
}

bool LiveRecordKeeper::storeWaiting()
{
    while (!m_waiting.empty()) {
        Waiting &w = m_waiting.front();
        QString reason;
        if (!storeKeptRecord(m_db, m_dataDir, w.kept, m_texts, reason)) {
            w.reason = reason;
            // A file for it, if one can be written now.
            RecordJournal journal(recoveryFolder());
            QString why;
            if (!journal.keep(w.kept, why))
                return false;
        }
        if (!w.journalPath.isEmpty())
            removeStoredFile(w.journalPath);
        m_waiting.pop_front();
    }
    return true;
}

void LiveRecordKeeper::storeKeptFiles()
{
    const RecoveryOutcome out = recoverKeptRecords(m_db, m_dataDir, m_texts, false);
    for (const QString &line : out.stored)
        say(line);
}

bool LiveRecordKeeper::storeAsIs(const records::TSpO2RecordFile &record, RecordJournal *journal)
{
    Busy busy(*this);
    if (m_patient.indexNo < 1) {
        report(m_texts.noPatientNoRecord, m_noPatientShown);
        if (journal)
            journal->drop();
        return true;
    }
    storeWaiting();
    storeKeptFiles();
    const KeptRecord kept = asIs(record);
    QString reason;
    if (storeKeptRecord(m_db, m_dataDir, kept, m_texts, reason)) {
        m_failureShown = false;
        if (journal)
            journal->drop();
        return true;
    }
    RecordJournal own(recoveryFolder());
    say(setAside(kept, journal ? *journal : own, reason));
    return false;
}

void LiveRecordKeeper::journalAsIs(const records::TSpO2RecordFile &record, RecordJournal &journal)
{
    Busy busy(*this);
    storeWaiting();
    if (m_patient.indexNo < 1)
        return;
    QString reason;
    if (!journal.write(asIs(record), reason))
        report(m_texts.recordSaveFailed.arg(reason), m_failureShown);
}

TempReading LiveRecordKeeper::temperature(bool fahrenheit, int raw)
{
    Busy busy(*this);
    TempReading reading = temperatureOf(fahrenheit, raw);
    reading.time = wallNow();
    if (m_patient.indexNo < 1) {
        report(m_texts.noPatientNoRecord, m_noPatientShown);
        return reading;
    }
    try {
        db::Transaction tx(m_db);
        db::RecordRepository(m_db).appendRecords(
            db::RecordTable::TempDot, m_patient.indexNo,
            {{{QStringLiteral("EndTi"), wholeSeconds(reading.time)},
              {QStringLiteral("TempVal"), reading.celsius},
              {QStringLiteral("TempFVal"), reading.fahrenheit},
              {QStringLiteral("IDs"), m_recordIds.isNull() ? QStringLiteral("") : m_recordIds}}});
        // One row more: counted on, not recounted (a patient can have many).
        db::RecordCountRepository(m_db).addToColumn(m_patient.indexNo, QStringLiteral("TempDot"), 1);
        tx.commit();
        reading.stored = true;
        m_failureShown = false;
    } catch (const db::DbError &e) {
        // A COMMIT reported failed may have gone through: the database says.
        try {
            reading.stored = db::RecordRepository(m_db).hasReadingAt(db::RecordTable::TempDot, m_patient.indexNo,
                                                                     wholeSeconds(reading.time));
        } catch (const db::DbError &) { }
        if (!reading.stored)
            report(m_texts.recordSaveFailed.arg(e.message()), m_failureShown);
    }
    return reading;
}

} // namespace tl::live
